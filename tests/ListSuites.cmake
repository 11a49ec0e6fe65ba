# Run as a script after a test program is built (see SuiteTests.cmake): lists the program's
# GoogleTest suites and writes the ctest entries that run them to OUTPUT.
#
#   cmake -D PROGRAM=... -D LABEL=... -D WORKING_DIRECTORY=... -D ENVIRONMENT=NAME=value;...
#         -D OWN_ENTRY=<regex>;... -D OWN_CASES=<regex>;... -D GROUPS=<count>
#         [-D TIMES=<file>] -D OUTPUT=... -P ListSuites.cmake
#
# A suite whose name matches one of OWN_ENTRY's expressions (a long one) gets an entry of its
# own, named after it. A case whose "<Suite>.<case>" matches one of OWN_CASES's (a long case in a
# suite of quick ones) gets an entry of its own, named so, and the rest of its suite runs without
# it. The other suites are dealt into GROUPS entries of about the same running time,
# "<LABEL>.group-<NN>", each running its suites in one process: the longest suite first, each to
# the group with the least time so far. A suite's time is its milliseconds in TIMES (lines
# "<Suite> <ms>", from a run of the whole program in one process); a suite missing there, or
# with cases of its own entries, counts kUnknownCaseMs per case it runs. Every entry carries the
# names of its suites as labels: `ctest -L '^Suite$'` runs the entry that holds `Suite`.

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

# add_entry(<name> <suite>...): one ctest entry running the suites in one process, but for
# their cases that have entries of their own.
function(add_entry name)
  list(JOIN ARGN ".*:" filter)
  set(filter "${filter}.*")
  set(left_out "")
  foreach(suite IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(APPEND left_out ${own_cases_${key}})
  endforeach()
  if(left_out)
    list(JOIN left_out ":" left_out)
    set(filter "${filter}-${left_out}")
  endif()
  add_filtered_entry("${name}" "${filter}" ${ARGN})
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
foreach(suite IN LISTS suites)
  set(own FALSE)
  foreach(pattern IN LISTS OWN_ENTRY)
    if(suite MATCHES "${pattern}")
      set(own TRUE)
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "${suite}" key)
  set(own_cases_${key} "")
  foreach(case IN LISTS names_${key})
    foreach(pattern IN LISTS OWN_CASES)
      if("${suite}.${case}" MATCHES "${pattern}")
        add_filtered_entry("${suite}.${case}" "${suite}.${case}" "${suite}")
        list(APPEND own_cases_${key} "${suite}.${case}")
        break()
      endif()
    endforeach()
  endforeach()
  list(LENGTH own_cases_${key} own_count)
  if(own_count EQUAL cases_${key})
    # Every case has an entry of its own.
  elseif(own)
    add_entry("${suite}" "${suite}")
  else()
    list(APPEND grouped "${suite}")
  endif()
endforeach()

if(NOT GROUPS)
  set(GROUPS 1)
endif()

# Each suite's time in milliseconds, as "<10-digit ms>|<listing rank>|<suite>", longest first.
set(kUnknownCaseMs 10)
if(TIMES AND EXISTS "${TIMES}")
  file(STRINGS "${TIMES}" time_lines REGEX "^[^ ]+ [0-9]+$")
  foreach(line IN LISTS time_lines)
    string(REGEX MATCH "^([^ ]+) ([0-9]+)$" matched "${line}")
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" key)
    set(ms_${key} "${CMAKE_MATCH_2}")
  endforeach()
endif()
set(weighed "")
set(index 0)
foreach(suite IN LISTS grouped)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  # A millisecond a case besides, as a run shows a suite of quick cases as taking none.
  list(LENGTH own_cases_${key} own_count)
  if(DEFINED ms_${key} AND own_count EQUAL 0)
    math(EXPR ms "${ms_${key}} + ${cases_${key}}")
  else()
    # (A suite's time counts its own-entry cases too, which the group does not run.)
    math(EXPR ms "(${cases_${key}} - ${own_count}) * ${kUnknownCaseMs}")
  endif()
  string(LENGTH "${ms}" digits)
  math(EXPR padding "10 - ${digits}")
  string(REPEAT "0" ${padding} zeros)
  # The listing index counts down, so that equal times keep the listing order, sorted downwards.
  math(EXPR index "${index} + 1")
  math(EXPR reverse_index "900000 - ${index}")
  list(APPEND weighed "${zeros}${ms}|${reverse_index}|${suite}")
endforeach()
list(SORT weighed COMPARE STRING ORDER DESCENDING)

set(group_numbers "")
foreach(group RANGE 1 ${GROUPS})
  list(APPEND group_numbers ${group})
  set(total_${group} 0)
  set(members_${group} "")
endforeach()
foreach(entry IN LISTS weighed)
  string(REGEX MATCH "^0*([0-9]+)\\|[0-9]+\\|(.+)$" matched "${entry}")
  set(ms "${CMAKE_MATCH_1}")
  set(suite "${CMAKE_MATCH_2}")
  set(least 1)
  foreach(group IN LISTS group_numbers)
    if(total_${group} LESS total_${least})
      set(least ${group})
    endif()
  endforeach()
  math(EXPR total_${least} "${total_${least}} + ${ms}")
  list(APPEND members_${least} "${suite}")
endforeach()
foreach(group IN LISTS group_numbers)
  if(members_${group})
    string(REGEX REPLACE "^(.)$" "0\\1" number "${group}")
    add_entry("${LABEL}.group-${number}" ${members_${group}})
  endif()
endforeach()

file(WRITE "${OUTPUT}" "${script}")
