# The zsh completion of both programs offers what their command lines take,
# as zsh's own completion system runs it: an interactive zsh in a terminal
# of its own (zpty) has compinit find the functions by their #compdef lines
# in $fpath, is sent each line with a Tab, and logs every match that a
# completion function adds.
# usage: zsh -f check_zsh.zsh COMPLETIONS_DIR
zmodload zsh/zpty || { print "FAIL: zsh has no zpty module"; exit 1 }
completions=${1:A}
scratch=$(mktemp -d) || exit 1
trap 'zpty -d shell 2>/dev/null; rm -rf $scratch' EXIT
mkdir $scratch/files && cd $scratch/files && mkdir sub && touch a.dsk b.woz ./-odd.dsk || exit 1
log=$scratch/matches
forms=(2mg dsk nib po woz)
files=(-odd.dsk a.dsk b.woz sub)
integer failed=0

zpty shell zsh -f -i
zpty -w shell "PS1='> '; bindkey -e; fpath=(${(q)completions} \$fpath); autoload -Uz compinit; compinit -u -D"
# A compadd that logs what it adds: not the calls that only filter or
# collect (-O, -A, -D), and not the options they are given.
zpty -w shell "compadd() { if ((\${@[(I)-[OAD]*]})); then builtin compadd \"\$@\"; return; fi;
    local -a added; builtin compadd -O added \"\$@\"; print -rl -- \$added >>${(q)log}; builtin compadd \"\$@\"; }"
zpty -w shell 'print -r -- ${:-RE}ADY'
zpty -r shell reply '*READY*' || { print "FAIL: the interactive zsh did not start"; exit 1 }

# offered LINE: the matches that Tab at the end of LINE adds, one a line.
offered() {
    : >$log
    zpty -w -n shell "$1"$'\t'
    # Once the shell runs the next command, the completion is over.
    zpty -w shell $'\C-u''print -r -- ${:-DO}NE'
    zpty -r shell reply '*DONE*' || { print "FAIL: no answer to $1"; exit 1 }
    sed '/^$/d' $log | LC_ALL=C sort -u
}

# expect LINE MATCH...: Tab at the end of LINE offers exactly the MATCHes.
expect() {
    local line=$1 got wanted
    shift
    got=$(offered $line)
    wanted=$(print -rl -- $@ | LC_ALL=C sort -u)
    if [[ $got != $wanted ]]; then
        print -r -- "FAIL: [$line] offered [${(f)got}], not [$*]"
        failed=1
    fi
}

# includes LINE MATCH...: Tab at the end of LINE offers each MATCH.
includes() {
    local line=$1 got match
    shift
    got=(${(f)"$(offered $line)"})
    for match in $@; do
        if ((! ${got[(Ie)$match]})); then
            print -r -- "FAIL: [$line] offered [$got], not $match"
            failed=1
        fi
    done
}

expect 'skewdisk --from ' $forms
expect 'skewdisk --to ' $forms
expect 'skewdisk --from=' $forms
expect 'skewdisk --to=w' woz
expect 'skewdisk --force --from p' po
expect 'skewdisk -' --from --to --force --verbose -v --salvage --also --
expect 'skewdisk --from woz --f' --from --force
expect 'skewdisk -v --to=nib -' --from --to --force --verbose -v --salvage --also --
expect 'skewdisk --also ' $files
expect 'skewdisk --also=a' a.dsk
expect 'skewdisk --also b.woz a' a.dsk
expect 'skewdisk --also b.woz a.dsk out.rbf ' -a -o
expect 'skewdisk ' $files
expect 'skewdisk a.dsk ' $files
expect 'skewdisk --to woz a.dsk b' b.woz
expect 'skewdisk a.dsk -' -odd.dsk
expect 'skewdisk -- -' -odd.dsk
expect 'skewdisk a.dsk out.rbf ' -a -o
expect 'skewdisk --from woz b.woz out.rbf -' -a -o
expect 'skewdisk --from=woz b.woz out.rbf ' -a -o
expect 'skewdisk -- -odd.dsk out.rbf ' -a -o
expect 'skewdisk a.dsk out.rbf -o '
includes 'skewdisk-identify -' --check --map --json -r --recursive --files-from -0 --null --also --help -h --version
includes 'skewdisk-identify --check --also=' $files
includes 'skewdisk-identify a.dsk --c' --check
includes 'skewdisk-identify ' $files
includes 'skewdisk-identify --check a.dsk b' b.woz
expect 'skewdisk-files ' list extract add mkdir delete
expect 'skewdisk-files -r l' list
expect 'skewdisk-files list ' $files
expect 'skewdisk-files list a.dsk '
expect 'skewdisk-files add a.dsk x b' b.woz
expect 'skewdisk-files --from ' $forms
expect 'skewdisk-files add a.dsk x --output n --as=' $forms
expect 'skewdisk-files list --order ' apple rbf
expect 'skewdisk-files extract a.dsk -C ' sub
expect 'skewdisk-files list a.dsk -' -r --recursive --json --from --order --help -h --version --
expect 'skewdisk-files mkdir --o' --output --order
expect 'skewdisk-files add a.dsk -- -' -odd.dsk
exit $failed
