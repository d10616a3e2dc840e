# The library, its public headers, a CMake package and a pkg-config file. Nothing installed holds the prefix.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(include_dir ${CMAKE_INSTALL_INCLUDEDIR}/velmora)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/velmora)
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set_target_properties(ovplugcore PROPERTIES EXPORT_NAME velmora)
install(TARGETS ovplugcore EXPORT velmora INCLUDES DESTINATION ${include_dir})

install(FILES velmora.h DESTINATION ${include_dir})
install(FILES pixconv/sr_scaler.h DESTINATION ${include_dir}/pixconv)
install(DIRECTORY core DESTINATION ${include_dir}
        FILES_MATCHING PATTERN *.h PATTERN detail EXCLUDE PATTERN posix EXCLUDE)

install(EXPORT velmora NAMESPACE velmora:: FILE velmora-config.cmake DESTINATION ${package_dir})
write_basic_package_version_file(velmora-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velmora-config-version.cmake DESTINATION ${package_dir})

cmake_path(ABSOLUTE_PATH include_dir BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE headers_from_pkgconfig)
cmake_path(RELATIVE_PATH headers_from_pkgconfig BASE_DIRECTORY ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig)
configure_file(cmake/velmora.pc.in velmora.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velmora.pc DESTINATION ${pkgconfig_dir})
