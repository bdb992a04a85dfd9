# 32-bit Windows DLL, the one hosts load.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MORVALEN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
