# Builds one probe of the floors (a file that includes a header, compiled
# with the include roots of the floor it stands for) and checks the
# outcome: with EXPECT=refused the build must fail because the header is
# not found; with EXPECT=built it must succeed.
#
#   cmake -DBUILD_DIR=... -DTARGET=... -DHEADER=... -DEXPECT=refused|built -P reach.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(EXPECT STREQUAL "built")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TARGET} should build, and it did not:\n${out}")
  endif()
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "${TARGET} built: a file of that floor can include ${HEADER}")
endif()
string(REGEX MATCH "${HEADER}[^\n]*(No such file|not found)" refused "${out}")
if(NOT refused)
  message(FATAL_ERROR "${TARGET} failed, but not because ${HEADER} is out of its reach:\n${out}")
endif()
message(STATUS "${TARGET}: ${HEADER} is out of reach, as it should be")
