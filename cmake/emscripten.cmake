# The web page (web/): the programs built to WebAssembly with Emscripten,
# through Emscripten's own toolchain file, found beside the emcc on PATH
# (Debian's package keeps it in /usr/share/emscripten, emsdk in its tree).
find_program(SKEWDISK_EMCC emcc)
if(NOT SKEWDISK_EMCC)
    message(FATAL_ERROR "The web build needs Emscripten's emcc on PATH: sh scripts/install-packages.sh web")
endif()
get_filename_component(emscripten_root "${SKEWDISK_EMCC}" REALPATH)
get_filename_component(emscripten_root "${emscripten_root}" DIRECTORY)
include("${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")

# Debian's Emscripten runs the acorn that Debian's node-acorn installs in
# /usr/share/nodejs, where only Debian's own Node.js looks by default; a
# Node.js installed otherwise is shown the way at link time.
if(EXISTS /usr/share/nodejs/acorn)
    set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env "NODE_PATH=/usr/share/nodejs")
endif()
