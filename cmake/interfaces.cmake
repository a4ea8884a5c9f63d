# The interfaces library: the public API and the app manager. It is loaded and unloaded
# with dlopen / dlclose, so it is built to really leave memory on dlclose.
yv_glob_sources(INTERFACES_SOURCES
  ${CMAKE_SOURCE_DIR}/core
  ${CMAKE_SOURCE_DIR}/host
  ${CMAKE_SOURCE_DIR}/attrcontainer
  ${CMAKE_SOURCE_DIR}/workspace
  ${CMAKE_SOURCE_DIR}/views
  ${CMAKE_SOURCE_DIR}/apps
  ${CMAKE_SOURCE_DIR}/private_files)
add_library(yvinterfaces SHARED ${INTERFACES_SOURCES})
target_include_directories(yvinterfaces PUBLIC ${CMAKE_SOURCE_DIR}/include
  PRIVATE ${CMAKE_SOURCE_DIR}/private_files)
target_compile_definitions(yvinterfaces PRIVATE YV_BUILDING_INTERFACES)
target_link_libraries(yvinterfaces PUBLIC uzframework yvplatform PRIVATE yvzip)
yv_unloadable(yvinterfaces)
