# Resources of a module (docs/resources.md): a resource description turned into a C++
# source by cmake/yvrc.py (Python 3) and compiled into the target. Python is looked for
# only when a target has resources: an app without them builds without it.
set(YV_RESOURCE_COMPILER ${CMAKE_CURRENT_LIST_DIR}/yvrc.py CACHE INTERNAL "resource compiler")

# yv_add_resources(target description.yvres): the target carries those resources and
# exports yvModuleResources(), through which they are found by its module handle.
function(yv_add_resources target description)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_filename_component(_in ${description} ABSOLUTE)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(OUTPUT ${_out}
    COMMAND Python3::Interpreter ${YV_RESOURCE_COMPILER} ${_in} ${_out} --depfile ${_out}.d
    DEPENDS ${_in} ${YV_RESOURCE_COMPILER}
    DEPFILE ${_out}.d
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
  # A program's symbols are not in its dynamic symbol table unless it exports them.
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  endif()
endfunction()
