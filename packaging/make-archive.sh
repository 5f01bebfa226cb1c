#!/bin/sh
# Makes a binary archive, a .tar.gz or a .zip, from an installed tree: the
# same bytes wherever, whenever and by whomever it is made, with entries
# sorted, fixed modes, the time of the source's last commit and, in a
# tarball, root as the owner of every entry. (CPack's archives record the
# builder as the owner.)
# usage: make-archive.sh CMAKE BUILD_DIR OUTPUT SOURCE_DATE_EPOCH [COMPONENT]
# With COMPONENT, only what is installed as that component (the web page).
set -eu
cmake=$1
build=$2
output=$3
epoch=$4
component=${5:+--component $5}
# Windows programs come stripped by their linker: strip(1) would write the
# time of day into their headers.
case $output in
*.tar.gz) top=$(basename "$output" .tar.gz) strip=--strip ;;
*.zip) top=$(basename "$output" .zip) strip= ;;
*) echo "make-archive.sh: $output is neither a .tar.gz nor a .zip" >&2; exit 2 ;;
esac
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# shellcheck disable=SC2086 # each an option and its word, or nothing
"$cmake" --install "$build" --prefix "$stage/$top" $strip $component >/dev/null
mkdir -p "$(dirname "$output")"
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")
rm -f "$output.part"
cd "$stage"
case $output in
*.tar.gz)
    tar --sort=name --format=gnu --owner=root:0 --group=root:0 --mtime="@$epoch" --mode=u=rwX,go=rX \
        -cf - "$top" | gzip -9n >"$output.part" ;;
*.zip)
    # A zip holds local times: made in UTC, with no Unix owner (-X).
    chmod -R u=rwX,go=rX "$top"
    find "$top" -exec touch -h -d "@$epoch" {} +
    find "$top" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -9 "$output.part" -@ ;;
esac
mv "$output.part" "$output"
echo "made $output"
