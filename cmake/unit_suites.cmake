# Read by ctest before it runs: one test per suite of the unit-test binary
# VORN_TESTS. A process per suite rather than per case, because under the
# sanitizers every start of the binary costs a third of a second of CPU and
# most cases take far less.
execute_process(COMMAND "${VORN_TESTS}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  add_test(unit.listing "${VORN_TESTS}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suites start in the first column and end with a dot; a parameterised
  # one is followed by a comment naming its type.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    add_test(unit.${CMAKE_MATCH_1} "${VORN_TESTS}" "--gtest_filter=${CMAKE_MATCH_1}.*")
  endif()
endforeach()
