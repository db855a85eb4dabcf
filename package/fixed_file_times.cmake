# Run by CPack once the package's files are staged: gives every staged file and folder the
# modification time SOURCE_DATE_EPOCH names (seconds since 1970), so that the zip's bytes do
# not depend on when the files were built.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must name the package's time in seconds since 1970")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(APPEND staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${staged}
                COMMAND_ERROR_IS_FATAL ANY)
