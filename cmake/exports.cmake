# The linker version script of the export table.
set(TARPO_EXPORT_MAP ${PROJECT_SOURCE_DIR}/src/common/exports.map)
