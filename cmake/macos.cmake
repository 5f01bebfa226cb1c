# macOS, cross-built with the pinned Zig (scripts/fetch-zig.sh), for the
# processor SKEWDISK_MACOS_ARCH names: aarch64 or x86_64 (the presets set it).
if(NOT SKEWDISK_MACOS_ARCH MATCHES "^(aarch64|x86_64)$")
    message(FATAL_ERROR "SKEWDISK_MACOS_ARCH must be aarch64 or x86_64, not '${SKEWDISK_MACOS_ARCH}'")
endif()
# CMake's own test projects read this file again, and need the setting too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SKEWDISK_MACOS_ARCH)
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${SKEWDISK_MACOS_ARCH})
set(CMAKE_CXX_COMPILER "${CMAKE_CURRENT_LIST_DIR}/zig/c++-${SKEWDISK_MACOS_ARCH}-macos")
# Apple's arm64 ABI keeps a frame record in x29, as Apple's own compiler
# does. The pinned Zig omits it at -O1 and above, and its linker then
# crashed (a segmentation fault) linking skewdisk; with it kept, it links.
if(SKEWDISK_MACOS_ARCH STREQUAL "aarch64")
    set(CMAKE_CXX_FLAGS_INIT "-fno-omit-frame-pointer")
endif()
set(CMAKE_AR "${CMAKE_CURRENT_LIST_DIR}/zig/ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${CMAKE_CURRENT_LIST_DIR}/zig/ranlib" CACHE FILEPATH "")
# Zig links the test programs that find these in a form CMake cannot read.
set(CMAKE_SIZEOF_VOID_P 8)
# No SDK here: Zig brings the headers and libraries it links against.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "")
