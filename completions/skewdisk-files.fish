# fish completion for skewdisk-files. Installed as
# vendor_completions.d/skewdisk-files.fish, which fish loads the first time
# it completes skewdisk-files.
#
# skewdisk-files [OPTION]... COMMAND IMAGE [ARGUMENT]...: the options may
# stand anywhere until "--"; the first word that is none is the command.

set -l forms dsk po 2mg nib woz

# Where the word being completed stands: the command named so far (or
# "none"), "closed" once "--" is given, and how many arguments come before
# it, the command's word among them.
function __skewdisk_files_place
    set -l words (commandline -opc)
    set -e words[1]
    set -l arguments 0
    set -l open 1
    set -l value 0
    set -l command none
    for word in $words
        if test $value = 1
            set value 0
            continue
        end
        if test $open = 1
            switch $word
                case --
                    set open 0
                    continue
                case -C --directory --into --attributes --output --as --from --order
                    set value 1
                    continue
                case -
                    # A lone dash is an argument, standard input or output.
                case '-*'
                    continue
            end
        end
        if test $arguments = 0
            set command $word
        end
        set arguments (math $arguments + 1)
    end
    test $open = 1; and echo open; or echo closed
    echo $command $arguments
end

# True while an option may stand here, and goes with the command, if one is named.
function __skewdisk_files_option
    set -l place (__skewdisk_files_place)
    test $place[1] = open; or return 1
    set -l command (string split ' ' $place[2])[1]
    test $command = none; or contains -- $command $argv
end

function __skewdisk_files_argument
    set -l place (__skewdisk_files_place)
    set -l at (string split ' ' $place[2])
    contains -- $at[2] $argv; or begin
        test $at[1] = add; and test $at[2] -gt 1; and contains -- files $argv
    end
end

complete -c skewdisk-files -f
complete -c skewdisk-files -n '__skewdisk_files_argument 0' -a list -d 'List the entries of a directory'
complete -c skewdisk-files -n '__skewdisk_files_argument 0' -a extract -d 'Write files under a directory of the host'
complete -c skewdisk-files -n '__skewdisk_files_argument 0' -a add -d 'Copy files of the host onto the volume'
complete -c skewdisk-files -n '__skewdisk_files_argument 0' -a mkdir -d 'Make a directory'
complete -c skewdisk-files -n '__skewdisk_files_argument 0' -a delete -d 'Delete a file or a directory'
complete -c skewdisk-files -n '__skewdisk_files_argument 1 files' -F
complete -c skewdisk-files -n '__skewdisk_files_option list extract delete' -s r -l recursive -d 'Whole directories'
complete -c skewdisk-files -n '__skewdisk_files_option list' -l json -d 'One JSON object a line for each entry'
complete -c skewdisk-files -n '__skewdisk_files_option extract' -s C -l directory -x -a '(__fish_complete_directories)' \
    -d 'Extract under this directory'
complete -c skewdisk-files -n '__skewdisk_files_option extract' -l overwrite -d 'Replace a file that is there'
complete -c skewdisk-files -n '__skewdisk_files_option extract' -l salvage \
    -d 'Write a file hit by a lost sector, each lost sector marked'
complete -c skewdisk-files -n '__skewdisk_files_option extract add' -l text -d 'Carriage returns as the line ends of the host'
complete -c skewdisk-files -n '__skewdisk_files_option add' -l into -x -d 'Add into this directory of the volume'
complete -c skewdisk-files -n '__skewdisk_files_option add' -l attributes -x -d "The new files' attributes"
complete -c skewdisk-files -n '__skewdisk_files_option add mkdir delete' -l output -r -F \
    -d 'Write the changed volume to a new file'
complete -c skewdisk-files -n '__skewdisk_files_option add mkdir delete' -l as -x -a "$forms" -d 'The form of the new file'
complete -c skewdisk-files -n '__skewdisk_files_option list extract add mkdir delete' -l from -x -a "$forms" \
    -d 'The image is in this form'
complete -c skewdisk-files -n '__skewdisk_files_option list extract add mkdir delete' -l order -x -a 'apple rbf' \
    -d 'The order the volume lies in'
complete -c skewdisk-files -n '__skewdisk_files_option list extract add mkdir delete' -s h -l help -d 'Show the usage'
complete -c skewdisk-files -n '__skewdisk_files_option list extract add mkdir delete' -l version -d 'Show the version'
complete -c skewdisk-files -n '__skewdisk_files_option list extract add mkdir delete; and string match -q -- "-*" (commandline -ct)' \
    -a -- -d 'End the options'
