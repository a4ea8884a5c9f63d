# Helpers shared by the build of every layer.

# Sources of a folder, picked up when files are added (helpers work in parallel).
function(yv_glob_sources out)
  set(_all)
  foreach(dir IN LISTS ARGN)
    file(GLOB _s CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND _all ${_s})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# A library that is dlclose'd must really go away: no GNU-unique symbols keep it mapped.
# Bound at load (-z now), so that code of it running on another thread while it is being
# unloaded never enters the dynamic loader to resolve a symbol.
function(yv_unloadable target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)  # clang emits no GNU-unique symbols
  endif()
  target_link_options(${target} PRIVATE ${YV_NO_UNDEFINED_SYMBOLS} -Wl,-z,now)
endfunction()

# One test executable per subsystem, labelled with it.
function(yv_add_test_suite name label)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEPENDS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} yvtestsupport GTest::gtest GTest::gtest_main Threads::Threads)
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(${name} PROPERTIES LABELS "${label}" TIMEOUT 600)
  if(A_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${A_ENV}")
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/yvresources.cmake)
