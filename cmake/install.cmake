# Installing the app SDK: the libraries an app links, the public headers, the packing tool
# and a CMake package, so that an app outside this tree is built with
#   find_package(yvinterfaces REQUIRED)
#   yv_add_app(myapp SOURCES myapp.cpp MANIFEST AppManifest.xml)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(YV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/yvinterfaces)
set(YV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/yvinterfaces)

foreach(lib yvinterfaces uzframework yvplatform)
  target_include_directories(${lib} INTERFACE $<INSTALL_INTERFACE:${YV_INSTALL_INCLUDEDIR}>)
  set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN")
endforeach()
set_target_properties(yvpack PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

install(TARGETS yvinterfaces uzframework yvplatform yvpack EXPORT yvinterfacesTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The same headers an app in the tree sees (cmake/interfaces.cmake stages them).
install(FILES ${_sdk_api} DESTINATION ${YV_INSTALL_INCLUDEDIR})
install(FILES ${_sdk_base} DESTINATION ${YV_INSTALL_INCLUDEDIR}/yvbase)
install(FILES ${YV_SDK_PLATFORM_HEADERS} DESTINATION ${YV_INSTALL_INCLUDEDIR}/platform)
install(EXPORT yvinterfacesTargets NAMESPACE yvinterfaces:: DESTINATION ${YV_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/yvinterfacesConfig.cmake.in
  ${CMAKE_BINARY_DIR}/yvinterfacesConfig.cmake INSTALL_DESTINATION ${YV_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/yvinterfacesConfigVersion.cmake
  VERSION ${YV_INTERFACES_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/yvinterfacesConfig.cmake ${CMAKE_BINARY_DIR}/yvinterfacesConfigVersion.cmake
  ${CMAKE_SOURCE_DIR}/cmake/yvapp.cmake ${CMAKE_SOURCE_DIR}/cmake/yvresources.cmake
  ${CMAKE_SOURCE_DIR}/cmake/yvrc.py
  DESTINATION ${YV_INSTALL_CMAKEDIR})
