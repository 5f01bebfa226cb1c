# Binary packages: a Debian .deb and a .tar.gz on Linux, a .zip on Windows and
# a .zip of the web page, each the same bytes whoever builds it from the same
# commit, wherever and whenever.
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
# Installing makes directories as the umask allows: in the staged tree of
# the .deb they are made 0755 before it is packed.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/fix-staged-modes.cmake")

# Every time in a package is the time of the last commit, or of
# SOURCE_DATE_EPOCH where the builder sets it; outside a git checkout, the
# time of this file.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(SKEWDISK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
    find_program(GIT_PROGRAM git)
    set(SKEWDISK_SOURCE_DATE_EPOCH "")
    if(GIT_PROGRAM)
        execute_process(COMMAND "${GIT_PROGRAM}" log -1 --format=%ct
            WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
            OUTPUT_VARIABLE SKEWDISK_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT SKEWDISK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        file(TIMESTAMP "${PROJECT_SOURCE_DIR}/CMakeLists.txt" SKEWDISK_SOURCE_DATE_EPOCH "%s" UTC)
    endif()
endif()
# CPack reads it from its environment, which its project file can set.
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake")
file(WRITE "${CPACK_PROJECT_CONFIG_FILE}"
    "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n    set(ENV{SOURCE_DATE_EPOCH} ${SKEWDISK_SOURCE_DATE_EPOCH})\nendif()\n")

# The archives are made by tar and zip themselves (packaging/make-archive.sh),
# which can leave out the builder; CPack makes the .deb. The web zip holds
# the page alone, which no other install has.
set(SKEWDISK_ARCHIVE_COMPONENT "")
if(EMSCRIPTEN)
    set(SKEWDISK_ARCHIVE zip)
    set(SKEWDISK_ARCHIVE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-web.zip")
    set(SKEWDISK_ARCHIVE_COMPONENT web)
elseif(WIN32)
    set(SKEWDISK_ARCHIVE zip)
    set(SKEWDISK_ARCHIVE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64.zip")
else()
    set(SKEWDISK_ARCHIVE tarball)
    set(SKEWDISK_ARCHIVE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-Linux.tar.gz")
    set(CPACK_GENERATOR DEB)
endif()
add_custom_target(${SKEWDISK_ARCHIVE}
    COMMAND sh "${PROJECT_SOURCE_DIR}/packaging/make-archive.sh" "${CMAKE_COMMAND}" "${PROJECT_BINARY_DIR}"
        "${CPACK_PACKAGE_DIRECTORY}/${SKEWDISK_ARCHIVE_NAME}" "${SKEWDISK_SOURCE_DATE_EPOCH}"
        ${SKEWDISK_ARCHIVE_COMPONENT}
    VERBATIM)
if(EMSCRIPTEN)
    add_dependencies(${SKEWDISK_ARCHIVE} page)
else()
    add_dependencies(${SKEWDISK_ARCHIVE} skewdisk skewdisk-identify skewdisk-files)
endif()
if(NOT WIN32 AND NOT EMSCRIPTEN)
    add_dependencies(${SKEWDISK_ARCHIVE} man_pages)
    # CPack writes the .deb's members with the modes that the umask gives.
    add_custom_target(deb
        COMMAND sh -c "umask 022 && exec \"$0\" -G DEB --config CPackConfig.cmake" "${CMAKE_CPACK_COMMAND}"
        WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
        VERBATIM)
    add_dependencies(deb skewdisk skewdisk-identify skewdisk-files man_pages)
endif()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SKEWDISK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A Debian revision, so that the upstream news can be the changelog.gz and
# the Debian changelog its own file (packaging/changelog.Debian).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

include(CPack)
