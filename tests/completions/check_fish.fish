# The fish completion of both programs offers what their command lines take,
# as fish itself completes them: the files are found by the commands' names
# in $fish_complete_path and loaded there (for a command that is in $PATH
# only, as fish does), and `complete -C` lists what a Tab at the end of each
# line would offer.
# usage: fish --no-config check_fish.fish COMPLETIONS_DIR PROGRAMS_DIR
set -g completions (realpath $argv[1])
set -gx PATH (realpath $argv[2]) $PATH
set -g scratch (mktemp -d); or exit 1
mkdir $scratch/sub; and cd $scratch; and touch a.dsk b.woz ./-odd.dsk; or exit 1
set -g fish_complete_path $completions $fish_complete_path
set -g failed 0
set -l forms 2mg dsk nib po woz
set -l files -odd.dsk a.dsk b.woz sub/

# expect LINE MATCH...: Tab at the end of LINE offers exactly the MATCHes.
function expect
    set -l line $argv[1]
    set -l got (complete -C"$line" | string replace -r '\t.*' '' | sort -u)
    set -l wanted (printf '%s\n' $argv[2..-1] | sort -u)
    if test "$got" != "$wanted"
        echo "FAIL: [$line] offered [$got], not [$wanted]"
        set -g failed 1
    end
end

expect 'skewdisk --from ' $forms
expect 'skewdisk --to ' $forms
expect 'skewdisk --from=' --from=$forms
expect 'skewdisk --to=w' --to=woz
expect 'skewdisk --force --from p' po
expect 'skewdisk -' --from --to --force --verbose -v --salvage --also -- -odd.dsk
expect 'skewdisk --from woz --f' --from --force
expect 'skewdisk -v --to=nib -' --from --to --force --verbose -v --salvage --also -- -odd.dsk
expect 'skewdisk --also ' $files
expect 'skewdisk --also=a' --also=a.dsk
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
expect 'skewdisk-identify -' --check --map --json -r --recursive --files-from -0 --null --also --help -h --version -- -odd.dsk
expect 'skewdisk-identify --check --also ' $files
expect 'skewdisk-identify a.dsk --c' --check
expect 'skewdisk-identify ' $files
expect 'skewdisk-identify --check a.dsk b' b.woz
expect 'skewdisk-identify -- -' -odd.dsk
expect 'skewdisk-files ' list extract add mkdir delete
expect 'skewdisk-files -r l' list
expect 'skewdisk-files list ' $files
expect 'skewdisk-files list a.dsk '
expect 'skewdisk-files add a.dsk x b' b.woz
expect 'skewdisk-files --from ' $forms
expect 'skewdisk-files add a.dsk x --output n --as ' $forms
expect 'skewdisk-files list --order ' apple rbf
expect 'skewdisk-files extract a.dsk -C ' sub/
expect 'skewdisk-files list a.dsk -' -r --recursive --json --from --order -h --help --version --
expect 'skewdisk-files mkdir --o' --output --order
cd /
rm -rf $scratch
exit $failed
