#!/usr/bin/env bash
# The bash completion of both programs offers what their command lines take,
# driven as bash drives it: COMP_WORDS and COMP_CWORD set, the function that
# `complete` names called, COMPREPLY read. Each case runs once on its own
# and once over bash-completion's library, whose _filedir then completes
# the file names, as in a user's shell.
# usage: check_bash.sh COMPLETIONS_DIR
set -u
completions=$(cd "$1" && pwd) || exit 1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The files that a file name may complete to, one of them dashed.
cd "$scratch" && mkdir sub && touch a.dsk b.woz ./-odd.dsk || exit 1
forms="2mg dsk nib po woz"
files="-odd.dsk a.dsk b.woz sub"
status=0

# expect REPLY WORD...: completing the last WORD ("" for an empty one)
# offers exactly the words of REPLY, in any order.
expect() {
    local -a COMP_WORDS COMPREPLY
    local COMP_CWORD COMP_LINE COMP_POINT function got wanted=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    function=$(complete -p "${COMP_WORDS[0]}" 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    if [ -z "$function" ]; then
        echo "FAIL ($pass): no completion function for ${COMP_WORDS[0]}"
        status=1
        return
    fi
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort -u | tr '\n' ' ')
    wanted=$(tr ' ' '\n' <<<"$wanted" | sed '/^$/d' | LC_ALL=C sort -u | tr '\n' ' ')
    if [ "$got" != "$wanted" ]; then
        echo "FAIL ($pass): completing [$(printf '%q ' "$@")] offered [$got], not [$wanted]"
        status=1
    fi
}

check_all() {
    # The form of --from and --to, given apart or after "=", which bash
    # splits into a word of its own unless COMP_WORDBREAKS lacks it.
    expect "$forms" skewdisk --from ''
    expect "$forms" skewdisk --to ''
    expect "$forms" skewdisk --force --to ''
    expect "$forms" skewdisk --from =
    expect "nib" skewdisk --to = n
    expect "po" skewdisk --from p
    expect "--from=2mg --from=dsk --from=nib --from=po --from=woz" skewdisk --from=
    expect "--to=woz" skewdisk --to=w
    # The options, before the arguments only.
    expect "--from --to --force --verbose -v --salvage --also --" skewdisk -
    expect "--from --force" skewdisk --f
    expect "--from --to --force --verbose -v --salvage --also --" skewdisk --from woz -
    expect "--salvage" skewdisk --from = woz --s
    expect "--from --to --force --verbose -v --salvage --also --" skewdisk -v --to woz --verbose -
    expect "-odd.dsk" skewdisk a.dsk -
    expect "-odd.dsk" skewdisk -- -
    # --also takes a file, given apart or after "=", and may come again.
    expect "$files" skewdisk --also ''
    expect "a.dsk" skewdisk --also = a
    expect "--also=a.dsk" skewdisk --also=a
    expect "-odd.dsk" skewdisk --also -
    expect "--also" skewdisk --also b.woz --al
    expect "$files" skewdisk --also b.woz --also=a.dsk ''
    expect "-a -o" skewdisk --also b.woz a.dsk out.rbf ''
    # Files for the source and the destination, then the direction.
    expect "$files" skewdisk ''
    expect "a.dsk" skewdisk a
    expect "$files" skewdisk a.dsk ''
    expect "b.woz" skewdisk --to woz a.dsk b
    expect "-a -o" skewdisk a.dsk out.rbf ''
    expect "-a -o" skewdisk a.dsk out.rbf -
    expect "-o" skewdisk a.dsk out.rbf -o
    expect "-a -o" skewdisk --from woz b.woz out.rbf ''
    expect "-a -o" skewdisk --from = woz b.woz out.rbf ''
    expect "-a -o" skewdisk --to=nib --force a.rbf out.nib ''
    expect "-a -o" skewdisk -- -odd.dsk out.rbf ''
    expect "" skewdisk a.dsk out.rbf -o ''
    # skewdisk-identify: its options among the images until "--", and files.
    expect "--check --map --json -r --recursive --files-from -0 --null --also --help -h --version --" skewdisk-identify -
    expect "--check" skewdisk-identify --c
    expect "--check --map --json --recursive --files-from --null --also --help --version --" skewdisk-identify a.dsk --
    expect "$files" skewdisk-identify --check --also ''
    expect "-odd.dsk" skewdisk-identify --also -
    expect "--also=a.dsk" skewdisk-identify --also=a
    expect "$files" skewdisk-identify ''
    expect "b.woz" skewdisk-identify --check a.dsk b
    expect "-odd.dsk" skewdisk-identify -- -
    # skewdisk-files: the command, the image, then what the command takes;
    # the options anywhere until "--", those of the command once it is named.
    expect "list extract add mkdir delete" skewdisk-files ''
    expect "list" skewdisk-files -r l
    expect "$files" skewdisk-files list ''
    expect "" skewdisk-files list a.dsk ''
    expect "$files" skewdisk-files add a.dsk ''
    expect "b.woz" skewdisk-files add --text a.dsk x b
    expect "$forms" skewdisk-files --from ''
    expect "$forms" skewdisk-files add a.dsk x --output new --as ''
    expect "apple rbf" skewdisk-files list --order ''
    expect "apple rbf" skewdisk-files list --order = ''
    expect "--as=woz" skewdisk-files add a.dsk x --as=w
    expect "sub" skewdisk-files extract a.dsk -C ''
    expect "" skewdisk-files add a.dsk --into ''
    expect "-r --recursive --json --from --order --help -h --version --" skewdisk-files list a.dsk -
    expect "--output --order" skewdisk-files mkdir --o
    expect "--overwrite --order" skewdisk-files extract -r --o
    expect "-r --recursive --json -C --directory --overwrite --salvage --text --into --attributes --output --as
        --from --order --help -h --version --" skewdisk-files -
    expect "-odd.dsk" skewdisk-files add a.dsk -- -
}

pass="on its own"
# shellcheck source=/dev/null
. "$completions/skewdisk.bash" && . "$completions/skewdisk-identify.bash" && . "$completions/skewdisk-files.bash" ||
    exit 1
check_all

library=/usr/share/bash-completion/bash_completion
if [ -f "$library" ]; then
    pass="with bash-completion"
    # shellcheck source=/dev/null
    . "$library"
    declare -F _filedir >/dev/null || { echo "FAIL: $library defines no _filedir"; exit 1; }
    # shellcheck source=/dev/null
    . "$completions/skewdisk.bash" && . "$completions/skewdisk-identify.bash" &&
        . "$completions/skewdisk-files.bash" || exit 1
    check_all
else
    echo "$library is not installed (package bash-completion): checked without it only"
fi
exit $status
