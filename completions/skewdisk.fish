# fish completion for skewdisk. Installed as vendor_completions.d/skewdisk.fish,
# which fish loads the first time it completes skewdisk.
#
# skewdisk [OPTION]... SOURCE DEST -a|-o: the options stand before the three
# arguments, and "--" ends them.

set -l forms dsk po 2mg nib woz

# Where the word being completed stands: "options" while an option may
# still stand there, else how many of the three arguments come before it.
function __skewdisk_place
    set -l words (commandline -opc)
    set -e words[1]
    set -l arguments 0
    set -l open 1
    set -l value_next 0
    for word in $words
        if test $value_next = 1
            set value_next 0
            continue
        end
        if test $open = 1
            switch $word
                case --
                    set open 0
                    continue
                case --from --to --also
                    set value_next 1
                    continue
                case '--*' -v
                    continue
            end
            set open 0
        end
        set arguments (math $arguments + 1)
    end
    if test $open = 1
        echo options
    else
        echo $arguments
    end
end

function __skewdisk_at
    contains -- (__skewdisk_place) $argv
end

complete -c skewdisk -f
complete -c skewdisk -n '__skewdisk_at options' -l from -x -a "$forms" -d 'The source is FORM, on the Apple side'
complete -c skewdisk -n '__skewdisk_at options' -l to -x -a "$forms" -d 'Write the destination of -a as FORM'
complete -c skewdisk -n '__skewdisk_at options' -l force -d 'Convert as asked, whatever order, form or geometry the volume is found in'
complete -c skewdisk -n '__skewdisk_at options' -s v -l verbose -d 'Say on standard error why a file could not be used'
complete -c skewdisk -n '__skewdisk_at options' -l salvage
complete -c skewdisk -n '__skewdisk_at options' -l also -r -F -d 'Another capture of the same disk, in any form'
complete -c skewdisk -n '__skewdisk_at options; and string match -q -- "-*" (commandline -ct)' -a -- \
    -d 'End the options'
complete -c skewdisk -n '__skewdisk_at options 0 1' -F
complete -c skewdisk -n '__skewdisk_at 2' -a -a -d 'Convert an RBF image to Apple ][ "The Mill" order'
complete -c skewdisk -n '__skewdisk_at 2' -a -o -d 'Convert an Apple ][ "The Mill" image to RBF order'
