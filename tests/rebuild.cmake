# Builds the library twice, in two fresh directories, and fails unless the
# two builds give the same bytes: what a release must do. Run by ctest as
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCONFIG=...
#         -DC_COMPILER=... -DCXX_COMPILER=... [-DTOOLCHAIN=...]
#         -DFILES="names of the built files to compare" -P rebuild.cmake

set(args -G ${GENERATOR} -DCMAKE_BUILD_TYPE=${CONFIG}
    -DMORVALEN_BUILD_TESTS=OFF -DMORVALEN_BUILD_EXAMPLES=OFF
    -DMORVALEN_INSTALL=OFF)
if(TOOLCHAIN)
  list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
else()
  list(APPEND args -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()

foreach(build one two)
  if(build STREQUAL "two")
    # A time stamp left in the output must show: a later second.
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  endif()
  set(dir ${WORK_DIR}/${build})
  file(REMOVE_RECURSE ${dir})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} ${args}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir} --config ${CONFIG}
                            --target Morvalen MorvalenApi
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "build in ${dir} failed:\n${out}\n${err}")
  endif()
endforeach()

separate_arguments(files UNIX_COMMAND "${FILES}")
foreach(f IN LISTS files)
  # A multi-config generator puts the files in a directory per configuration.
  foreach(build one two)
    set(${build} ${WORK_DIR}/${build}/${f})
    if(NOT EXISTS ${${build}})
      set(${build} ${WORK_DIR}/${build}/${CONFIG}/${f})
    endif()
    if(NOT EXISTS ${${build}})
      message(FATAL_ERROR "${f} not built in ${WORK_DIR}/${build}")
    endif()
  endforeach()
  file(SHA256 ${one} hash_one)
  file(SHA256 ${two} hash_two)
  if(NOT hash_one STREQUAL hash_two)
    message(FATAL_ERROR "${f} differs between two builds:\n"
      "  ${one}: ${hash_one}\n  ${two}: ${hash_two}")
  endif()
  message(STATUS "${f}: identical in both builds, sha256 ${hash_one}")
endforeach()
