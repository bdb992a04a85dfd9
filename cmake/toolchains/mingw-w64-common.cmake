# Shared part of the MinGW-w64 cross toolchains; the including file sets
# MORVALEN_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model, because the test framework needs std::mutex (the
# win32 model lacks it before GCC 13). The DLL uses no threads, and links its
# runtime statically either way.
set(CMAKE_C_COMPILER ${MORVALEN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVALEN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVALEN_MINGW_TRIPLE}-windres)

# Headers and libraries come from the cross sysroot only; build tools
# (python, objdump) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MORVALEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows programs built here run under Wine, so ctest can run the tests.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(MORVALEN_WINE wine)
  if(MORVALEN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVALEN_WINE})
  endif()
endif()
