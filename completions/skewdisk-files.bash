# bash completion for skewdisk-files                       -*- shell-script -*-
# Installed as bash-completion/completions/skewdisk-files, where
# bash-completion's loader looks for it by the command's name.
#
# skewdisk-files [OPTION]... COMMAND IMAGE [ARGUMENT]...: the options may
# stand anywhere until "--"; the first word that is none is the command.

_skewdisk_files_words()
{
    case $1 in
    commands) echo 'list extract add mkdir delete' ;;
    list) echo '-r --recursive --json --from --order --help -h --version --' ;;
    extract) echo '-r --recursive -C --directory --overwrite --salvage --text --from --order --help -h --version --' ;;
    add) echo '--into --text --attributes --output --as --from --order --help -h --version --' ;;
    mkdir) echo '--output --as --from --order --help -h --version --' ;;
    delete) echo '-r --recursive --output --as --from --order --help -h --version --' ;;
    *) echo '-r --recursive --json -C --directory --overwrite --salvage --text --into --attributes --output --as' \
        '--from --order --help -h --version --' ;;
    esac
}

_skewdisk_files_files()
{
    if declare -F _filedir >/dev/null; then
        _filedir "$@"
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen "${1:--f}" -- "$cur")
    fi
}

_skewdisk_files()
{
    local forms='dsk po 2mg nib woz'
    local cur=${COMP_WORDS[COMP_CWORD]}
    local word i arguments=0 open=1 value='' command=''
    COMPREPLY=()

    # Bash splits "--from=woz" at the "=" (COMP_WORDBREAKS), into
    # "--from", "=" and "woz"; the value is taken as for "--from woz".
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $value ]]; then
            [[ $word == = ]] || value=
            continue
        fi
        if ((open)); then
            case $word in
            --) open=0; continue ;;
            -C | --directory | --into | --attributes | --output | --as | --from | --order) value=$word; continue ;;
            -?*) continue ;;
            esac
        fi
        ((arguments == 0)) && command=$word
        arguments=$((arguments + 1))
    done

    [[ -n $value && $cur == = ]] && cur=
    if [[ -z $value ]] && ((open)) && [[ $cur == --*=* ]]; then
        # "=" is not a word break here: the whole word is completed.
        value=${cur%%=*}
        case $value in
        --from | --as) mapfile -t COMPREPLY < <(compgen -P "$value=" -W "$forms" -- "${cur#*=}") ;;
        --order) mapfile -t COMPREPLY < <(compgen -P "$value=" -W 'apple rbf' -- "${cur#*=}") ;;
        esac
        return
    fi
    case $value in
    --from | --as) mapfile -t COMPREPLY < <(compgen -W "$forms" -- "$cur"); return ;;
    --order) mapfile -t COMPREPLY < <(compgen -W 'apple rbf' -- "$cur"); return ;;
    -C | --directory) _skewdisk_files_files -d; return ;;
    --output) _skewdisk_files_files; return ;;
    ?*) return ;;
    esac
    if ((open)) && [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_skewdisk_files_words "$command")" -- "$cur")
        return
    fi
    if ((arguments == 0)); then
        mapfile -t COMPREPLY < <(compgen -W "$(_skewdisk_files_words commands)" -- "$cur")
    elif ((arguments == 1)) || [[ $command == add ]]; then
        _skewdisk_files_files
    fi
}
complete -F _skewdisk_files skewdisk-files
