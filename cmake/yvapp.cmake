# yv_add_app: the one way to build an app (docs/apps-sdk.md).
#
#   yv_add_app(<target>
#     SOURCES <file>...           # the app's sources
#     [RESOURCES <file.yvres>...] # resource descriptions compiled into the app
#     MANIFEST <AppManifest.xml>  # becomes AppManifest.xml of the package
#     [ICON <file.ico>]           # becomes AppIcon.ico of the package
#     [LIBS <lib>...])            # further libraries the app links
#
# Builds lib<target>.so against the public headers alone and packs <target>.qpk (in the
# current binary folder) from a staged app folder: the manifest, the icon and the library.
# The target property YV_APP_PACKAGE names the package; YV_APP_FOLDER the staged folder.
#
# Used in the tree (after yv_app_sdk and yvpack exist) and by apps outside it through
# find_package(yvinterfaces), which defines the same function over the installed SDK.
include_guard(GLOBAL)

# The manifest's app_dll must name the library yv_add_app builds, exactly (the manifest's
# text is taken whole): checked when the build is configured, since a package whose
# app_dll names another file is no app (0x8802 when it is read).
function(yv_check_app_manifest target manifest)
  set(_expected lib${target}.so)
  if(NOT EXISTS ${manifest})
    message(FATAL_ERROR "yv_add_app(${target}): the manifest ${manifest} does not exist")
  endif()
  file(READ ${manifest} _text)
  string(REGEX MATCHALL "key=[\"']app_dll[\"'][^>]*>[^<]*<" _dlls "${_text}")
  list(LENGTH _dlls _count)
  if(_count EQUAL 1)
    string(REGEX REPLACE "^[^>]*>([^<]*)<$" "\\1" _dll "${_dlls}")
    if(_dll STREQUAL _expected)
      return()
    endif()
    set(_found "names \"${_dll}\"")
  elseif(_count EQUAL 0)
    set(_found "names no app_dll")
  else()
    set(_found "gives app_dll ${_count} times")
  endif()
  message(FATAL_ERROR "yv_add_app(${target}): the manifest ${manifest} ${_found}; its app_dll must name "
    "the library this target builds:\n  <attr key=\"app_dll\">${_expected}</attr>")
endfunction()

function(yv_add_app target)
  cmake_parse_arguments(A "" "MANIFEST;ICON" "SOURCES;RESOURCES;LIBS" ${ARGN})
  if(NOT A_SOURCES OR NOT A_MANIFEST)
    message(FATAL_ERROR "yv_add_app(${target}): SOURCES and MANIFEST are required")
  endif()
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "yv_add_app(${target}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(_manifest ${A_MANIFEST} ABSOLUTE)
  yv_check_app_manifest(${target} ${_manifest})
  add_library(${target} SHARED ${A_SOURCES})
  foreach(res IN LISTS A_RESOURCES)
    yv_add_resources(${target} ${res})
  endforeach()
  target_link_libraries(${target} PRIVATE ${YV_APP_SDK} ${A_LIBS})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # An app is unloaded with dlclose: no GNU-unique symbols keep it mapped; bound at load.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
  target_link_options(${target} PRIVATE -Wl,-z,defs -Wl,-z,now)
  # No run path: the host has the SDK's libraries loaded when it loads the app, and a path
  # of the build machine has no business in a package.
  set_target_properties(${target} PROPERTIES SKIP_BUILD_RPATH ON BUILD_RPATH "" INSTALL_RPATH "")
  if(YV_APP_SDK_DEPENDS)
    add_dependencies(${target} ${YV_APP_SDK_DEPENDS})
  endif()

  set(_folder ${CMAKE_CURRENT_BINARY_DIR}/${target}.app)
  set(_package ${CMAKE_CURRENT_BINARY_DIR}/${target}.qpk)
  set(_icon_copy)
  set(_deps ${_manifest} ${target})
  if(A_ICON)
    get_filename_component(_icon ${A_ICON} ABSOLUTE)
    set(_icon_copy COMMAND ${CMAKE_COMMAND} -E copy ${_icon} ${_folder}/AppIcon.ico)
    list(APPEND _deps ${_icon})
  endif()
  add_custom_command(OUTPUT ${_package}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_folder} ${_package}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${_manifest} ${_folder}/AppManifest.xml
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${_folder}/
    ${_icon_copy}
    COMMAND ${YV_PACK_COMMAND} ${_folder} ${_package}
    DEPENDS ${_deps} ${YV_PACK_DEPENDS}
    COMMENT "Packing app ${target}"
    VERBATIM)
  add_custom_target(${target}_package ALL DEPENDS ${_package})
  set_target_properties(${target} PROPERTIES YV_APP_PACKAGE ${_package} YV_APP_FOLDER ${_folder})
endfunction()
