# A Debian package of the two programs and their manual pages: cd build && cpack -G DEB
set(CPACK_PACKAGE_NAME "unspool-retrack")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "unspool-retrack developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Unpack and convert TI-99/4A disk images")
set(CPACK_PACKAGE_DESCRIPTION
    "unspool unpacks V9T9 sector images of TI-99/4A floppy disks into directories of
files, each file with its 128-byte file header. retrack converts PC99 track images
into V9T9 sector images. Both take a file name or wildcard pattern and work through
whole collections of images in one call.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "unspool-retrack developers <unspool-retrack@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The run-time libraries (libc, libstdc++ where linked dynamically) as dpkg-shlibdeps
# finds them in the programs.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
