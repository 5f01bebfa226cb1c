#!/bin/sh
# Installs, with apt-get, the Debian packages that a job needs and this
# machine lacks: the one list of them, used by the README and by CI alike.
# As root it runs apt-get itself; as anyone else, through sudo. Nothing is
# installed, and no password asked for, when everything is already there.
# usage: sh scripts/install-packages.sh JOB...
#   build    build the programs, and read their manual once installed
#   package  build them and make the Debian package and the tarball
#   test     build them and run every test
#   ci       everything CI does: the Windows, 32-bit and macOS builds,
#            the package checks, the fuzzer, the analysers, valgrind and
#            the benchmarks
#   web      build the web page and test it in Chromium and Firefox
set -eu

packages() {
    case $1 in
    # libarchive reads the archives skewdisk-identify opens; the static
    # programs take it, and the libraries its readers use, as static
    # libraries, which their -dev packages hold.
    build) echo cmake make g++ man-db pkgconf libarchive-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev nettle-dev ;;
    # dpkg-dev finds the .deb's dependencies, and CPack needs file for it.
    package) packages build; echo dpkg-dev file ;;
    # groff-base checks the manual pages, and acl and attr make the files
    # that the destination tests need; mame-tools brings floptool, the
    # independent check of the track and container forms; dosfstools and
    # fusefat make and mount the FAT file system that a test replaces on;
    # bash-completion, zsh and fish load and run the completion files, as a
    # user's shell does.
    # zip, tar and gzip make the archives that skewdisk-identify reads.
    test) packages package; echo libgtest-dev groff-base acl attr mame-tools dosfstools fusefat bash-completion zsh fish \
        zip tar gzip ;;
    ci) packages test
        echo libbenchmark-dev clang-tidy cppcheck clang-format valgrind hyperfine time \
            g++-mingw-w64-x86-64 zip wine wine64 g++-multilib npm lintian \
            clang libclang-rt-dev xz-utils ;;
    # Emscripten builds the page; the browsers' own packages, never a
    # download, run its tests, and npm brings what drives them.
    web) packages build; echo emscripten chromium-headless-shell firefox-esr npm zip ;;
    *) echo "install-packages.sh: no job named '$1' (build, package, test, ci or web)" >&2; exit 2 ;;
    esac
}

[ $# -gt 0 ] || { sed -n '2,/^set/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
for job in "$@"; do
    packages "$job" >/dev/null
done
wanted=$(for job in "$@"; do packages "$job"; done | tr ' ' '\n' | sort -u)
# npm counts as there when some npm is: Node.js is often installed apart
# from Debian's packages, and Debian's npm would conflict with it.
present() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" ||
        { [ "$1" = npm ] && command -v npm >/dev/null 2>&1; }
}
missing=""
for package in $wanted; do
    present "$package" || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "install-packages.sh: to install$missing, run this as root or install sudo" >&2
    exit 1
fi
echo "installing:$missing"
$as_root apt-get update -qq
# shellcheck disable=SC2086 # one word a package
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
