#!/bin/sh
# The destination as the kernel resolves it, for other users and on other
# mounts: protected symbolic links, nosymfollow, a redirected /dev/stdout
# in a directory its user may not write, a block device that fails to
# flush, access lists and extended attributes, and a write-only drop box.
# Needs root to make users, mounts and loop devices; exits 77 (skipped)
# without it.
# usage: check_kernel_rules.sh SKEWDISK
set -u
tool=${SKEWDISK_TEST_EXE:-$1} # another build may stand in for the one given
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: runs as user $(id -u), not root, who alone may make users, mounts and loop devices"
    exit 77
fi
for needed in setpriv useradd; do
    if ! command -v "$needed" >/dev/null; then
        echo "skipped: $needed is not installed"
        exit 77
    fi
done

OPEN_MESSAGE="ERROR! Unable to Open Destination File."
failures=0
scratch=$(mktemp -d /tmp/skewdisk-kernel-XXXXXX)
chmod 755 "$scratch"
old_protected=$(cat /proc/sys/fs/protected_symlinks 2>/dev/null || echo "")
made_users=""
cleanup() {
    [ -n "$old_protected" ] && echo "$old_protected" >/proc/sys/fs/protected_symlinks 2>/dev/null
    rm -rf "$scratch"
    # Only the users made here go, each with the group made for it.
    for user in $made_users; do
        userdel "$user" 2>/dev/null
        getent group "$user" >/dev/null && groupdel "$user" 2>/dev/null
    done
}
trap cleanup EXIT

pass() { echo "ok      $1"; }
fail() { echo "FAILED  $1"; failures=$((failures + 1)); }
skip() { echo "skipped $1: $2"; }
check() { # name, then a command that must succeed
    name=$1
    shift
    if "$@"; then pass "$name"; else fail "$name"; fi
}

for user in skewdisk-tester skewdisk-alice; do
    if ! id "$user" >/dev/null 2>&1; then
        useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "$user" || exit 1
        made_users="$made_users $user"
    fi
done
as() { # user, command...
    user=$1
    shift
    setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups "$@"
}
mode_of() { stat -c %a "$1"; }

# A copy that every user may run, wherever the build lies.
cp "$tool" "$scratch/skewdisk"
chmod 755 "$scratch/skewdisk"
tool=$scratch/skewdisk

head -c 143360 /dev/urandom >"$scratch/a.dsk"
chmod 644 "$scratch/a.dsk"
"$tool" "$scratch/a.dsk" "$scratch/expected.rbf" -o || fail "reference conversion"

