# Run by vantix_add_test_suites after each link: lists the suites of
# TEST_EXECUTABLE and writes CTEST_FILE with one test per suite, labelled
# TEST_LABEL (the program's name: ctest -L browser_tests). Each
# suite's cost is its number of tests, so that CTest starts the largest
# suites first.
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot list the tests of ${TEST_EXECUTABLE} (${result}):\n${listing}")
endif()

set(suites "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
        # A suite line: "Suite." or "Prefix/Suite.  # TypeParam = ...".
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(count_${suite} 0)
    elseif(line MATCHES "^  [^ ]" AND suite)
        math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
endforeach()
if(NOT suites)
    message(FATAL_ERROR "${TEST_EXECUTABLE} lists no tests:\n${listing}")
endif()

string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")
set(content "")
foreach(suite IN LISTS suites)
    string(APPEND content
           "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES\n"
           "  WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]\n"
           "  COST ${count_${suite}}\n"
           "  LABELS [==[${TEST_LABEL}]==]\n"
           "  ENVIRONMENT [==[${environment}]==])\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
