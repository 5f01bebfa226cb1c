#!/bin/sh
# Runs the end-to-end tests against the Windows build under Wine, with one
# persistent wineserver for the whole run: without it every start of a
# program pays for a new server, and the server, inheriting the test's
# output pipe, holds it open for seconds after the program has ended.
# usage: tests/platform/run_under_wine.sh   (after the test and windows builds)
set -eu
cd "$(dirname "$0")/../.."
WINEPREFIX=${WINEPREFIX:-$(pwd)/build/wine-prefix}
WINEDEBUG=-all
# Wine reads Linux file names in the locale's character set: the tests make
# names in UTF-8, which a bare login shell's POSIX locale cannot show.
LC_ALL=C.UTF-8
export WINEPREFIX WINEDEBUG LC_ALL
mkdir -p "$WINEPREFIX"

wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
# The first start sets the prefix up and says so on standard error, which
# the tests would take for the program's own output.
wineboot -i </dev/null >/dev/null 2>&1
ctest --preset windows
