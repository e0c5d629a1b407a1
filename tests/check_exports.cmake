# Compares `nm -D --defined-only LIBRARY` with LIST, the expected list the
# build writes from symbols/exports.tsv.
# The facet member std::ctype<char>::do_widen, which the C++ runtime may emit,
# is neither required nor forbidden.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" nm_lines "${nm_output}")
set(actual "")
foreach(line ${nm_lines})
  string(REGEX REPLACE "^.* " "" symbol "${line}")
  if(symbol AND NOT symbol MATCHES "^_ZNKSt5ctypeIcE8do_widenEc$")
    list(APPEND actual ${symbol})
  endif()
endforeach()

file(STRINGS ${LIST} expected REGEX "^[^#]")

list(SORT actual)
list(SORT expected)
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  message(FATAL_ERROR "export table differs\n  missing: ${missing}\n  unexpected: ${extra}")
endif()
list(LENGTH actual count)
message(STATUS "export table matches: ${count} symbols")
