# Cross build for 64-bit Arm Linux with Debian's cross compiler; the tests
# run under user-mode QEMU with the cross C library as its root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(MORVALEN_AARCH64_SYSROOT /usr/aarch64-linux-gnu
    CACHE PATH "Root of the aarch64 C library, for the emulator")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${MORVALEN_AARCH64_SYSROOT})

set(CMAKE_FIND_ROOT_PATH ${MORVALEN_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
