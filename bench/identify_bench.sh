#!/bin/sh
# skewdisk-identify --json --check -r over a folder of mixed images, as a
# script runs it over a collection, beside file(1) over the same files:
# the median wall time of each over runs taken in turns (hyperfine), in
# files a second, on the disk cache, and skewdisk-identify's peak resident
# memory. The folder: OS-9 volumes in every form and order, damaged ones,
# the same inside .zip and .gz files, and files that are no OS-9 disk
# (random bytes, zeros, text).
# Prints the figures; asserts nothing.
# usage: identify_bench.sh SKEWDISK_IDENTIFY SKEWDISK [FILES] [RUNS]
set -eu
identify=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
skewdisk=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
files=${3:-2000}
runs=${4:-10}
top=$(cd "$(dirname "$0")/.." && pwd)
examples=$top/examples
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# One of each kind, then the folder filled with copies of them, in turn,
# each kind as often as in a collection: in every hundred files, 8 OS-9
# volumes (each form, an image converted once too often, a damaged one),
# 3 archives of volumes, and 89 files that are no OS-9 disk (other disks'
# images, among them a capture of one, random bytes, zeros, text).
mkdir kinds disks
cp "$examples/os9-example.dsk" kinds/apple.dsk
cp "$examples/os9-example.woz" kinds/bits.woz
"$skewdisk" kinds/apple.dsk kinds/rbf.rbf -o
for form in nib 2mg woz; do
    "$skewdisk" --to "$form" kinds/rbf.rbf "kinds/apple.$form" -a
done
cp kinds/apple.dsk kinds/twice.dsk
"$skewdisk" --force kinds/apple.dsk kinds/twice.dsk -a 2>/dev/null || true
# A volume whose allocation map lost a used sector's bit.
cp kinds/rbf.rbf kinds/damaged.rbf
printf '\000' | dd of=kinds/damaged.rbf bs=1 seek=258 conv=notrunc 2>/dev/null
gzip -c kinds/apple.dsk >kinds/apple.dsk.gz
tar -C kinds -czf kinds/disks.tar.gz apple.nib rbf.rbf
archives="apple.dsk.gz disks.tar.gz"
if command -v zip >/dev/null 2>&1; then
    (cd kinds && zip -q disks.zip apple.woz rbf.rbf)
    archives="$archives disks.zip"
fi
cp "$examples/labelled.dsk" kinds/other.dsk
"$skewdisk" --force --to woz kinds/other.dsk kinds/other.woz -a 2>/dev/null
head -c 143360 /dev/urandom >kinds/random.dsk
head -c 143360 /dev/zero >kinds/zeros.dsk
head -c 232960 /dev/urandom >kinds/noise.nib
head -c 5000 /dev/urandom >kinds/small.bin
cp "$top/README.md" kinds/notes.txt
# Kinds and how many of each in a hundred.
mix="apple.dsk:1 bits.woz:1 rbf.rbf:1 apple.nib:1 apple.2mg:1 apple.woz:1 twice.dsk:1 damaged.rbf:1
other.dsk:25 other.woz:5 random.dsk:25 zeros.dsk:10 noise.nib:5 small.bin:9 notes.txt:10"
for archive in $archives; do mix="$mix $archive:1"; done
i=0
while [ "$i" -lt "$files" ]; do
    for entry in $mix; do
        kind=${entry%:*}
        each=${entry#*:}
        while [ "$each" -gt 0 ] && [ "$i" -lt "$files" ]; do
            cp "kinds/$kind" "disks/$i-$kind"
            i=$((i + 1))
            each=$((each - 1))
        done
    done
done
volumes=$("$identify" -r disks 2>/dev/null | grep -c 'OS-9 volume' || true)
echo "a folder of $files files, $volumes of them OS-9 volumes or members of archives that hold one"

identify_run="$identify --json --check -r disks"
file_run="file disks/*"
$identify_run >/dev/null || true
if /usr/bin/time -f %M true >/dev/null 2>&1; then
    # shellcheck disable=SC2086 # the command is split into words on purpose
    peak=$(/usr/bin/time -f %M $identify_run 2>&1 >/dev/null | tail -n 1)
    echo "skewdisk-identify's peak resident memory: $peak KB"
else
    echo "peak resident memory: not measured, /usr/bin/time (GNU's package time) is missing"
fi
if ! command -v hyperfine >/dev/null 2>&1 || ! command -v file >/dev/null 2>&1; then
    echo "wall time: not measured, hyperfine or file is missing"
    exit 0
fi
hyperfine --style none --warmup 2 --runs "$runs" -i --export-json times.json "$identify_run" "$file_run" >/dev/null 2>&1
awk -v files="$files" '
    /"median"/ { gsub(/[^0-9.e-]/, "", $2); median[n++] = $2 }
    END {
        printf "%-34s %12s %14s\n", "", "median (s)", "files a second"
        printf "%-34s %12.4f %14.0f\n", "skewdisk-identify --json --check -r", median[0], files / median[0]
        printf "%-34s %12.4f %14.0f\n", "file", median[1], files / median[1]
        printf "skewdisk-identify is %.1f times as fast as file (target: 3, and 10,000 files a second)\n",
            median[1] / median[0]
    }' times.json
