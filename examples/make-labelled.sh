#!/bin/sh
# Writes labelled.dsk to standard output: an Apple-order image in which each
# 256-byte sector holds its own place, as eight 32-byte lines of text
#   "Apple order: track TT sector SS\n"
# so that after a conversion `head -c 32` or `xxd` shows where each sector went.
set -eu
track=0
while [ "$track" -lt 35 ]; do
    sector=0
    while [ "$sector" -lt 16 ]; do
        line=$(printf 'Apple order: track %02d sector %02d' "$track" "$sector")
        printf '%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n' \
            "$line" "$line" "$line" "$line" "$line" "$line" "$line" "$line"
        sector=$((sector + 1))
    done
    track=$((track + 1))
done
