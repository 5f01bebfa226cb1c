#!/bin/sh
# cmake --install puts the binary and the manual page where the prefix and
# DESTDIR say, and the installed binary works.
# usage: check_install.sh CMAKE BUILD_DIR EXAMPLE_IMAGE VERSION
set -eu
cmake=$1
build=$2
example=$3
version=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

check_tree() { # ROOT: an installed tree
    for program in skewdisk skewdisk-identify; do
        [ -x "$1/bin/$program" ] || fail "no executable $1/bin/$program"
        [ -f "$1/share/man/man1/$program.1.gz" ] || fail "no manual page for $program in $1/share/man/man1"
    done
    [ "$("$1/bin/skewdisk-identify" --version)" = "skewdisk-identify $version" ] ||
        fail "installed skewdisk-identify does not run"
    banner=$("$1/bin/skewdisk" | head -n 1) || true
    [ "$banner" = "skewdisk $version - OS-9 disk image sector order converter" ] ||
        fail "installed binary printed: $banner"
    "$1/bin/skewdisk" "$example" "$scratch/out.rbf" -o && "$1/bin/skewdisk" "$scratch/out.rbf" "$scratch/back.dsk" -a &&
        cmp "$example" "$scratch/back.dsk" || fail "installed binary does not convert"
}

# The prefix the build was configured with, under DESTDIR.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
DESTDIR="$scratch/stage" "$cmake" --install "$build" >/dev/null
check_tree "$scratch/stage$prefix"

# A prefix given at install time, under DESTDIR.
DESTDIR="$scratch/other" "$cmake" --install "$build" --prefix /opt/skewdisk >/dev/null
check_tree "$scratch/other/opt/skewdisk"
[ ! -e "$scratch/other$prefix" ] || fail "installed under the configured prefix despite --prefix"
exit $status
