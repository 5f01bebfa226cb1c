#!/bin/sh
# The whole-process cost of skewdisk-files on a full 140 KB volume beside
# what the same work costs the plain tools: `list -r` and `extract -r` of
# every file, each against cat reading the image plus cp writing the files
# (cp -r of the tree that extract wrote), and `add` of the last file that
# fits against cat reading the image plus cp copying it. The instructions
# executed (callgrind, repeatable on a busy machine) and the peak resident
# memory.
# Prints each figure and the ratio; asserts nothing.
# usage: files_bench.sh SKEWDISK_FILES [FILES]
# FILES: how many files of 1 to 9 KB fill the volume (60).
set -eu
files=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
count=${2:-60}
example=$(cd "$(dirname "$0")/.." && pwd)/examples/os9-example.dsk
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# The example volume, in Apple order, filled: directories, then files of
# sizes that step through a sector's fractions, until one no longer fits;
# almost.dsk is the volume before the last that fitted went in.
export SOURCE_DATE_EPOCH=1800000000
cp "$example" full.dsk
mkdir host
for directory in CMDS/LIB SRC SYS; do
    "$files" mkdir full.dsk "$directory" 2>/dev/null || true
done
i=0
while [ "$i" -lt "$count" ]; do
    size=$((1000 + (i * 2741) % 8200))
    head -c "$size" /dev/zero | tr '\0' "$(printf '\\%03o' $((65 + i % 26)))" >"host/f$i"
    case $((i % 4)) in
    0) into=/ ;; 1) into=CMDS ;; 2) into=CMDS/LIB ;; *) into=SRC ;;
    esac
    cp full.dsk next.dsk
    "$files" add next.dsk "host/f$i" --into "$into" 2>/dev/null || break
    mv full.dsk almost.dsk && mv next.dsk full.dsk
    last="host/f$i" last_into=$into
    i=$((i + 1))
done
entries=$("$files" list -r full.dsk | tail -n +2 | wc -l)
mkdir tree
"$files" extract -r full.dsk -C tree
bytes=$(find tree -type f -exec cat {} + | wc -c)
echo "a volume of $entries entries, $bytes bytes in files"

list="$files list -r full.dsk"
extract="$files extract -r full.dsk -C out"
read_image="cat full.dsk"
copy_files="cp -r tree copied"
add="$files add added.dsk $last --into $last_into"
copy_image="cp full.dsk copied.dsk"

row() { # METRIC SKEWDISK_FILES CAT CP
    awk -v m="$1" -v f="$2" -v a="$3" -v c="$4" 'BEGIN {
        printf "%-34s %12s %12s %12s %8.3f\n", m, f, a, c, f / (a + c)
    }'
}
printf '%-34s %12s %12s %12s %8s\n' "" "files" "cat" "cp" "ratio"

fresh() { rm -rf out copied copied.dsk && mkdir out && cp almost.dsk added.dsk; }
if command -v valgrind >/dev/null 2>&1; then
    count() { fresh && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'; }
    # shellcheck disable=SC2086 # the commands are split into words on purpose
    cat_count=$(count $read_image) && cp_count=$(count $copy_files)
    # shellcheck disable=SC2086
    row "instructions, list -r" "$(count $list)" "$cat_count" "$cp_count"
    # shellcheck disable=SC2086
    row "instructions, extract -r" "$(count $extract)" "$cat_count" "$cp_count"
    # shellcheck disable=SC2086
    row "instructions, add (cat, cp of it)" "$(count $add)" "$cat_count" "$(count $copy_image)"
else
    echo "instructions executed: not measured, valgrind is missing"
fi
if /usr/bin/time -f %M true >/dev/null 2>&1; then
    peak() { fresh && /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
    # shellcheck disable=SC2086
    cat_peak=$(peak $read_image) && cp_peak=$(peak $copy_files)
    # shellcheck disable=SC2086
    row "peak resident memory (KB), list -r" "$(peak $list)" "$cat_peak" "$cp_peak"
    # shellcheck disable=SC2086
    row "peak resident memory (KB), extract" "$(peak $extract)" "$cat_peak" "$cp_peak"
    # shellcheck disable=SC2086
    row "peak resident memory (KB), add" "$(peak $add)" "$cat_peak" "$(peak $copy_image)"
else
    echo "peak resident memory: not measured, /usr/bin/time (GNU's package time) is missing"
fi

# The figures mean nothing unless extract wrote every file, and add made
# the full volume again.
fresh
# shellcheck disable=SC2086
$extract
diff -r tree out >/dev/null || { echo "extract did not write the tree" >&2; exit 1; }
# shellcheck disable=SC2086
$add
cmp -s added.dsk full.dsk || { echo "add did not make the full volume" >&2; exit 1; }
