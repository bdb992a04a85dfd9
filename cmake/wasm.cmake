# The WebAssembly module and the JavaScript package around it, assembled in
# ${PROJECT_BINARY_DIR}/js, and the demo page beside it in
# ${PROJECT_BINARY_DIR}/web. Included by the top-level CMakeLists.txt in
# place of everything else when MORVALEN_WASM is on (the `wasm` preset).
if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "wasm32")
  message(FATAL_ERROR "MORVALEN_WASM needs the wasm32 toolchain: "
    "cmake --preset wasm (cmake/toolchains/wasm32.cmake)")
endif()

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

set(_js ${PROJECT_BINARY_DIR}/js)
set(_web ${PROJECT_BINARY_DIR}/web)

# The library's own sources and its C API (morvalen_api.h), with the
# library's compile rules: the package calls the API and nothing else.
add_executable(morvalen_wasm
  src/api.cpp src/stream.cpp ${MORVALEN_TRACKER_SOURCES})
target_include_directories(morvalen_wasm PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(morvalen_wasm PRIVATE MORVALEN_BUILDING MORVALEN_API_BUILDING)
# With 128-bit SIMD (every browser and Node of recent years): the tracker's
# vector wrappers then take it, as they take SSE2 natively. With bulk memory
# too (older still than SIMD): the copies a tracker's push makes become
# memory.copy and memory.fill, where no C library brings memcpy.
set(MORVALEN_WASM_FLAGS -msimd128 -mbulk-memory)
target_compile_options(morvalen_wasm PRIVATE
  -fno-exceptions -fno-rtti -fvisibility=hidden -Wall -Wextra ${MORVALEN_WASM_FLAGS})
morvalen_strict_fp(morvalen_wasm)
# A reactor module without a C runtime: no start function, no imports. The
# JavaScript layer owns the linear memory above __heap_base; the stack sits
# below the data, so that an overflow traps instead of overwriting it.
target_link_options(morvalen_wasm PRIVATE
  -nostdlib
  -Wl,--no-entry
  -Wl,--export=MorvalenErrorName
  -Wl,--export=MorvalenLineOf
  -Wl,--export=MorvalenPivotsOf
  -Wl,--export=MorvalenTrackerStart
  -Wl,--export=MorvalenTrackerPush
  -Wl,--export=MorvalenTrackerSave
  -Wl,--export=MorvalenTrackerLoad
  -Wl,--export=__heap_base
  -Wl,--stack-first
  -Wl,-z,stack-size=65536
  -Wl,--strip-all)
set_target_properties(morvalen_wasm PROPERTIES
  OUTPUT_NAME morvalen
  SUFFIX .wasm
  RUNTIME_OUTPUT_DIRECTORY ${_js})

# The package: its metadata takes the version from the header.
configure_file(js/package.json.in ${_js}/package.json @ONLY)
foreach(_file index.js index.d.ts README.md)
  configure_file(js/${_file} ${_js}/${_file} COPYONLY)
endforeach()

# The demo page, served from ${PROJECT_BINARY_DIR} with the package beside it
# and the bundled samples inside.
file(GLOB _web_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*)
foreach(_file IN LISTS _web_files)
  get_filename_component(_name ${_file} NAME)
  configure_file(${_file} ${_web}/${_name} COPYONLY)
endforeach()
foreach(_sample sample.csv fx-hourly.csv)
  configure_file(examples/data/${_sample} ${_web}/${_sample} COPYONLY)
endforeach()

# Each path of the tracker as its own export, for bench/wasm_bench.mjs and
# tests/js/paths.test.mjs: the test builds' choice of path is compiled in.
add_executable(morvalen_wasm_paths EXCLUDE_FROM_ALL bench/wasm_paths.cpp ${MORVALEN_TRACKER_SOURCES})
target_include_directories(morvalen_wasm_paths PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(morvalen_wasm_paths PRIVATE MORVALEN_TEST_HOOKS)
target_compile_options(morvalen_wasm_paths PRIVATE
  -fno-exceptions -fno-rtti -fvisibility=hidden ${MORVALEN_WASM_FLAGS})
morvalen_strict_fp(morvalen_wasm_paths)
target_link_options(morvalen_wasm_paths PRIVATE
  -nostdlib -Wl,--no-entry -Wl,--export=__heap_base -Wl,--strip-all)
set_target_properties(morvalen_wasm_paths PROPERTIES
  OUTPUT_NAME paths SUFFIX .wasm RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)

# The lemmas' sweeps (tests/sweeps) on the module's SIMD128 copy of the
# tracker and on the portable one, as a WASI program over the system's
# wasi-libc and libc++ (no compiler runtime is linked: nothing here needs
# one). scripts/test-sweeps.sh runs its sample under Node's WASI
# (tests/sweeps/run_wasi.mjs), on one thread.
add_executable(morvalen_wasm_sweeps EXCLUDE_FROM_ALL
  tests/sweeps/sweeps.cpp tests/sweeps/kernels_baseline.cpp tests/sweeps/kernels_avx.cpp
  tests/sweeps/kernels_portable.cpp src/reversal.cpp)
target_compile_options(morvalen_wasm_sweeps PRIVATE -fno-exceptions ${MORVALEN_WASM_FLAGS})
morvalen_strict_fp(morvalen_wasm_sweeps)
target_link_options(morvalen_wasm_sweeps PRIVATE -nodefaultlibs -Wl,-z,stack-size=1048576)
target_link_libraries(morvalen_wasm_sweeps PRIVATE c++ c++abi c)
set_target_properties(morvalen_wasm_sweeps PROPERTIES
  OUTPUT_NAME sweeps SUFFIX .wasm RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/sweeps)
