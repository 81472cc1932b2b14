# The Windows bundle: a ZIP of the programs with config.json, icon.bmp and the two scheduled tasks
# that start them, for the installer of the runtime to unpack and register (install-tasks.cmd).

# The tasks are named after the vendor of string 147, as the update text that the checker writes
# names them.
set(UPDATE_CHECKER_TASK_NAME "${NOTIFIER_VENDOR_NAME}_jdk_update_checker")
set(UPDATE_NOTIFIER_TASK_NAME "${NOTIFIER_VENDOR_NAME}_jdk_update_notifier")

# Task Scheduler XML with the programs' directory left as {PROGRAM_DIR}, which install-tasks.cmd
# fills in where the bundle was unpacked. Windows' own line ends, so that Notepad shows the scripts
# as they are and cmd reads them as it expects.
set(UPDATE_CHECKER_BUNDLE_DIR ${CMAKE_BINARY_DIR}/packaging/windows)
set(UPDATE_CHECKER_BUNDLE_FILES)
foreach(pair checker-task.xml:${UPDATE_CHECKER_TASK_NAME}.xml
             notifier-task.xml:${UPDATE_NOTIFIER_TASK_NAME}.xml
             install-tasks.cmd:install-tasks.cmd remove-tasks.cmd:remove-tasks.cmd)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/${source}.in
                   ${UPDATE_CHECKER_BUNDLE_DIR}/${target} @ONLY NEWLINE_STYLE CRLF)
    list(APPEND UPDATE_CHECKER_BUNDLE_FILES ${UPDATE_CHECKER_BUNDLE_DIR}/${target})
endforeach()

install(FILES ${UPDATE_CHECKER_CONFIG_FILE} ${UPDATE_CHECKER_BUNDLE_FILES}
        DESTINATION ${UPDATE_CHECKER_PROGRAM_DIR})

# cpack (or the "package" target) in the build tree makes <name>-<version>-windows-x86_64.zip with
# one directory of that name inside.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${UPDATE_CHECKER_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR ${NOTIFIER_VENDOR_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(UPDATE_CHECKER_BUNDLE_NAME ${UPDATE_CHECKER_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_PACKAGE_FILE_NAME ${UPDATE_CHECKER_BUNDLE_NAME})
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
