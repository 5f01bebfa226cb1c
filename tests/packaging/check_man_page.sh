#!/bin/sh
# A manual page renders without a single warning, names the project's
# version, has the sections a user looks for, and holds each TEXT given.
# usage: check_man_page.sh PAGE VERSION [TEXT...]
set -eu
page=$1
version=$2
shift 2
status=0
fail() { echo "FAIL: $*"; status=1; }

# groff where it is (Linux), mandoc where that is (macOS, the BSDs); with
# neither the page cannot be rendered here, and the test is skipped.
if command -v groff >/dev/null 2>&1; then
    for device in utf8 ascii; do
        warnings=$(groff -t -man -ww -T"$device" "$page" 2>&1 >/dev/null) || fail "groff -T$device exited with an error"
        [ -z "$warnings" ] || fail "groff -T$device: $warnings"
    done
fi
if command -v mandoc >/dev/null 2>&1; then
    warnings=$(mandoc -Tlint -Wwarning "$page" 2>&1) || fail "mandoc -Tlint: $warnings"
elif ! command -v groff >/dev/null 2>&1; then
    echo "neither groff (package groff-base) nor mandoc is here; skipped"
    exit 77
fi

# The macros that alternate two fonts (.BI, .IB, .BR, .RB, .IR, .RI) join
# their arguments with no blank between: words meant to be read apart must
# stand in quotes, or the page reads "avolumewhoserootdirectory". Two
# words next to each other unquoted are taken for such a slip; a lone
# letter after a word is a suffix (.IR image s) and is let be.
run_together=$(awk '
/^\.(BI|IB|BR|RB|IR|RI)[ \t]/ {
    rest = substr($0, 4)
    after_word = 0
    for (;;) {
        sub(/^[ \t]+/, "", rest)
        if (rest == "") break
        if (substr(rest, 1, 1) == "\"") {
            # A quoted argument ends at a quote that is not doubled.
            i = 2
            while (i <= length(rest) && (substr(rest, i, 1) != "\"" || substr(rest, i + 1, 1) == "\"")) {
                i += substr(rest, i, 1) == "\"" ? 2 : 1
            }
            rest = substr(rest, i + 1)
            after_word = 0
            continue
        }
        match(rest, /^[^ \t]+/)
        argument = substr(rest, 1, RLENGTH)
        rest = substr(rest, RLENGTH + 1)
        if (after_word && argument ~ /^[A-Za-z][A-Za-z\047-]*[A-Za-z][.,;:!?]?$/) {
            print FNR ": " $0
            break
        }
        after_word = argument ~ /^[A-Za-z][A-Za-z\047-]*[.,;:!?]?$/
    }
}' "$page")
[ -z "$run_together" ] || fail "words run together by a font macro, unquoted: $run_together"

title=$(basename "$page" .1 | tr '[:lower:]' '[:upper:]')
grep -q "^\.TH $title 1 [0-9-]* \"skewdisk $version\"" "$page" || fail "title line does not name version $version"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -q "^\.SH $section\$" "$page" || fail "no $section section"
done
for text in "$@"; do
    grep -qF -- "$text" "$page" || fail "not documented: $text"
done
exit $status
