# Installs the built library into a scratch prefix and builds programs
# against it the ways users do. Run by ctest as
#   cmake -DSTEP=install|find_package|pkg-config|add_subdirectory
#         -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DCONFIG=...
#         -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=... -DVERSION=...
#         [-DEMULATOR="command line that runs a cross-built program"]
#         -P run.cmake

set(prefix ${WORK_DIR}/prefix)
set(here ${CMAKE_CURRENT_LIST_DIR})
set(expected "Morvalen ${VERSION}: 9 10.5 12 10 8 10.5 13")
set(expected_api "Morvalen API ${VERSION}: 9 10.5 12 10 8 10.5 13; fixed on the way: 0 2 4, running 6; in one call: 0 2 4 6")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")

function(check_program exe)
  if(exe MATCHES "api_consumer")
    set(want "${expected_api}")
  else()
    set(want "${expected}")
  endif()
  run(${emulator} ${exe})
  string(STRIP "${out}" out)
  if(NOT out STREQUAL want)
    message(FATAL_ERROR "${exe} printed\n  ${out}\nexpected\n  ${want}")
  endif()
  message(STATUS "${exe}: ${out}")
endfunction()

# The program lands in the build directory itself, also with a generator
# that would put it in a directory per configuration.
string(TOUPPER "${CONFIG}" config_upper)

function(configure_and_build source binary)
  file(REMOVE_RECURSE ${binary})
  run(${CMAKE_COMMAND} -S ${source} -B ${binary} -G ${GENERATOR}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=${CONFIG}
      -DCMAKE_RUNTIME_OUTPUT_DIRECTORY_${config_upper}=${binary} ${ARGN})
  run(${CMAKE_COMMAND} --build ${binary} --config ${CONFIG})
endfunction()

if(STEP STREQUAL "install")
  # Each step clears only its own directory: ctest may run the
  # add_subdirectory step alongside this one.
  file(REMOVE_RECURSE ${prefix})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})
  foreach(f include/morvalen.h include/morvalen_api.h lib/pkgconfig/morvalen.pc
            lib/pkgconfig/morvalen-api.pc
            lib/cmake/Morvalen/MorvalenConfig.cmake
            lib/cmake/Morvalen/MorvalenConfigVersion.cmake)
    if(NOT EXISTS ${prefix}/${f})
      message(FATAL_ERROR "not installed: ${f}")
    endif()
  endforeach()

elseif(STEP STREQUAL "find_package")
  configure_and_build(${here}/cmake ${WORK_DIR}/find_package
    -DCMAKE_PREFIX_PATH=${prefix} -DMORVALEN_WANT_VERSION=${VERSION})
  check_program(${WORK_DIR}/find_package/consumer)
  check_program(${WORK_DIR}/find_package/api_consumer)
  # Another major version, older or newer, must not be taken for this one.
  string(REGEX MATCH "^[0-9]+" major "${VERSION}")
  math(EXPR next "${major} + 1")
  math(EXPR previous "${major} - 1")
  set(others ${next})
  if(previous GREATER_EQUAL 0)
    list(APPEND others ${previous}.99)
  endif()
  foreach(other IN LISTS others)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${here}/cmake
                    -B ${WORK_DIR}/find_package_${other} -G ${GENERATOR}
                    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
                    -DMORVALEN_WANT_VERSION=${other}
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      message(FATAL_ERROR "find_package(Morvalen ${other}) accepted version ${VERSION}")
    endif()
  endforeach()

elseif(STEP STREQUAL "pkg-config")
  find_program(pkg_config NAMES pkg-config pkgconf)
  if(NOT pkg_config)
    if(DEFINED ENV{CI})
      message(FATAL_ERROR "pkg-config not found")
    endif()
    message("pkg-config not found: skipped")
    return()
  endif()
  set(query ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig
            ${pkg_config})
  run(${query} --modversion morvalen)
  string(STRIP "${out}" modversion)
  if(NOT modversion STREQUAL VERSION)
    message(FATAL_ERROR "morvalen.pc says version ${modversion}, expected ${VERSION}")
  endif()
  run(${query} --cflags --libs morvalen)
  separate_arguments(flags UNIX_COMMAND "${out}")
  run(${query} --variable=libdir morvalen)
  string(STRIP "${out}" libdir)
  file(REMOVE_RECURSE ${WORK_DIR}/pkg-config)
  file(MAKE_DIRECTORY ${WORK_DIR}/pkg-config)
  set(exe ${WORK_DIR}/pkg-config/consumer)
  run(${C_COMPILER} ${here}/worked_example.c ${flags} -Wl,-rpath,${libdir} -o ${exe})
  check_program(${exe})
  run(${query} --cflags --libs morvalen-api)
  separate_arguments(flags UNIX_COMMAND "${out}")
  set(exe ${WORK_DIR}/pkg-config/api_consumer)
  run(${C_COMPILER} ${here}/api_example.c ${flags} -Wl,-rpath,${libdir} -o ${exe})
  check_program(${exe})

elseif(STEP STREQUAL "add_subdirectory")
  configure_and_build(${here}/subdir ${WORK_DIR}/add_subdirectory
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DMORVALEN_SOURCE_DIR=${SOURCE_DIR})
  check_program(${WORK_DIR}/add_subdirectory/consumer)
  check_program(${WORK_DIR}/add_subdirectory/api_consumer)

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
