# Builds both Windows installers (build/win64, build/win32) from the presets,
# one after the other: they share the host build's stand-ins and tools.
foreach(preset win64 win32)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${preset} WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring the ${preset} build failed")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build --preset ${preset} -j2 WORKING_DIRECTORY ${SOURCE_DIR}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "building the ${preset} installer failed")
  endif()
  message(STATUS "${preset}: ${SOURCE_DIR}/build/${preset}/app/qmdrvinst.exe")
endforeach()
