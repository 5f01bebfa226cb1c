#!/bin/sh
# A flux WOZ read whole beside MAME's floptool reading the same file: the
# instructions executed (callgrind) and the peak resident memory of
# `skewdisk X.woz X.rbf -o` and of `floptool flopconvert woz a2_16sect_dos
# X.woz X.dsk`, in one run. Prints each figure for both and their ratio;
# asserts nothing.
# usage: floptool_bench.sh SKEWDISK WOZ
set -eu
skewdisk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$2" "$scratch/src.woz"
cd "$scratch"

convert="$skewdisk src.woz dst.rbf -o"
theirs="floptool flopconvert woz a2_16sect_dos src.woz dst.dsk"

row() { # METRIC SKEWDISK FLOPTOOL TARGET
    if [ -z "$2" ] || [ -z "$3" ]; then
        echo "$1: could not be measured" >&2
        exit 1
    fi
    awk -v m="$1" -v s="$2" -v c="$3" -v t="$4" 'BEGIN {
        printf "%-26s %14s %14s %8.3f   %s\n", m, s, c, s / c, t
    }'
}

printf '%-26s %14s %14s %8s   %s\n' "" "skewdisk" "floptool" "ratio" "target"
count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | sed -n 's/.*Collected : //p'; }
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
# shellcheck disable=SC2086 # the commands are split into words on purpose
row "instructions executed" "$(count $convert)" "$(count $theirs)" "<=0.05"
# shellcheck disable=SC2086
row "peak resident memory (KB)" "$(peak $convert)" "$(peak $theirs)" "under 2,048 KB"

# The figures mean nothing unless both conversions really ran.
[ "$(wc -c <dst.rbf)" -eq 143360 ] || { echo "skewdisk did not write the image" >&2; exit 1; }
[ "$(wc -c <dst.dsk)" -eq 143360 ] || { echo "floptool did not write the image" >&2; exit 1; }
