#!/bin/sh
# cmake --install puts the binary, the manual page and the shell completion
# where the prefix and DESTDIR say, the installed binary works, and each
# installed shell finds its completion there by the command's name.
# usage: check_install.sh CMAKE BUILD_DIR EXAMPLE_IMAGE VERSION
set -eu
cmake=$1
build=$2
example=$3
version=$4
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

check_tree() { # ROOT: an installed tree
    for program in skewdisk skewdisk-identify skewdisk-files; do
        [ -x "$1/bin/$program" ] || fail "no executable $1/bin/$program"
        [ -f "$1/share/man/man1/$program.1.gz" ] || fail "no manual page for $program in $1/share/man/man1"
    done
    [ "$("$1/bin/skewdisk-identify" --version)" = "skewdisk-identify $version" ] ||
        fail "installed skewdisk-identify does not run"
    [ "$("$1/bin/skewdisk-files" --version)" = "skewdisk-files $version" ] || fail "installed skewdisk-files does not run"
    banner=$("$1/bin/skewdisk" | head -n 1) || true
    [ "$banner" = "skewdisk $version - OS-9 disk image sector order converter" ] ||
        fail "installed binary printed: $banner"
    "$1/bin/skewdisk" "$example" "$scratch/out.rbf" -o && "$1/bin/skewdisk" "$scratch/out.rbf" "$scratch/back.dsk" -a &&
        cmp "$example" "$scratch/back.dsk" || fail "installed binary does not convert"
    check_completion "$1"
}

check_completion() { # ROOT: an installed tree
    for program in skewdisk skewdisk-identify skewdisk-files; do
        for file in "bash-completion/completions/$program:$program.bash" "zsh/site-functions/_$program:_$program" \
            "fish/vendor_completions.d/$program.fish:$program.fish"; do
            cmp -s "$1/share/${file%%:*}" "$source/completions/${file#*:}" ||
                fail "$1/share/${file%%:*} is not completions/${file#*:}"
        done
    done
    # The shells' own loaders, each in a home of its own, as a user's shell
    # finds the files: bash-completion by XDG_DATA_DIRS, zsh's compinit by
    # $fpath, fish by $fish_complete_path once the command is in $PATH.
    library=/usr/share/bash-completion/bash_completion
    if [ -f "$library" ]; then
        found=$(HOME=$scratch XDG_DATA_DIRS="$1/share" bash -c '. "$1" && __load_completion skewdisk &&
            __load_completion skewdisk-identify && __load_completion skewdisk-files &&
            complete -p skewdisk skewdisk-identify skewdisk-files' sh "$library")
        [ "$found" = "complete -F _skewdisk skewdisk
complete -F _skewdisk_identify skewdisk-identify
complete -F _skewdisk_files skewdisk-files" ] || fail "bash-completion found in $1: $found"
    fi
    if command -v zsh >/dev/null 2>&1; then
        found=$(HOME=$scratch zsh -fc 'fpath=($1/share/zsh/site-functions $fpath) && autoload -Uz compinit && compinit -u -D &&
            print -r -- $_comps[skewdisk] $_comps[skewdisk-identify] $_comps[skewdisk-files]' zsh "$1")
        [ "$found" = "_skewdisk _skewdisk-identify _skewdisk-files" ] || fail "zsh's compinit found in $1: $found"
    fi
    if command -v fish >/dev/null 2>&1; then
        # fish 4 lists words that hold the typed part anywhere too, which
        # it shows only where none begins with it.
        found=$(HOME=$scratch PATH="$1/bin:$PATH" fish --no-config -c 'set fish_complete_path $argv[1]/share/fish/vendor_completions.d
            complete -C"skewdisk --to n"; complete -C"skewdisk-identify --c"; complete -C"skewdisk-files mk"' "$1" |
            cut -f 1 | grep -E '^(n|--c|mk)' | tr '\n' ' ')
        [ "$found" = "nib --check mkdir " ] || fail "fish found in $1: $found"
    fi
}

# The prefix the build was configured with, under DESTDIR.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
DESTDIR="$scratch/stage" "$cmake" --install "$build" >/dev/null
check_tree "$scratch/stage$prefix"

# A prefix given at install time, under DESTDIR.
DESTDIR="$scratch/other" "$cmake" --install "$build" --prefix /opt/skewdisk >/dev/null
check_tree "$scratch/other/opt/skewdisk"
[ ! -e "$scratch/other$prefix" ] || fail "installed under the configured prefix despite --prefix"
exit $status
