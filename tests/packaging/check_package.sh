#!/bin/sh
# The Debian package and the tarball hold the three programs, the manual pages,
# the shell completion, the licence and the news at the right paths, with the package's metadata
# filled in, and the tarball's entries belong to root.
# usage: check_package.sh CPACK CMAKE SOURCE_DIR BUILD_DIR VERSION
set -eu
cpack=$1
cmake=$2
source=$3
build=$4
version=$5
if ! command -v dpkg-deb >/dev/null 2>&1 || ! command -v dpkg-shlibdeps >/dev/null 2>&1; then
    echo "dpkg-deb and dpkg-shlibdeps (package dpkg-dev) are needed; skipped"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

(cd "$build" && "$cpack" -G DEB -B "$scratch" >/dev/null)
deb="$scratch/skewdisk_${version}-1_$(dpkg --print-architecture).deb"
tarball="$scratch/skewdisk-$version-Linux.tar.gz"
sh "$source/packaging/make-archive.sh" "$cmake" "$build" "$tarball" 0 >/dev/null

info=$(dpkg-deb --info "$deb")
for field in "Package: skewdisk" "Version: $version" "Section: utils" \
    "Description: convert OS-9 disk images between Apple ][ and RBF sector order"; do
    printf '%s\n' "$info" | grep -qF " $field" || fail "no '$field' in the package's control file"
done
printf '%s\n' "$info" | grep -q "^ Maintainer: .*@" || fail "no maintainer address"
printf '%s\n' "$info" | grep -q "^ .*byte-exact" || fail "no long description"

# Debian's zsh looks for a package's completion in vendor-completions; a
# local install's, such as the tarball's, is in site-functions.
zsh_deb=site-functions
if grep -q '^SKEWDISK_DEBIAN_PACKAGE:BOOL=ON$' "$build/CMakeCache.txt"; then
    zsh_deb=vendor-completions
fi
completions() { # ZSH_DIR: the completion files, for each program
    for program in skewdisk skewdisk-identify skewdisk-files; do
        echo "share/bash-completion/completions/$program share/zsh/$1/_$program"
        echo "share/fish/vendor_completions.d/$program.fish"
    done
}

contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/skewdisk ./usr/share/man/man1/skewdisk.1.gz \
    ./usr/bin/skewdisk-identify ./usr/share/man/man1/skewdisk-identify.1.gz \
    ./usr/bin/skewdisk-files ./usr/share/man/man1/skewdisk-files.1.gz \
    ./usr/share/doc/skewdisk/copyright ./usr/share/doc/skewdisk/changelog.gz \
    $(completions "$zsh_deb" | sed 's#\([^ ]*\)#./usr/\1#g'); do
    printf '%s\n' "$contents" | grep -q " $path\$" || fail "$path not in the .deb"
done
listing=$(tar -tzf "$tarball")
for path in bin/skewdisk share/man/man1/skewdisk.1.gz bin/skewdisk-identify share/man/man1/skewdisk-identify.1.gz \
    bin/skewdisk-files share/man/man1/skewdisk-files.1.gz share/doc/skewdisk/copyright share/doc/skewdisk/changelog.gz $(completions site-functions); do
    printf '%s\n' "$listing" | grep -q "^skewdisk-$version-Linux/$path\$" || fail "$path not in the tarball"
done
owners=$(tar -tvzf "$tarball" | awk '{ print $2 }' | sort -u)
[ "$owners" = root/root ] || fail "tarball entries belong to $owners, not root/root"

dpkg-deb -x "$deb" "$scratch/root"
for file in $(completions "$zsh_deb"); do
    mode=$(stat -c %a "$scratch/root/usr/$file")
    [ "$mode" = 644 ] || fail "/usr/$file has mode $mode in the .deb, not 644"
done
# The dependencies are computed: a dynamic executable needs the C library, a
# static one needs nothing.
if readelf -d "$scratch/root/usr/bin/skewdisk" | grep -q NEEDED; then
    printf '%s\n' "$info" | grep -q "^ Depends: .*libc6" || fail "dependencies not computed"
else
    printf '%s\n' "$info" | grep -q "^ Depends:" && fail "a static executable declared dependencies"
fi
"$scratch/root/usr/bin/skewdisk" | grep -qx "skewdisk $version - OS-9 disk image sector order converter" ||
    fail "packaged binary does not run"
exit $status
