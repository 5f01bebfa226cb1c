#!/bin/sh
# Makes the binary tarball from an installed tree, the same bytes wherever,
# whenever and by whomever it is made: entries sorted, owned by root, with
# fixed modes and the time of the source's last commit.
# usage: make-tarball.sh CMAKE BUILD_DIR OUTPUT SOURCE_DATE_EPOCH
set -eu
cmake=$1
build=$2
output=$3
epoch=$4
top=$(basename "$output" .tar.gz)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
"$cmake" --install "$build" --prefix "$stage/$top" --strip >/dev/null
mkdir -p "$(dirname "$output")"
tar --sort=name --format=gnu --owner=root:0 --group=root:0 --mtime="@$epoch" --mode=u=rwX,go=rX \
    -C "$stage" -cf - "$top" | gzip -9n >"$output.part"
mv "$output.part" "$output"
echo "made $output"
