# Runs the layer check on a fixture tree and expects it to fail with exactly the error lines of
# the EXPECTED file, paths written from the tree's root:
#   cmake -DCHECK=<check_layers.cmake> -DROOT=<tree> -DEXPECTED=<file> -P expect_layer_errors.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CHECK}
    RESULT_VARIABLE status ERROR_VARIABLE output OUTPUT_VARIABLE output)
if(status EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with includes against the layers")
endif()
string(REGEX MATCHALL "[^\n]*: error: [^\n]*" lines "${output}")
string(REPLACE "${ROOT}/" "" lines "${lines}")
file(STRINGS ${EXPECTED} expected)
if(NOT lines STREQUAL expected)
    string(REPLACE ";" "\n" lines "${lines}")
    message(FATAL_ERROR "the check reported:\n${lines}\nexpected the lines of ${EXPECTED}")
endif()
