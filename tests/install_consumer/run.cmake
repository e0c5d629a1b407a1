# Installs the built library into a scratch prefix, then builds and runs a small
# C++ host against it twice: through find_package(Tarpo) and through pkg-config.
# CXX_COMPILER and SANITIZE (a -fsanitize= list, possibly empty) are the
# library's: a host of a sanitized library is instrumented too.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(sanitize_flags "")
set(consumer_options -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
if(SANITIZE)
  set(sanitize_flags -fsanitize=${SANITIZE})
  list(APPEND consumer_options -DCMAKE_CXX_FLAGS=${sanitize_flags})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install_consumer
                -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
                ${consumer_options}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "find_package(Tarpo) consumer failed to configure")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE status
                OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "find_package(Tarpo) consumer failed to build")
endif()
execute_process(COMMAND ${WORK_DIR}/build/consumer RESULT_VARIABLE status
                OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "^0\\.5\n")
  message(FATAL_ERROR "find_package(Tarpo) consumer gave '${output}'")
endif()

file(GLOB pc_dirs ${prefix}/lib*/pkgconfig)
execute_process(COMMAND env PKG_CONFIG_PATH=${pc_dirs} pkg-config --cflags --libs tarpo
                OUTPUT_VARIABLE flags RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know tarpo")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${CXX_COMPILER} -std=c++17 ${sanitize_flags}
                ${SOURCE_DIR}/tests/install_consumer/consumer.cpp ${flags} -o ${WORK_DIR}/consumer_pc RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config consumer failed to build")
endif()
string(REGEX MATCH "-L[^;]*" libdir_flag "${flags}")
string(SUBSTRING "${libdir_flag}" 2 -1 libdir)
execute_process(COMMAND env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/consumer_pc
                RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "^0\\.5\n")
  message(FATAL_ERROR "pkg-config consumer gave '${output}'")
endif()
