# Binary packages: a .tar.gz and a Debian .deb on Linux, a .zip on Windows.
set(SKEWDISK_MAINTAINER "skewdisk developers <skewdisk@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME skewdisk)
set(CPACK_PACKAGE_VENDOR skewdisk)
set(CPACK_PACKAGE_CONTACT "${SKEWDISK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert OS-9 disk images between Apple ][ and RBF sector order")
# Read here rather than named as a description file, which CPack 3.25
# escapes as XML. The text holds no double quotes: CPack's Debian generator
# splits the description at them.
file(READ "${PROJECT_SOURCE_DIR}/packaging/description.txt" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)

# A .deb only where dpkg can say which architecture it is for.
find_program(SKEWDISK_DPKG_DEB dpkg-deb)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
elseif(SKEWDISK_DPKG_DEB)
    set(CPACK_GENERATOR TGZ DEB)
else()
    set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SKEWDISK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
