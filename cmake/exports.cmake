# The linker version script of the export table (TARPO_EXPORT_MAP) and the
# export test's expected list (TARPO_EXPORT_LIST), both written into the build
# tree from symbols/exports.tsv; editing the table reconfigures.
include(${PROJECT_SOURCE_DIR}/symbols/symbols.cmake)
set(TARPO_EXPORT_MAP ${PROJECT_BINARY_DIR}/exports.map)
set(TARPO_EXPORT_LIST ${PROJECT_BINARY_DIR}/exports.txt)
tarpo_symbols_export_map(${PROJECT_SOURCE_DIR} ${TARPO_EXPORT_MAP})
tarpo_symbols_export_list(${PROJECT_SOURCE_DIR} ${TARPO_EXPORT_LIST})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/symbols/exports.tsv ${PROJECT_SOURCE_DIR}/symbols/symbols.cmake
             ${PROJECT_SOURCE_DIR}/include/tarpo.h)
