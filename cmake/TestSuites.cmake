# vantix_add_test_suites(TARGET [ENVIRONMENT VAR=VALUE...])
#
# Registers one CTest per GoogleTest suite of TARGET, named after the
# suite, labelled TARGET and running TARGET --gtest_filter=<suite>.*: one
# process per suite, since each process pays a start (the GUI tests start
# the toolkit, which takes seconds under the sanitizers). A failing
# suite's output names the failing tests. The suites
# are listed after each link, as gtest_discover_tests does, so new tests
# and files need nothing here.
set(VANTIX_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake)

function(vantix_add_test_suites target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ENVIRONMENT")
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    # A list would split the command's argument: "|" stands for ";".
    string(REPLACE ";" "|" environment "${arg_ENVIRONMENT}")
    add_custom_command(
        TARGET ${target} POST_BUILD
        BYPRODUCTS ${ctest_file}
        COMMAND ${CMAKE_COMMAND} -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
                -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "TEST_LABEL=${target}"
                -D "TEST_ENVIRONMENT=${environment}" -D "CTEST_FILE=${ctest_file}"
                -P ${VANTIX_TEST_SUITES_SCRIPT}
        VERBATIM)
    # Until the first build, the file does not exist: CTest then reports
    # the program as not built.
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake"
         "if(EXISTS \"${ctest_file}\")\n"
         "  include(\"${ctest_file}\")\n"
         "else()\n"
         "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
                 "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
endfunction()
