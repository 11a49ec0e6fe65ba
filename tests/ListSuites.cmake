# Run as a script after a test program is built (see SuiteTests.cmake): lists the program's
# GoogleTest suites and writes the ctest entries that run them to OUTPUT.
#
#   cmake -D PROGRAM=... -D LABEL=... -D WORKING_DIRECTORY=... -D ENVIRONMENT=NAME=value;...
#         -D OWN_ENTRY=<regex>;... -D OWN_CASES=<regex>;... -D GROUPS=<count> -D OUTPUT=...
#         -P ListSuites.cmake
#
# A suite whose name matches one of OWN_ENTRY's expressions (a long one) gets an entry of its
# own, named after it. A suite matching one of OWN_CASES's (several long cases) gets an entry
# for each case, "<Suite>.<case>", so that its cases run side by side. The others are dealt in
# listing order into GROUPS entries of about the same number of cases, "<LABEL>.group-<NN>",
# each running its suites in one process. Every entry carries the names of its suites as labels:
# `ctest -L '^Suite$'` runs the entry that holds `Suite`.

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
set(suites "")
set(total_cases 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.(  #.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    set(cases_${key} 0)
    set(names_${key} "")
  elseif(line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)" AND suite)
    math(EXPR cases_${key} "${cases_${key}} + 1")
    list(APPEND names_${key} "${CMAKE_MATCH_1}")
    math(EXPR total_cases "${total_cases} + 1")
  endif()
endforeach()
list(LENGTH suites count)
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} listed no test suites:\n${listing}")
endif()

set(common " WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]")
if(ENVIRONMENT)
  string(APPEND common " ENVIRONMENT [==[${ENVIRONMENT}]==]")
endif()
set(script "")

# add_entry(<name> <suite>...): one ctest entry running the suites in one process.
function(add_entry name)
  list(JOIN ARGN ".*:" filter)
  add_filtered_entry("${name}" "${filter}.*" ${ARGN})
  set(script "${script}" PARENT_SCOPE)
endfunction()

# add_filtered_entry(<name> <filter> <suite>...): one ctest entry running what the filter picks.
function(add_filtered_entry name filter)
  set(labels "${LABEL};${ARGN}")
  string(APPEND script
         "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
         "set_tests_properties([==[${name}]==] PROPERTIES${common} LABELS [==[${labels}]==])\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

set(grouped "")
set(grouped_cases 0)
foreach(suite IN LISTS suites)
  set(own FALSE)
  foreach(pattern IN LISTS OWN_ENTRY)
    if(suite MATCHES "${pattern}")
      set(own TRUE)
    endif()
  endforeach()
  set(own_cases FALSE)
  foreach(pattern IN LISTS OWN_CASES)
    if(suite MATCHES "${pattern}")
      set(own_cases TRUE)
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "${suite}" key)
  if(own_cases)
    foreach(case IN LISTS names_${key})
      add_filtered_entry("${suite}.${case}" "${suite}.${case}" "${suite}")
    endforeach()
    math(EXPR total_cases "${total_cases} - ${cases_${key}}")
  elseif(own)
    add_entry("${suite}" "${suite}")
    math(EXPR total_cases "${total_cases} - ${cases_${key}}")
  else()
    list(APPEND grouped "${suite}")
  endif()
endforeach()

if(NOT GROUPS)
  set(GROUPS 1)
endif()
# Each group takes suites until it holds its share of the cases left.
set(group 1)
set(members "")
set(member_cases 0)
foreach(suite IN LISTS grouped)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  list(APPEND members "${suite}")
  math(EXPR member_cases "${member_cases} + ${cases_${key}}")
  math(EXPR share "(${total_cases} * ${group} + ${GROUPS} - 1) / ${GROUPS}")
  math(EXPR done "${grouped_cases} + ${member_cases}")
  if(done GREATER_EQUAL share AND group LESS GROUPS)
    string(REGEX REPLACE "^(.)$" "0\\1" number "${group}")
    add_entry("${LABEL}.group-${number}" ${members})
    math(EXPR grouped_cases "${done}")
    math(EXPR group "${group} + 1")
    set(members "")
    set(member_cases 0)
  endif()
endforeach()
if(members)
  string(REGEX REPLACE "^(.)$" "0\\1" number "${group}")
  add_entry("${LABEL}.group-${number}" ${members})
endif()

file(WRITE "${OUTPUT}" "${script}")
