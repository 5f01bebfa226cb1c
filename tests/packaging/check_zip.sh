#!/bin/sh
# The Windows zip holds the three programs and the README at its top, the pages
# the README links to beside it, and the programs need no DLL beyond those
# every Windows has.
# usage: tests/packaging/check_zip.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
zip="$build/packages/skewdisk-$version-win64.zip"
status=0
fail() { echo "FAIL: $*"; status=1; }

listing=$(cmake -E tar tf "$zip")
for name in skewdisk.exe skewdisk-identify.exe skewdisk-files.exe README.md docs/platforms.md docs/replacing.md docs/building.md \
    docs/json.md; do
    printf '%s\n' "$listing" | grep -qx "skewdisk-$version-win64/$name" || fail "$name not in its place in $zip"
done
for exe in "$build/skewdisk.exe" "$build/skewdisk-identify.exe" "$build/skewdisk-files.exe"; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
    [ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || fail "$exe needs: $dlls"
done
[ $status -eq 0 ] && printf '%s\n' "$listing"
exit $status
