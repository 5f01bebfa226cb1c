#!/bin/sh
# Runs a check of a shell's completion where that shell is installed, and
# skips it elsewhere; with a home of its own, where an interactive shell may
# write its history and settings, never in the user's.
# usage: run_in.sh SHELL COMMAND...
set -u
shell=$1
shift
if ! command -v "$shell" >/dev/null 2>&1; then
    echo "$shell is not installed (Debian package $shell, in scripts/install-packages.sh test): skipped"
    exit 77
fi
home=$(mktemp -d)
status=0
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_DATA_DIRS -u ZDOTDIR -u BASH_COMPLETION_USER_DIR \
    HOME="$home" "$@" || status=$?
rm -rf "$home"
exit $status
