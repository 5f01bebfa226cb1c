#!/bin/sh
# The page's tests: the conversions it offers and its programs' module,
# checked against the native programs, then the page itself in Debian's
# Chromium and Firefox, with the benchmark's figures and a picture of a
# damaged disk's map left in build/web-tests/. The npm packages that drive the browsers are installed
# there too, from web/tests/package-lock.json (npm ci), never in the tree;
# no browser is downloaded.
# usage: sh web/tests/run.sh [WEB_BUILD [NATIVE_BUILD]]
#   WEB_BUILD     the web preset's build, which holds page/ (build/web)
#   NATIVE_BUILD  a build with the tests, whose programs the page must match (build/test)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
web=$(cd "${1:-$top/build/web}" 2>/dev/null && pwd) ||
    { echo "run.sh: no ${1:-build/web}: cmake --workflow --preset web makes it" >&2; exit 1; }
native=$(cd "${2:-$top/build/test}" 2>/dev/null && pwd) ||
    { echo "run.sh: no ${2:-build/test}: cmake --workflow --preset test makes it" >&2; exit 1; }
[ -f "$web/page/index.html" ] || { echo "run.sh: $web/page holds no page: cmake --workflow --preset web makes it" >&2; exit 1; }
[ -x "$native/tests/make_flux_woz" ] ||
    { echo "run.sh: $native holds no tests' helpers: cmake --workflow --preset test makes them" >&2; exit 1; }
out=$top/build/web-tests
npm=$out/npm
mkdir -p "$npm"
# Installed again only when the lock changes.
if ! cmp -s "$top/web/tests/package-lock.json" "$npm/package-lock.json"; then
    cp "$top/web/tests/package.json" "$top/web/tests/package-lock.json" "$npm/"
    if ! (cd "$npm" && npm ci --no-audit --no-fund --loglevel=error); then
        rm -f "$npm/package-lock.json"
        echo "run.sh: npm ci failed: the tests in the browsers will be skipped, saying so" >&2
    fi
fi
export SKEWDISK_WEB_BUILD="$web" SKEWDISK_NATIVE="$native" SKEWDISK_WEB_TESTS="$out"
exec node --test "$top/web/tests/commands.test.mjs" "$top/web/tests/module.test.mjs" "$top/web/tests/browsers.test.mjs"
