# Brings a host build's stand-in images and overlay-pack up to date for a
# Windows build (cmake -P; SOURCE_DIR and HOST_BUILD_DIR given, TARGETS the
# ones to build: a build that ships given images needs only the tool). A folder that
# holds no build yet is configured with the host preset first.
if(NOT EXISTS "${HOST_BUILD_DIR}/CMakeCache.txt")
  message(STATUS "Configuring the host build in ${HOST_BUILD_DIR}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} --preset host -B "${HOST_BUILD_DIR}"
    WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring the host build in ${HOST_BUILD_DIR} failed")
  endif()
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build "${HOST_BUILD_DIR}" --target ${TARGETS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building ${TARGETS} in ${HOST_BUILD_DIR} failed")
endif()
