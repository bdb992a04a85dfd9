# How the library's code is compiled, shared by the library and by every
# package built from its sources (the Python module, the WebAssembly module).

# The tracker, every compiled copy of it; the entry points come on top.
set(MORVALEN_TRACKER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../src/tracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/tracker_avx.cpp)

# Results are compared bit for bit across compilers and CPUs: every double
# operation is rounded on its own, never fused, never carried in x87 registers.
function(morvalen_strict_fp target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /fp:precise /fp:contract-)
  else()
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|X86|AMD64|x86_64)$")
      target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
  endif()
endfunction()

