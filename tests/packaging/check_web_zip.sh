#!/bin/sh
# The web zip holds the page, the README and the licence at its top and
# nothing else, its page the same bytes as the one the browsers were given;
# cmake --install, which puts nothing of the page anywhere, installs
# nothing at all from the web build.
# usage: tests/packaging/check_web_zip.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
zip="$build/packages/skewdisk-$version-web.zip"
status=0
fail() { echo "FAIL: $*"; status=1; }

top=skewdisk-$version-web
listing=$(cmake -E tar tf "$zip" | LC_ALL=C sort)
expected=$(printf "$top/%s\n" LICENSE.txt README.md index.html skewdisk.css skewdisk.js | LC_ALL=C sort)
[ "$listing" = "$expected" ] || fail "$zip holds: $listing"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
zip_path=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
(cd "$scratch" && cmake -E tar xf "$zip_path")
for file in index.html skewdisk.css skewdisk.js; do
    cmp -s "$scratch/$top/$file" "$build/page/$file" || fail "$file in $zip is not $build/page/$file"
done
cmake --install "$build" --prefix "$scratch/installed" >/dev/null
[ -z "$(find "$scratch/installed" -type f 2>/dev/null)" ] || fail "cmake --install $build installs: $(find "$scratch/installed" -type f)"
[ $status -eq 0 ] && printf '%s\n' "$listing"
exit $status
