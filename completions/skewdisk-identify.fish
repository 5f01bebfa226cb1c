# fish completion for skewdisk-identify. Installed as
# vendor_completions.d/skewdisk-identify.fish, which fish loads the first
# time it completes skewdisk-identify.
#
# skewdisk-identify [OPTION]... IMAGE...: the options may stand among the
# images, until "--"; every other word is an image.

function __skewdisk_identify_options_open
    not contains -- -- (commandline -opc)
end

complete -c skewdisk-identify -n __skewdisk_identify_options_open -l check \
    -d 'Also check each volume against its allocation map'
complete -c skewdisk-identify -n __skewdisk_identify_options_open -l map
complete -c skewdisk-identify -n __skewdisk_identify_options_open -l json -d 'A JSON object a line for each file'
complete -c skewdisk-identify -n __skewdisk_identify_options_open -s r -l recursive -d 'Read the files in folders'
complete -c skewdisk-identify -n __skewdisk_identify_options_open -l files-from -r -F -d 'Read names from a list'
complete -c skewdisk-identify -n __skewdisk_identify_options_open -s 0 -l null -d 'The names in the list end with a NUL'
complete -c skewdisk-identify -n __skewdisk_identify_options_open -l also -r -F \
    -d 'Another capture of the same disk, in any form'
complete -c skewdisk-identify -n __skewdisk_identify_options_open -s h -l help -d 'Show the usage'
complete -c skewdisk-identify -n __skewdisk_identify_options_open -l version -d 'Show the version'
complete -c skewdisk-identify -n '__skewdisk_identify_options_open; and string match -q -- "-*" (commandline -ct)' \
    -a -- -d 'End the options'
