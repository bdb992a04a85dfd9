# WebAssembly (wasm32) with Debian's clang and lld. The C++ headers come from
# libc++-14-dev-wasm32 (over wasi-libc); nothing of either is linked, so the
# module imports nothing.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

find_program(MORVALEN_WASM_CC NAMES clang-14 clang REQUIRED)
find_program(MORVALEN_WASM_CXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER ${MORVALEN_WASM_CC})
set(CMAKE_CXX_COMPILER ${MORVALEN_WASM_CXX})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# Linking a test program would need a C runtime the module does without.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)

set(MORVALEN_WASM ON CACHE BOOL "Build the WebAssembly module and the JavaScript package")
