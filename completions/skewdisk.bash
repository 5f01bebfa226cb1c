# bash completion for skewdisk                             -*- shell-script -*-
# Installed as bash-completion/completions/skewdisk, where bash-completion's
# loader looks for it by the command's name.
#
# skewdisk [OPTION]... SOURCE DEST -a|-o: the options stand before the three
# arguments, and "--" ends them.

_skewdisk()
{
    local forms='dsk po 2mg nib woz'
    local options='--from --to --force --verbose -v --salvage --also --'
    local cur=${COMP_WORDS[COMP_CWORD]}
    local word i arguments=0 open=1 form_next=0 file_next=0
    COMPREPLY=()

    # Bash splits "--from=woz" at the "=" (COMP_WORDBREAKS), into
    # "--from", "=" and "woz"; the form is taken as for "--from woz", and
    # so is the file of "--also=b.woz".
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((form_next || file_next)); then
            [[ $word == = ]] || form_next=0 file_next=0
            continue
        fi
        if ((open)); then
            case $word in
            --) open=0; continue ;;
            --from | --to) form_next=1; continue ;;
            --also) file_next=1; continue ;;
            --* | -v) continue ;;
            esac
            open=0
        fi
        arguments=$((arguments + 1))
    done

    if ((file_next)) || { ((open)) && [[ $cur == --also=* ]]; }; then
        # A capture of the disk: any file, after "=" as after a blank.
        [[ $cur == = ]] && cur=
        local prefix=
        [[ $cur == --also=* ]] && prefix=--also= cur=${cur#--also=}
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -P "$prefix" -f -- "$cur")
        return
    fi
    if ((form_next)); then
        # Right after "--from=" the word being completed is the empty one
        # after the "=".
        [[ $cur == = ]] && cur=
        mapfile -t COMPREPLY < <(compgen -W "$forms" -- "$cur")
        return
    fi
    if ((open)) && [[ $cur == --from=* || $cur == --to=* ]]; then
        # "=" is not a word break here: the whole word is completed.
        mapfile -t COMPREPLY < <(compgen -P "${cur%%=*}=" -W "$forms" -- "${cur#*=}")
        return
    fi
    if ((open)) && [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    case $arguments in
    0 | 1)
        if declare -F _filedir >/dev/null; then
            _filedir
        else
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        fi
        ;;
    2) mapfile -t COMPREPLY < <(compgen -W '-a -o' -- "$cur") ;;
    esac
}
complete -F _skewdisk skewdisk
