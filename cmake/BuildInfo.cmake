# cmake -DSOURCE_DIR=… -DBUILD_ID=… -DOUTPUT=… -P BuildInfo.cmake
# Writes the build id header, touching it only when its content changes.
if(BUILD_ID STREQUAL "")
  execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=10 HEAD
                  OUTPUT_VARIABLE BUILD_ID OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR BUILD_ID STREQUAL "")
    set(BUILD_ID "unknown")
  endif()
endif()
string(REGEX REPLACE "[^A-Za-z0-9._+-]" "" BUILD_ID "${BUILD_ID}")
set(content "#pragma once\n\n// Generated on every build by cmake/BuildInfo.cmake.\n#define LUMOVA_BUILD_ID \"${BUILD_ID}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
