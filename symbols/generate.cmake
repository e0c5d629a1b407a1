# Writes the committed files generated from symbols/exports.tsv and the codes
# and version of include/tarpo.h, and sets the R package's Version to the
# header's:
#   cmake -P symbols/generate.cmake
# With -DCHECK_DIR=<scratch folder> it writes them there instead and fails when
# a committed file differs (the test symbols_current).
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/symbols.cmake)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(description R/tarpo/DESCRIPTION)
set(description_version "^Version: *([^ ]*)$")
tarpo_symbols_version(${root} version)

if(NOT CHECK_DIR)
  tarpo_symbols_committed(${root} ${root})
  file(READ ${root}/${description} text)
  string(REGEX REPLACE "\nVersion: *[^\n]*" "\nVersion: ${version}" updated "${text}")
  tarpo_symbols_write(${root}/${description} "${updated}")
  message(STATUS "generated files written for version ${version}")
  return()
endif()

file(REMOVE_RECURSE ${CHECK_DIR})
tarpo_symbols_committed(${root} ${CHECK_DIR})
set(stale "")
foreach(file IN LISTS TARPO_SYMBOLS_COMMITTED)
  file(READ ${CHECK_DIR}/${file} wanted)
  if(EXISTS ${root}/${file})
    file(READ ${root}/${file} committed)
  else()
    set(committed "")
  endif()
  if(NOT committed STREQUAL wanted)
    list(APPEND stale ${file})
  endif()
endforeach()
tarpo_symbols_file_version(${root} ${description} "${description_version}" r_version)
if(NOT r_version STREQUAL version)
  list(APPEND stale "${description} (Version ${r_version}, header ${version})")
endif()
if(stale)
  list(JOIN stale "\n  " stale)
  message(FATAL_ERROR "out of date with symbols/exports.tsv or include/tarpo.h:\n  ${stale}\n"
                      "Run: cmake -P symbols/generate.cmake")
endif()
list(LENGTH TARPO_SYMBOLS_COMMITTED count)
message(STATUS "generated files current: ${count} files, version ${version}")
