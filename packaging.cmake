# SPDX-License-Identifier: MIT
# A Debian package of the two programs and their manual pages: make package
# (cd build && cpack -G DEB). It holds what `make install` installs into /usr, stripped,
# and the two files every Debian package carries in /usr/share/doc/<package>: the
# copyright in Debian's machine-readable format and the changelog. The package is built
# from this tree by the project itself, so it is a native package: its version is the
# project's (no Debian revision), and its changelog is changelog.gz (a changelog.Debian.gz
# belongs to a package made from someone else's release).
set(TI_MAINTAINER "unspool-retrack maintainers <maintainers@unspool-retrack.example.org>")
set(TI_PACKAGE_VERSION ${PROJECT_VERSION})

set(CPACK_PACKAGE_NAME "unspool-retrack")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the unspool and retrack authors")
set(CPACK_PACKAGE_CONTACT "${TI_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Unpack and convert TI-99/4A disk images")
# Lines within 80 columns once the control file indents them by one.
set(CPACK_PACKAGE_DESCRIPTION
    "unspool unpacks V9T9 sector images of TI-99/4A floppy disks into
directories of files, each file with its 128-byte file header. retrack
converts PC99 track images into V9T9 sector images. Both take a file name
or wildcard pattern and work through whole collections of images in one
call.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TI_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The run-time libraries (libc, libstdc++ where linked dynamically) as dpkg-shlibdeps
# finds them in the programs.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# The copyright file: the licence text of LICENSE from its permission notice on, in the
# format's continuation lines (indented by one, an empty line written as " .").
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" notice)
string(SUBSTRING "${licence}" ${notice} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " TI_LICENSE_TEXT " ${licence}")
configure_file(packaging/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)

# Only in the package, not in `make install`: the component is left out of a plain
# install and named in the list of what CPack installs.
set(ti_package_doc_files ${CMAKE_BINARY_DIR}/packaging/copyright)
if(GZIP)
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(
    OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP} -DINPUT=${CMAKE_BINARY_DIR}/packaging/changelog
            -DOUTPUT=${changelog} -P ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
    VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${changelog})
  list(APPEND ti_package_doc_files ${changelog})
endif()
install(FILES ${ti_package_doc_files}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME}
        COMPONENT debian_package EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian_package;/")

include(CPack)
