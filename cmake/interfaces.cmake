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
# The library carries the API version (1.1) and the ABI number apps link against.
set(YV_INTERFACES_VERSION 1.1.0)
set_target_properties(yvinterfaces PROPERTIES VERSION ${YV_INTERFACES_VERSION} SOVERSION 1)
target_include_directories(yvinterfaces PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>)
target_compile_definitions(yvinterfaces PRIVATE YV_BUILDING_INTERFACES)
# OpenGL: the one glTranslatef pair around each app overlay.
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
target_link_libraries(yvinterfaces PUBLIC uzframework yvplatform PRIVATE yvzip OpenGL::OpenGL)
yv_unloadable(yvinterfaces)
# The module's resources: the app manager's texts, dialogs, menu and icons.
yv_add_resources(yvinterfaces ${CMAKE_SOURCE_DIR}/apps/resources/yvinterfaces.yvres)

# The app SDK inside the tree: the public headers staged into an include folder of their
# own (include/, the base library's headers and the two platform headers they use), so
# that an app built here sees exactly what an app built against an install sees.
set(YV_SDK_INCLUDE_DIR ${CMAKE_BINARY_DIR}/sdk/include)
file(GLOB _sdk_api CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/*.h)
file(GLOB _sdk_base CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/framework/yvbase/*.h)
set(YV_SDK_PLATFORM_HEADERS ${CMAKE_SOURCE_DIR}/platform/export.h ${CMAKE_SOURCE_DIR}/platform/win32types.h)
add_custom_target(yv_app_sdk_headers
  COMMAND ${CMAKE_COMMAND} -E make_directory ${YV_SDK_INCLUDE_DIR}/yvbase ${YV_SDK_INCLUDE_DIR}/platform
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_sdk_api} ${YV_SDK_INCLUDE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_sdk_base} ${YV_SDK_INCLUDE_DIR}/yvbase
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${YV_SDK_PLATFORM_HEADERS} ${YV_SDK_INCLUDE_DIR}/platform
  VERBATIM)
add_library(yv_app_sdk INTERFACE)
target_include_directories(yv_app_sdk INTERFACE ${YV_SDK_INCLUDE_DIR})
target_link_libraries(yv_app_sdk INTERFACE $<TARGET_LINKER_FILE:yvinterfaces> $<TARGET_LINKER_FILE:uzframework>
  Threads::Threads)
set(YV_APP_SDK yv_app_sdk)
set(YV_APP_SDK_DEPENDS yv_app_sdk_headers yvinterfaces uzframework)
set(YV_PACK_COMMAND yvpack)
set(YV_PACK_DEPENDS yvpack)
include(${CMAKE_SOURCE_DIR}/cmake/yvapp.cmake)
