#!/bin/sh
# Whole-process cost of one conversion beside cp copying the same file: the
# instructions executed (callgrind, repeatable on a busy machine), the peak
# resident memory, and the median wall time over runs taken in turns
# (hyperfine).
# Prints each figure for both and their ratio; asserts nothing.
# usage: process_bench.sh SKEWDISK [IMAGE] [RUNS]
set -eu
skewdisk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
image=${2:-$(dirname "$0")/../examples/labelled.dsk}
runs=${3:-200}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$image" "$scratch/src.dsk"
cd "$scratch"

convert="$skewdisk src.dsk dst.rbf -o"
copy="cp src.dsk dst.cp"

row() { # METRIC SKEWDISK CP TARGET
    if [ -z "$2" ] || [ -z "$3" ]; then
        echo "$1: could not be measured" >&2
        exit 1
    fi
    awk -v m="$1" -v s="$2" -v c="$3" -v t="$4" 'BEGIN {
        r = s / c
        printf "%-26s %14s %14s %8.3f   %s (%s)\n", m, s, c, r, t, (r <= substr(t, 3) + 0 ? "met" : "missed")
    }'
}

printf '%-26s %14s %14s %8s   %s\n' "" "skewdisk" "cp" "ratio" "target"

if command -v valgrind >/dev/null 2>&1; then
    count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | sed -n 's/.*Collected : //p'; }
    # shellcheck disable=SC2086 # the commands are split into words on purpose
    row "instructions executed" "$(count $convert)" "$(count $copy)" "<=0.25"
else
    echo "instructions executed: not measured, valgrind is missing"
fi

# GNU time prints kilobytes with -f %M; BSD and macOS time print bytes
# with -l, on a line of their own.
if /usr/bin/time -f %M true >/dev/null 2>&1; then
    peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
elif /usr/bin/time -l true >/dev/null 2>&1; then
    peak() { /usr/bin/time -l "$@" 2>&1 >/dev/null | awk '/maximum resident set size/ { print int($1 / 1024) }'; }
fi
if command -v peak >/dev/null 2>&1; then
    # shellcheck disable=SC2086
    row "peak resident memory (KB)" "$(peak $convert)" "$(peak $copy)" "<=1"
else
    echo "peak resident memory: not measured, /usr/bin/time (GNU's package time, or BSD's) is missing"
fi

if command -v hyperfine >/dev/null 2>&1; then
    # skewdisk flushes its image to stable storage, and on a journalling file
    # system that flush also waits for whatever else is still unwritten
    # (a build just before, say): start both from a clean disk.
    sync
    hyperfine --style none -N --warmup 20 --runs 1 "$convert" "$copy" >/dev/null 2>&1
    # In turns, 10 runs of each at a time, so that a burst of the machine's
    # other work falls on both alike rather than on whichever ran then; the
    # figure is the median of the turns' medians.
    : >turns.txt
    turn=0
    while [ "$turn" -lt $(((runs + 9) / 10)) ]; do
        hyperfine --style none -N --warmup 1 --runs 10 --export-csv times.csv "$convert" "$copy" >/dev/null 2>&1
        awk -F, 'NR > 1 { printf "%s%s", $4, (NR == 2 ? " " : "\n") }' times.csv >>turns.txt
        turn=$((turn + 1))
    done
    median() { sort -g -k "$1" turns.txt | awk -v n="$1" '{ t[NR] = $n } END { printf "%.1f", t[int((NR + 1) / 2)] * 1000000 }'; }
    row "median wall time (us)" "$(median 1)" "$(median 2)" "<=1"
else
    echo "median wall time: not measured, hyperfine is missing"
fi

# The figures mean nothing unless the conversion really ran.
[ "$(wc -c <dst.rbf)" -eq 143360 ] || { echo "skewdisk did not write the image" >&2; exit 1; }
