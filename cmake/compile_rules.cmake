# How the library's code is compiled, shared by the library and by every
# package built from its sources (the Python module, the WebAssembly module).

# The tracker, every compiled copy of it; the entry points come on top.
set(MORVALEN_TRACKER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../src/tracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/tracker_avx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/reversal.cpp)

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


# A module built from the library's sources: only what it exports by name is
# visible, the arithmetic follows the rules above, and nothing of the
# compiler's runtime has to ship with it.
function(morvalen_module_rules target)
  target_compile_definitions(${target} PRIVATE MORVALEN_BUILDING)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  morvalen_strict_fp(${target})
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -Wall -Wextra)
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++)
  endif()
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${target} PRIVATE -Wl,--as-needed)
  endif()
endfunction()
