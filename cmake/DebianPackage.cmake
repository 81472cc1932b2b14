# The Debian package, made by CPack (`cpack -G DEB` in the build tree) from the install rules of
# packaging/: programs, configuration (a conffile), user units, the maintainer scripts that enable
# the units for every user, and the documents Debian requires.

set(debian_dir ${PROJECT_BINARY_DIR}/packaging/debian)
set(package_doc_dir share/doc/${UPDATE_CHECKER_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${UPDATE_CHECKER_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR ${NOTIFIER_VENDOR_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT
    "${NOTIFIER_VENDOR_NAME} packages <packages@${UPDATE_CHECKER_PACKAGE_NAME}.example>"
    CACHE STRING "Maintainer of the package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "notifies the user of a newer build of the runtime")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A checker, started once a day by a user timer, asks the vendor's update
service for the current build and stores it in the user's update directory
when it is newer. A notifier, started in the user's graphical session, tells
the user about it and links to the download page.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the programs' shared libraries (dpkg-shlibdeps). The checker trusts libcurl's
# default CA bundle unless config.json names another.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps knows only the oldest libcurl with the symbols used; the checker also sets options
# by name that libcurl 7.85 brought (CURLOPT_PROTOCOLS_STR), which older ones refuse at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The configuration is installed under /etc, outside the installation prefix: the staging tree
# takes the whole file system layout.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(STATUS "CMAKE_INSTALL_PREFIX is ${CMAKE_INSTALL_PREFIX}: a Debian package wants /usr")
endif()

# Maintainer scripts and the conffile list.
set(UPDATE_CHECKER_ENABLED_UNITS
    "${UPDATE_CHECKER_UNIT_PREFIX}-checker.timer ${UPDATE_CHECKER_UNIT_PREFIX}-notifier.timer")
foreach(script postinst prerm)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${script}.in ${debian_dir}/${script}
                   @ONLY)
    file(CHMOD ${debian_dir}/${script} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                                        GROUP_READ GROUP_EXECUTE
                                                        WORLD_READ WORLD_EXECUTE)
endforeach()
file(WRITE ${debian_dir}/conffiles "/etc/${UPDATE_CHECKER_PACKAGE_NAME}/config.json\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${debian_dir}/conffiles ${debian_dir}/postinst ${debian_dir}/prerm)

# The copyright and the changelog (compressed the way Debian wants it) under /usr/share/doc.
string(TIMESTAMP package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP package_year "%Y" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${debian_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${debian_dir}/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${debian_dir}/changelog
                OUTPUT_FILE ${debian_dir}/changelog.gz
                COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz DESTINATION ${package_doc_dir})

include(CPack)
