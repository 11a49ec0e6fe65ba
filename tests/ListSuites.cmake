# Run as a script after a test program is built (see SuiteTests.cmake): lists the program's
# GoogleTest suites and writes one ctest entry per suite to OUTPUT.
#
#   cmake -D PROGRAM=... -D LABEL=... -D WORKING_DIRECTORY=... -D ENVIRONMENT=NAME=value;...
#         -D OUTPUT=... -P ListSuites.cmake

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${ENVIRONMENT} ${PROGRAM} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIRECTORY}
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${result}):\n${listing}${errors}")
endif()

# A suite is an unindented line "Suite." or "Prefix/Suite." (a typed suite adds a comment after
# two spaces); its cases follow, indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(properties " WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] LABELS [==[${LABEL}]==]")
if(ENVIRONMENT)
  string(APPEND properties " ENVIRONMENT [==[${ENVIRONMENT}]==]")
endif()
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.(  #.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
           "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES${properties})\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} listed no test suites:\n${listing}")
endif()

file(WRITE "${OUTPUT}" "${script}")
