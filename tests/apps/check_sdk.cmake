# Installs the SDK into a fresh prefix, then configures and builds the app of sdkapp/
# against it, and checks its package; then the app of sdkplain/ (no resources) without
# Python, and with a manifest whose app_dll names another library, which the configuration
# refuses. cmake -DBUILD_DIR= -DAPP_DIR= -DPLAIN_DIR= -DWORK_DIR= -P this.
file(REMOVE_RECURSE ${WORK_DIR})
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
endfunction()
step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
step(${CMAKE_COMMAND} -S ${APP_DIR} -B ${WORK_DIR}/build -G Ninja -DCMAKE_BUILD_TYPE=Release
     -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

set(package ${WORK_DIR}/build/sdkapp.qpk)
if(NOT EXISTS ${package})
  message(FATAL_ERROR "no package ${package}")
endif()
step(unzip -t ${package})
execute_process(COMMAND unzip -Z1 ${package} OUTPUT_VARIABLE names)
if(NOT names STREQUAL "AppIcon.ico\nAppManifest.xml\nlibsdkapp.so\n")
  message(FATAL_ERROR "unexpected entries:\n${names}")
endif()
# The entry points are exported, and so are the compiled resources.
execute_process(COMMAND nm -D --defined-only ${WORK_DIR}/build/libsdkapp.so OUTPUT_VARIABLE symbols)
foreach(name yvAppStartup yvAppShutdown yvModuleResources)
  if(NOT symbols MATCHES " T ${name}\n")
    message(FATAL_ERROR "${name} not exported:\n${symbols}")
  endif()
endforeach()
# No run path of this machine goes into the app: the host has the libraries loaded.
execute_process(COMMAND readelf -d ${WORK_DIR}/build/libsdkapp.so OUTPUT_VARIABLE dynamic)
if(dynamic MATCHES "RPATH|RUNPATH")
  message(FATAL_ERROR "the app carries a run path:\n${dynamic}")
endif()

# Without resources, no Python: the configuration must not look for it.
step(${CMAKE_COMMAND} -S ${PLAIN_DIR} -B ${WORK_DIR}/plain -G Ninja -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
     -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON)
step(${CMAKE_COMMAND} --build ${WORK_DIR}/plain)

# A manifest whose app_dll is not the target's library is refused, saying what it must be.
file(WRITE ${WORK_DIR}/wrong.xml "<AppManifest name=\"Plain\"><attr key=\"app_dll\">libother.so</attr></AppManifest>")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${PLAIN_DIR} -B ${WORK_DIR}/wrong -G Ninja
                        -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DPLAIN_MANIFEST=${WORK_DIR}/wrong.xml
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
# CMake wraps the message at a width, wherever the paths put the breaks: match it with its
# white space folded.
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${out}")
if(rc EQUAL 0 OR NOT flat MATCHES "\"libother.so\"; its app_dll must name.*<attr key=\"app_dll\">libsdkplain.so</attr>")
  message(FATAL_ERROR "a wrong app_dll was not refused as it should be (${rc}):\n${out}")
endif()
