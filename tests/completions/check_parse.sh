#!/bin/sh
# Each completion file parses in its shell (SHELL -n), without running it.
# usage: check_parse.sh SHELL FILE...
set -u
shell=$1
shift
status=0
for file in "$@"; do
    [ -f "$file" ] || { echo "FAIL: no file $file"; status=1; continue; }
    "$shell" -n "$file" || { echo "FAIL: $shell cannot parse $file"; status=1; }
done
exit $status
