#!/bin/sh
# The plan of the tree holds (scripts/check-layers.sh passes on src/), and
# the check can fail: on a copy of src/ with an include that runs up a
# layer, and one that reaches into another unit's inner header, it fails
# and names each line.
# usage: check_layers.sh SOURCE_DIR
set -eu
source_dir=$1
check="$source_dir/scripts/check-layers.sh"
sh "$check" "$source_dir"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$source_dir/src" "$scratch/src"
echo '#include "identify/identify_report.h"' >>"$scratch/src/rbf/rbf_volume.cpp"
echo '#include "gcr/track_fields.h"' >>"$scratch/src/forms/nib.cpp"
status=0
sh "$check" "$scratch" >"$scratch/said" || status=$?
[ "$status" -eq 1 ] || { echo "the check passed a tree that breaks the layers"; exit 1; }
grep -q '^src/rbf/rbf_volume.cpp includes identify/identify_report.h' "$scratch/said" ||
    { echo "the upward include was not named:"; cat "$scratch/said"; exit 1; }
grep -q '^src/forms/nib.cpp includes gcr/track_fields.h' "$scratch/said" ||
    { echo "the inner header was not named:"; cat "$scratch/said"; exit 1; }
echo "the check names each include against the layers"
