# 64-bit Windows DLL.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MORVALEN_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
