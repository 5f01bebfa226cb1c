#!/bin/sh
# Writes to standard output the WOZ of the bundled OS-9 example volume, as
# skewdisk makes it from the volume's RBF image.
# usage: sh examples/make-example-woz.sh PATH/TO/skewdisk > examples/os9-example.woz
set -eu
skewdisk=$1
here=$(dirname "$0")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$skewdisk" "$here/os9-example.dsk" "$scratch/example.rbf" -o
"$skewdisk" --to woz "$scratch/example.rbf" "$scratch/example.woz" -a
cat "$scratch/example.woz"
