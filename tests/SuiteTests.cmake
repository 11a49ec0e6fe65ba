# The GoogleTest suites of a test program run as a few ctest entries, each running many suites in
# one process: starting the test program costs more than most suites' cases, so one process per
# suite spent most of a run starting programs. A long suite (a crawl of a whole home, a program
# under a virtual display) gets an entry of its own, named after it, so that a parallel run
# spreads the long ones. The suites are listed from the built program after every build: a new
# test file or suite needs no edit here. The whole program passes in one process in any order,
# which the grouping relies on.
#
# Every entry is labelled with its suites' names: `ctest -L '^Suite$'` runs the entry holding
# `Suite`; one suite alone runs with `build/bin/mivora_tests --gtest_filter='Suite.*'`. A failing
# case is named in the entry's output ("[  FAILED  ] Suite.case").

set(MIVORA_SUITE_LISTER ${CMAKE_CURRENT_LIST_DIR}/ListSuites.cmake)

# mivora_add_suite_tests(<target> [GROUPS <count>] [OWN_ENTRY <suite regex>...]
#                        [OWN_CASES <Suite.case regex>...] [ENVIRONMENT <NAME=value>...]
#                        [TIMES <file>])
# OWN_CASES: a long case gets an entry of its own, "<Suite>.<case>"; the rest of its suite runs
# as any other suite.
# TIMES: each suite's milliseconds in a run of the whole program in one process, lines
# "<Suite> <ms>", by which the groups are balanced (see ListSuites.cmake). Made again with
#   build/bin/<target> | sed -nE 's/^\[-+\] [0-9]+ tests? from ([^ ]+) \(([0-9]+) ms total\)$/\1 \2/p' \
#     | sort > <file>
function(mivora_add_suite_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "GROUPS;TIMES" "ENVIRONMENT;OWN_ENTRY;OWN_CASES")
  if(NOT arg_GROUPS)
    set(arg_GROUPS 1)
  endif()
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  list(JOIN arg_ENVIRONMENT "$<SEMICOLON>" environment)
  list(JOIN arg_OWN_ENTRY "$<SEMICOLON>" own_entry)
  list(JOIN arg_OWN_CASES "$<SEMICOLON>" own_cases)
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS ${suites_file}
    COMMAND ${CMAKE_COMMAND}
            -D "PROGRAM=$<TARGET_FILE:${target}>"
            -D "LABEL=${target}"
            -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
            -D "ENVIRONMENT=${environment}"
            -D "OWN_ENTRY=${own_entry}"
            -D "OWN_CASES=${own_cases}"
            -D "GROUPS=${arg_GROUPS}"
            -D "TIMES=${arg_TIMES}"
            -D "OUTPUT=${suites_file}"
            -P ${MIVORA_SUITE_LISTER}
    VERBATIM)
  # A change to the lister or the times lists again (by linking again, after which the listing
  # runs).
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MIVORA_SUITE_LISTER} ${arg_TIMES})
  # Before the first build there is no list yet: ctest then reports the program as not built.
  file(WRITE ${include_file}
       "if(EXISTS \"${suites_file}\")\n"
       "  include(\"${suites_file}\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
