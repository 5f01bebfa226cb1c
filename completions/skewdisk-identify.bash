# bash completion for skewdisk-identify                    -*- shell-script -*-
# Installed as bash-completion/completions/skewdisk-identify, where
# bash-completion's loader looks for it by the command's name.
#
# skewdisk-identify [OPTION]... IMAGE...: the options may stand among the
# images, until "--"; --files-from takes a file of names.

_skewdisk_identify()
{
    local options='--check --map --json -r --recursive --files-from -0 --null --also --help -h --version --'
    local cur=${COMP_WORDS[COMP_CWORD]}
    local i
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && break
    done
    if ((i == COMP_CWORD)) && [[ $cur == --also=* ]]; then
        # The capture of "--also=FILE", where "=" is not a word break.
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -P --also= -f -- "${cur#--also=}")
        return
    fi
    # After "--also", "--also =" and "--files-from" comes a file, as after any
    # other word.
    if ((i == COMP_CWORD)) && [[ $cur == -* && ${COMP_WORDS[COMP_CWORD - 1]} != --also &&
        ${COMP_WORDS[COMP_CWORD - 1]} != --files-from ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    [[ $cur == = ]] && cur=
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -F _skewdisk_identify skewdisk-identify