# 1. Another user's link in a sticky directory is not followed when the
#    kernel says so, by an ordinary user or by root; nor is a dangling one,
#    whose file is not made.
if [ -n "$old_protected" ] && echo 1 >/proc/sys/fs/protected_symlinks 2>/dev/null; then
    mkdir -m 1777 "$scratch/sticky"
    echo "tester's only copy" >"$scratch/only-copy.dsk"
    chown skewdisk-tester: "$scratch/only-copy.dsk"
    chmod 444 "$scratch/only-copy.dsk"
    echo "root's secret" >"$scratch/secret.dsk"
    chmod 600 "$scratch/secret.dsk"
    as skewdisk-alice ln -s "$scratch/only-copy.dsk" "$scratch/sticky/out.rbf"
    as skewdisk-alice ln -s "$scratch/secret.dsk" "$scratch/sticky/secret.rbf"
    for who in skewdisk-tester root; do
        link=$([ "$who" = root ] && echo secret.rbf || echo out.rbf)
        target=$([ "$who" = root ] && echo secret.dsk || echo only-copy.dsk)
        mode=$(mode_of "$scratch/$target")
        cp "$scratch/$target" "$scratch/before"
        output=$(as "$who" "$tool" "$scratch/a.dsk" "$scratch/sticky/$link" -o)
        status=$?
        check "protected link refused for $who" [ "$status" -eq 1 ]
        check "protected link message for $who" [ "$output" = "
$OPEN_MESSAGE" ]
        check "protected link target kept for $who" cmp -s "$scratch/before" "$scratch/$target"
        check "protected link target mode kept for $who" [ "$(mode_of "$scratch/$target")" = "$mode" ]
    done
    mkdir -m 777 "$scratch/anyone"
    as skewdisk-alice ln -s "$scratch/anyone/new.rbf" "$scratch/sticky/dangling.rbf"
    for who in skewdisk-tester root; do
        output=$(as "$who" "$tool" "$scratch/a.dsk" "$scratch/sticky/dangling.rbf" -o)
        status=$?
        check "protected dangling link refused for $who" [ "$status" -eq 1 ]
        check "protected dangling link message for $who" [ "$output" = "
$OPEN_MESSAGE" ]
        check "protected dangling link made nothing for $who" [ -z "$(ls -A "$scratch/anyone")" ]
    done
    echo "$old_protected" >/proc/sys/fs/protected_symlinks
else
    skip "protected links" "fs.protected_symlinks cannot be set here"
fi

# 2. A mount that follows no symbolic links.
mkdir "$scratch/mnt"
if unshare -m sh -c "mount -t tmpfs -o nosymfollow none '$scratch/mnt'" 2>/dev/null; then
    status=$(unshare -m sh -c "
        mount -t tmpfs -o nosymfollow none '$scratch/mnt' &&
        echo old >'$scratch/mnt/target' && ln -s target '$scratch/mnt/link' && ln -s new '$scratch/mnt/dangling' &&
        { '$tool' '$scratch/a.dsk' '$scratch/mnt/link' -o >/dev/null; echo \$? >'$scratch/mnt/status'; } &&
        { '$tool' '$scratch/a.dsk' '$scratch/mnt/dangling' -o >/dev/null; echo \$? >>'$scratch/mnt/status'; } &&
        [ \"\$(cat '$scratch/mnt/target')\" = old ] && [ -L '$scratch/mnt/link' ] && [ ! -e '$scratch/mnt/new' ] &&
        cat '$scratch/mnt/status'")
    check "nosymfollow links refused, target kept, nothing made" [ "$status" = "1
1" ]
else
    skip "nosymfollow" "no tmpfs with nosymfollow can be mounted here"
fi

# 3. /dev/stdout redirected into a file in a directory its user may not
#    write: the open file itself is written.
mkdir "$scratch/locked"
touch "$scratch/locked/out.img"
chown skewdisk-tester: "$scratch/locked/out.img"
as skewdisk-tester sh -c "'$tool' '$scratch/a.dsk' /dev/stdout -o > '$scratch/locked/out.img'"
check "stdout into a locked directory succeeds" [ $? -eq 0 ]
check "stdout into a locked directory holds the image" cmp -s "$scratch/expected.rbf" "$scratch/locked/out.img"
check "stdout into a locked directory leaves no other file" [ "$(ls -A "$scratch/locked")" = out.img ]

# 4. A block device is flushed, and a failed flush is a failed write.
if command -v losetup >/dev/null && [ -e /dev/loop-control ]; then
    outcome=$(unshare -m sh -c "
        mkdir -p '$scratch/dev' && mount -t tmpfs -o size=1m none '$scratch/dev' || exit 9
        truncate -s 4m '$scratch/dev/backing'
        loop=\$(losetup -f --show '$scratch/dev/backing') || exit 9
        '$tool' '$scratch/a.dsk' \"\$loop\" -o >/dev/null; roomy=\$?
        cmp -s -n 143360 \"\$loop\" '$scratch/expected.rbf'; same=\$?
        truncate -s 0 '$scratch/dev/backing' && truncate -s 4m '$scratch/dev/backing'
        dd if=/dev/zero of='$scratch/dev/fill' bs=64k 2>/dev/null
        '$tool' '$scratch/a.dsk' \"\$loop\" -a >/dev/null; full=\$?
        losetup -d \"\$loop\"
        echo \$roomy \$same \$full")
    if [ -n "$outcome" ]; then
        check "block device written and flushed" [ "${outcome% *}" = "0 0" ]
        check "block device that cannot flush fails" [ "${outcome##* }" = 1 ]
    else
        skip "block device" "no loop device could be set up"
    fi
else
    skip "block device" "no loop devices here"
fi

# 5. Access lists and extended attributes stay with the file.
if command -v setfacl >/dev/null && command -v setfattr >/dev/null &&
    touch "$scratch/acl.rbf" && setfacl -m u:skewdisk-tester:rw "$scratch/acl.rbf" 2>/dev/null &&
    setfattr -n user.origin -v emulator "$scratch/acl.rbf" 2>/dev/null; then
    chmod 640 "$scratch/acl.rbf"
    setfacl -m u:skewdisk-tester:rw "$scratch/acl.rbf"
    getfacl -cp "$scratch/acl.rbf" >"$scratch/acl.before" 2>/dev/null
    "$tool" "$scratch/a.dsk" "$scratch/acl.rbf" -o
    getfacl -cp "$scratch/acl.rbf" >"$scratch/acl.after" 2>/dev/null
    check "access list kept" cmp -s "$scratch/acl.before" "$scratch/acl.after"
    check "extended attribute kept" [ "$(getfattr --only-values -n user.origin "$scratch/acl.rbf" 2>/dev/null)" = emulator ]
    check "access list still lets its user write" as skewdisk-tester test -w "$scratch/acl.rbf"
    check "access list file converted" cmp -s "$scratch/expected.rbf" "$scratch/acl.rbf"
else
    skip "access lists" "setfacl and setfattr (packages acl, attr), or their support here, are missing"
fi

# 6. A read-only file over 2 GiB is as read-only as any other.
truncate -s 3g "$scratch/big.rbf"
chown skewdisk-tester: "$scratch/big.rbf"
chmod 444 "$scratch/big.rbf"
as skewdisk-tester "$tool" "$scratch/a.dsk" "$scratch/big.rbf" -o >/dev/null
check "read-only file over 2 GiB refused" [ $? -eq 1 ]
check "read-only file over 2 GiB kept" [ "$(stat -c %s.%a "$scratch/big.rbf")" = 3221225472.444 ]

# 7. A drop box that its users may write but not read.
mkdir -m 733 "$scratch/drop"
as skewdisk-tester "$tool" "$scratch/a.dsk" "$scratch/drop/new.rbf" -o
check "new file in a drop box" [ $? -eq 0 ]
as skewdisk-tester "$tool" "$scratch/a.dsk" "$scratch/drop/new.rbf" -o
check "replaced file in a drop box" [ $? -eq 0 ]
check "drop box file holds the image" cmp -s "$scratch/expected.rbf" "$scratch/drop/new.rbf"
check "drop box holds nothing else" [ "$(ls -A "$scratch/drop")" = new.rbf ]

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
