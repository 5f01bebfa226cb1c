#!/bin/sh
# Fails, naming the line, when a file under src/ includes a header from a
# layer it may not know: each layer knows only those below it, as
# ARCHITECTURE.md draws them, and a unit's inner header (one that says it
# is included only by its own unit's files) is included only from its own
# folder. Asserts the plan of the tree; builds nothing.
# usage: check-layers.sh [SOURCE_DIR]
set -eu
cd "${1:-$(dirname "$0")/..}/src"

# The layers each layer may include, besides its own.
below() {
    case $1 in
    image_conversion) echo "" ;;
    gcr) echo "image_conversion" ;;
    forms) echo "gcr image_conversion" ;;
    rbf) echo "image_conversion" ;;
    platform) echo "" ;;
    output) echo "" ;;
    finding) echo "forms rbf gcr image_conversion" ;;
    identify) echo "finding forms rbf gcr image_conversion platform output" ;;
    skewdisk) echo "identify finding forms rbf gcr image_conversion platform" ;;
    files) echo "identify finding forms rbf gcr image_conversion platform output" ;;
    *) echo "UNKNOWN" ;;
    esac
}

# Headers for their own folder's files alone.
inner_headers="gcr/track_fields.h forms/woz/woz_chunks.h rbf/volume_walk.h rbf/volume_space.h"

faults=0
for file in $(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort); do
    layer=${file%%/*}
    allowed=$(below "$layer")
    if [ "$allowed" = UNKNOWN ]; then
        echo "src/$file: in no layer: every source file belongs in a layer's folder (ARCHITECTURE.md)"
        faults=$((faults + 1))
        continue
    fi
    folder=${file%/*}
    for included in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
        to=${included%%/*}
        case " $layer $allowed " in
        *" $to "*) ;;
        *)
            echo "src/$file includes $included: $layer may include only ${allowed:-nothing} besides itself"
            faults=$((faults + 1))
            ;;
        esac
        for inner in $inner_headers; do
            if [ "$included" = "$inner" ] && [ "$folder" != "${inner%/*}" ]; then
                echo "src/$file includes $included, which only ${inner%/*}/ may include"
                faults=$((faults + 1))
            fi
        done
    done
done
[ "$faults" -eq 0 ] || { echo "$faults include(s) against the layers"; exit 1; }
echo "layers: every include runs down"
