#include "platform/posix/destination.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace {

constexpr int MAX_LINKS = 40; // as Linux follows, and no kernel more

// A directory is opened only to name things in it: searching it is enough,
// so a drop box that may be written but not read still works.
#if defined(O_PATH)
constexpr int DIRECTORY_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int DIRECTORY_FLAGS = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Opens the directory part of text, from directory at when text is
// relative, and copies its last component into name.
int open_parent(int at, const char *text, char (&name)[NAME_MAX + 1])
{
    const char *slash = std::strrchr(text, '/');
    const char *last = slash == nullptr ? text : slash + 1;
    const std::size_t length = std::strlen(last);
    if (length == 0 || length > NAME_MAX) {
        return -1;
    }
    std::memcpy(name, last, length + 1);
    if (slash == nullptr) {
        return openat(at, ".", DIRECTORY_FLAGS);
    }
    char directory[PATH_MAX];
    const auto kept = static_cast<std::size_t>(slash - text) + 1; // "/" stays the root
    if (kept >= sizeof directory) {
        return -1;
    }
    std::memcpy(directory, text, kept);
    directory[kept] = '\0';
    return openat(at, directory, DIRECTORY_FLAGS);
}

// The links in /proc/PID/fd (behind /dev/stdout and /dev/fd/N) lead to an
// open file, not to a name: their text may be "pipe:[...]" or end in
// " (deleted)", and even a true path there names a file that someone else
// holds open and expects to keep. Elsewhere such names are device nodes,
// and the device check in find_destination tells them apart.
#if defined(__linux__)
bool is_magic_directory(int directory)
{
    struct statfs system = {};
    return fstatfs(directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}
#else
bool is_magic_directory(int /*directory*/)
{
    return false;
}
#endif

enum walk_result { walk_entry, walk_missing, walk_magic, walk_error };

// Follows the symbolic links the kernel followed, from found's directory
// and name to the entry of the file itself, or to the name a dangling link
// leads to. Only "not a link" and "no such file" end the walk well: any
// other failure to read a link is an error, not an answer.
walk_result follow_links(destination &found)
{
    for (int followed = 0;; ++followed) {
        char target[PATH_MAX];
        const ssize_t length = readlinkat(found.directory, found.name, target, sizeof target);
        if (length < 0) {
            return errno == EINVAL ? walk_entry : errno == ENOENT ? walk_missing : walk_error;
        }
        if (static_cast<std::size_t>(length) >= sizeof target || followed == MAX_LINKS) {
            return walk_error;
        }
        if (is_magic_directory(found.directory)) {
            return walk_magic;
        }
        target[length] = '\0';
        const int next = open_parent(found.directory, target, found.name);
        (void)close(found.directory);
        found.directory = next;
        if (next < 0) {
            return walk_error;
        }
    }
}

// Only "no such file" means there is none. A dangling link is followed only
// as far as the kernel would follow it (protected links, nosymfollow mounts,
// the number of links), and leads to the name where the new file is made:
// nothing is created there before the whole image is ready. A file that
// another program makes meanwhile has moved the name.
find_result find_missing(const char *path, destination &found)
{
    found.kind = destination_absent;
    found.directory = open_parent(AT_FDCWD, path, found.name);
    if (found.directory < 0) {
        return find_refused;
    }
    struct stat entry = {};
    if (fstatat(found.directory, found.name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? find_done : find_refused;
    }
    struct stat followed = {};
    if (!S_ISLNK(entry.st_mode) || stat(path, &followed) == 0) {
        return find_moved;
    }
    if (errno != ENOENT) {
        return find_refused;
    }
    const walk_result walk = follow_links(found);
    return walk == walk_missing ? find_done : walk == walk_entry ? find_moved : find_refused;
}

// A file mounted over another on the same file system has the same device
// as the directory that holds its name, and cannot be renamed over: Linux
// tells such a mount point by a flag of its own.
#if defined(STATX_ATTR_MOUNT_ROOT)
bool is_mount_point(const destination &found, bool &mounted)
{
    struct statx entry = {};
    mounted = false;
    if (statx(found.directory, found.name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &entry) != 0) {
        // A kernel older than statx, or a sandbox that refuses it for a name
        // that fstatat has just answered for: the device check stands alone.
        return errno == ENOSYS || errno == EPERM;
    }
    mounted = (entry.stx_attributes_mask & entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return true;
}
#else
bool is_mount_point(const destination & /*found*/, bool &mounted)
{
    mounted = false;
    return true;
}
#endif

// For a regular file that path opened: whether path still leads to it,
// and then whether its entry may be replaced or it must be written through.
find_result find_entry(const char *path, destination &found)
{
    found.directory = open_parent(AT_FDCWD, path, found.name);
    if (found.directory < 0) {
        return find_refused;
    }
    const walk_result walk = follow_links(found);
    if (walk != walk_entry) {
        return walk == walk_magic ? find_done : walk == walk_missing ? find_moved : find_refused;
    }
    struct stat entry = {};
    struct stat holder = {};
    bool mounted = false;
    if (fstatat(found.directory, found.name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? find_moved : find_refused;
    }
    // cppcheck-suppress knownConditionTrueFalse ; the system's headers decide what is_mount_point can return
    if (fstat(found.directory, &holder) != 0 || !is_mount_point(found, mounted)) {
        return find_refused;
    }
    // A name that leads elsewhere now has been replaced since it was opened.
    if (entry.st_dev != found.file.st_dev || entry.st_ino != found.file.st_ino) {
        return find_moved;
    }
    // A file mounted on its own, from another file system or from its own,
    // cannot be renamed over: it is written through.
    if (holder.st_dev == found.file.st_dev && !mounted) {
        found.kind = destination_entry;
    }
    return find_done;
}

} // namespace

find_result find_destination(const char *path, destination &found)
{
    found.fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (found.fd < 0) {
        return errno == ENOENT && path[0] != '\0' ? find_missing(path, found) : find_refused;
    }
    if (fstat(found.fd, &found.file) != 0) {
        return find_refused;
    }
    found.kind = destination_stream;
    return S_ISREG(found.file.st_mode) ? find_entry(path, found) : find_done;
}

void release_destination(destination &found)
{
    if (found.fd >= 0) {
        (void)close(found.fd);
        found.fd = -1;
    }
    if (found.directory >= 0) {
        (void)close(found.directory);
        found.directory = -1;
    }
}

void name_directory(const destination &found, std::span<char> text)
{
    const int reason = errno;
    text[0] = '\0';
#if defined(__linux__)
    // The link /proc keeps for an open file leads to its whole path.
    char link[sizeof "/proc/self/fd/" + 3 * sizeof(int)];
    (void)std::snprintf(link, sizeof link, "/proc/self/fd/%d", found.directory);
    const ssize_t length = readlink(link, text.data(), text.size());
    text[length > 0 && static_cast<std::size_t>(length) < text.size() ? static_cast<std::size_t>(length) : 0] = '\0';
#elif defined(F_GETPATH)
    char path[PATH_MAX]; // as macOS asks of F_GETPATH
    if (fcntl(found.directory, F_GETPATH, path) == 0 && std::strlen(path) < text.size()) {
        std::memcpy(text.data(), path, std::strlen(path) + 1);
    }
#else
    (void)found;
#endif
    errno = reason;
}
