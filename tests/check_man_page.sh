#!/bin/sh
# The manual page renders without a single warning, names the project's
# version, and documents every section and message a user looks for.
# usage: check_man_page.sh PAGE VERSION
set -eu
page=$1
version=$2
status=0
fail() { echo "FAIL: $*"; status=1; }

for device in utf8 ascii; do
    warnings=$(groff -t -man -ww -T"$device" "$page" 2>&1 >/dev/null) || fail "groff -T$device exited with an error"
    [ -z "$warnings" ] || fail "groff -T$device: $warnings"
done
if command -v mandoc >/dev/null 2>&1; then
    warnings=$(mandoc -Tlint -Wwarning "$page" 2>&1) || fail "mandoc -Tlint: $warnings"
fi

grep -q "^\.TH SKEWDISK 1 [0-9-]* \"skewdisk $version\"" "$page" || fail "title line does not name version $version"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" DIAGNOSTICS EXAMPLES "SEE ALSO"; do
    grep -q "^\.SH $section\$" "$page" || fail "no $section section"
done
for message in "ERROR! Wrong Option." "ERROR! Unable to Open Source File." "ERROR! Unable to read Source File." \
    "ERROR! Unable to Open Destination File." "ERROR! Unable to Write Destination File Write."; do
    grep -qF ".B \"$message\"" "$page" || fail "message not documented: $message"
done
exit $status
