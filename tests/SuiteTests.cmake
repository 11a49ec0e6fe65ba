# One ctest entry per GoogleTest suite of a test program, named after the suite, so that
# `ctest -R <Suite>` runs one suite (a single case runs with --gtest_filter). The suites are
# listed from the built program after every build: a new test file or suite needs no edit here.
#
# A suite's cases share one process: starting a test program costs more than most of its
# cases, and a suite with an expensive shared set-up (SetUpTestSuite starting the program or
# crawling a home) runs it once.

set(MIVORA_SUITE_LISTER ${CMAKE_CURRENT_LIST_DIR}/ListSuites.cmake)

# mivora_add_suite_tests(<target> [ENVIRONMENT <NAME=value>...])
function(mivora_add_suite_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ENVIRONMENT")
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  list(JOIN arg_ENVIRONMENT "$<SEMICOLON>" environment)
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS ${suites_file}
    COMMAND ${CMAKE_COMMAND}
            -D "PROGRAM=$<TARGET_FILE:${target}>"
            -D "LABEL=${target}"
            -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
            -D "ENVIRONMENT=${environment}"
            -D "OUTPUT=${suites_file}"
            -P ${MIVORA_SUITE_LISTER}
    VERBATIM)
  # A change to the lister lists again (by linking again, after which the listing runs).
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MIVORA_SUITE_LISTER})
  # Before the first build there is no list yet: ctest then reports the program as not built.
  file(WRITE ${include_file}
       "if(EXISTS \"${suites_file}\")\n"
       "  include(\"${suites_file}\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
