# Builds the asset root again in a tree where it is complete: no group may run and the manifest
# must keep its time stamp.
file(TIMESTAMP ${MANIFEST} before "%s")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target numbaroo_assets
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(TIMESTAMP ${MANIFEST} after "%s")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the build failed:\n${out}${err}")
endif()
if(out MATCHES "Generating assets|Copying the resources|Writing the asset manifest")
  message(FATAL_ERROR "a second build remade assets:\n${out}")
endif()
if(NOT before STREQUAL after)
  message(FATAL_ERROR "the manifest was rewritten")
endif()
