#!/bin/sh
# Builds the .deb, the tarball and the Windows zip twice from the same
# commit: in two clones at different paths, at different times, with
# different umasks, the second by another user. Passes only when every
# package is the same bytes both times, and no program holds the path of
# the tree it was built in. Needs root, to build as another user.
# usage: sh packaging/check-reproducible.sh   (from the top of a checkout)
set -eu
[ "$(id -u)" -eq 0 ] || { echo "check-reproducible.sh: run as root" >&2; exit 2; }
builder=skewdisk-builder
id "$builder" >/dev/null 2>&1 || useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "$builder"
scratch=$(mktemp -d /tmp/skewdisk-reproducible-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
first=$scratch/a
second=$scratch/somewhere/much/deeper/b
# Clones of the commit; outside a git checkout (an unpacked tarball of the
# sources), copies of the tree with their times, less any build.
copy_sources() {
    if git rev-parse --git-dir >/dev/null 2>&1; then
        git clone -q . "$1"
    else
        mkdir -p "$1"
        tar --exclude=./build -cf - . | tar -xf - -C "$1"
    fi
}
copy_sources "$first"
mkdir -p "$(dirname "$second")"
copy_sources "$second"
chown -R "$builder": "$scratch/somewhere"

build() { # DIR, then what runs the shell
    dir=$1
    shift
    "$@" sh -c "cd '$dir' && for preset in package deb windows; do
        cmake --workflow --preset \$preset >build-\$preset.log 2>&1 || { cat build-\$preset.log; exit 1; }
    done"
}
(umask 022 && build "$first" env)
sleep 2 # a later time, which no package may record
(umask 077 && build "$second" setpriv --reuid="$builder" --regid="$(id -g "$builder")" --init-groups env HOME="$scratch")

status=0
for package in package/packages/skewdisk-*-Linux.tar.gz deb/packages/skewdisk_*.deb windows/packages/skewdisk-*-win64.zip; do
    a=$(sha256sum "$first"/build/$package | cut -d' ' -f1)
    b=$(sha256sum "$second"/build/$package | cut -d' ' -f1)
    echo "$a  $(basename "$first"/build/$package) (first)"
    echo "$b  $(basename "$second"/build/$package) (second)"
    [ "$a" = "$b" ] || { echo "FAIL: $package differs between the two builds"; status=1; }
done
for program in package/skewdisk package/skewdisk-identify package/skewdisk-files deb/skewdisk deb/skewdisk-identify \
    deb/skewdisk-files windows/skewdisk.exe windows/skewdisk-identify.exe windows/skewdisk-files.exe; do
    if grep -q -F -e "$first" "$first/build/$program" || grep -q -F -e "$second" "$second/build/$program"; then
        echo "FAIL: $program holds the path of its build tree"
        status=1
    fi
done
[ $status -eq 0 ] && echo "reproducible: every package is the same bytes from both builds"
exit $status
