# Installs the library, its header, a CMake package (Tarpo::Tarpo) and tarpo.pc.
include(CMakePackageConfigHelpers)

install(TARGETS Tarpo EXPORT TarpoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# tarpo.h includes the workload API and the symbol names generated from the
# export table.
install(FILES ${PROJECT_SOURCE_DIR}/include/tarpo_api.h ${PROJECT_SOURCE_DIR}/include/tarpo_symbols.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT TarpoTargets NAMESPACE Tarpo::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarpo)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TarpoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TarpoConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarpo)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarpoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarpoConfig.cmake
              ${PROJECT_BINARY_DIR}/TarpoConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarpo)

# The .pc file finds its prefix from its own place, so the install can be moved.
file(RELATIVE_PATH TARPO_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TARPO_PC_TO_PREFIX "${TARPO_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarpo.pc.in ${PROJECT_BINARY_DIR}/tarpo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarpo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
