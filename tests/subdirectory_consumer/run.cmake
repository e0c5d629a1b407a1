# Configures tests/subdirectory_consumer on the source tree, checks that the
# parent registers no test, then builds and runs its host.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DC_COMPILER=... -DCXX_COMPILER=... -P run.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/subdirectory_consumer
                -B ${WORK_DIR} -DTARPO_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release
                -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the parent project failed to configure:\n${output}")
endif()
if(output MATCHES "GTest|Google Benchmark|GoogleTest")
  message(FATAL_ERROR "the parent project looked for a test framework:\n${output}")
endif()

execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR} -N
                OUTPUT_VARIABLE tests RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT tests MATCHES "Total Tests: 0")
  message(FATAL_ERROR "the parent project has tests of Tarpo:\n${tests}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} --parallel 3 --target consumer
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the parent project failed to build:\n${output}")
endif()
execute_process(COMMAND ${WORK_DIR}/consumer RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "^0\\.5\n")
  message(FATAL_ERROR "the parent project's host gave '${output}'")
endif()
