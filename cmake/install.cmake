# Install rules: the library, its header, a CMake package and a pkg-config
# file, all carrying the version read from the header.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MORVALEN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morvalen)

install(TARGETS Morvalen MorvalenApi EXPORT MorvalenTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/morvalen.h ${PROJECT_SOURCE_DIR}/include/morvalen_api.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT MorvalenTargets
  NAMESPACE Morvalen::
  DESTINATION ${MORVALEN_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/MorvalenConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/MorvalenConfig.cmake
  INSTALL_DESTINATION ${MORVALEN_CMAKE_DIR})
# Within a major version the functions keep their arguments and meaning.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/MorvalenConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/package/MorvalenConfig.cmake
    ${PROJECT_BINARY_DIR}/package/MorvalenConfigVersion.cmake
  DESTINATION ${MORVALEN_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so an installed tree
# still works when installed with --prefix or moved.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(MORVALEN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(MORVALEN_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(MORVALEN_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH _morvalen_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" _morvalen_up "${_morvalen_up}")
  set(MORVALEN_PC_PREFIX "\${pcfiledir}/${_morvalen_up}")
  set(MORVALEN_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(MORVALEN_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# morvalen for the library hosts load, morvalen-api for the C API.
foreach(_pc morvalen morvalen-api)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${_pc}.pc.in ${PROJECT_BINARY_DIR}/package/${_pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${_pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
