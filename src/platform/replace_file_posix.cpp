#include "replace_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MAX_LINKS = 40; // as the kernel's own limit, ELOOP beyond
constexpr char TEMP_NAME[] = ".skewdisk.XXXXXX";
constexpr mode_t NEW_FILE_MODE = 0666;    // as creat(2) would, less the umask
constexpr mode_t PERMISSION_BITS = 07777; // with set-id and sticky bits

using path_buffer = char[PATH_MAX];

// Length of the directory part of path, its final slash included; 0 when
// path names a file in the working directory.
std::size_t directory_length(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

// Puts text into path from offset at on, if all of it fits.
bool put_path(path_buffer &path, std::size_t at, const char *text)
{
    const std::size_t length = std::strlen(text);
    if (at + length >= sizeof path) {
        return false;
    }
    std::memcpy(&path[at], text, length + 1);
    return true;
}

// Replaces the last component of path with name: a relative link target is
// read from the link's own directory, and a temporary file goes beside the
// file it replaces.
bool replace_last_component(path_buffer &path, const char *name)
{
    return put_path(path, directory_length(path), name);
}

// Follows symbolic links from path to the file they finally name, which may
// not exist yet: writing through a dangling link creates its target.
bool resolve_links(const char *path, path_buffer &target)
{
    if (!put_path(target, 0, path)) {
        return false;
    }
    for (int depth = 0; depth < MAX_LINKS; ++depth) {
        path_buffer link;
        const ssize_t length = readlink(target, link, sizeof link);
        if (length < 0) {
            return true; // not a link, or absent: this is the file itself
        }
        if (static_cast<std::size_t>(length) >= sizeof link) {
            return false;
        }
        link[length] = '\0';
        if (!(link[0] == '/' ? put_path(target, 0, link) : replace_last_component(target, link))) {
            return false;
        }
    }
    return false;
}

bool write_all(int fd, const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

replace_status write_special(const char *path, const unsigned char *data, std::size_t size)
{
    const int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return replace_no_open;
    }
    const bool written = write_all(fd, data, size);
    // close() is checked even here: a device may report a failed write late.
    const bool closed = close(fd) == 0;
    return written && closed ? replace_done : replace_no_write;
}

mode_t new_file_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(NEW_FILE_MODE & ~mask);
}

// Makes the new file look like the one it replaces. Best effort: only the
// owner or root may hand a file to another owner, and some file systems
// (FAT among them) refuse any change at all, which must not stop a
// conversion.
void copy_attributes(int fd, bool exists, const struct stat &old)
{
    if (!exists) {
        (void)fchmod(fd, new_file_mode());
        return;
    }
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        }
    }
    // After fchown, which may clear the set-user-ID and set-group-ID bits.
    (void)fchmod(fd, old.st_mode & PERMISSION_BITS);
}

// The rename is durable only once the directory itself is flushed. Not all
// file systems can flush a directory, and the data is safe by now, so a
// failure here is not reported.
void sync_directory(const path_buffer &target)
{
    path_buffer directory;
    (void)put_path(directory, 0, target);
    if (!replace_last_component(directory, ".")) {
        return;
    }
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)fsync(fd);
        (void)close(fd);
    }
}

} // namespace

replace_status replace_file(const char *path, const unsigned char *data, std::size_t size)
{
    // A file size limit must end in a failed write that is cleaned up, not
    // in a signal that leaves the temporary file behind.
    (void)std::signal(SIGXFSZ, SIG_IGN);

    // No file has an empty name; without this check the temporary file
    // would be made, and only the rename would fail.
    if (path[0] == '\0') {
        return replace_no_open;
    }

    // Asked first of the path itself, so that the kernel resolves links
    // such as /dev/stdout, whose targets ("pipe:[...]") are not paths.
    struct stat old {};
    const bool exists = stat(path, &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        return replace_no_open;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        return write_special(path, data, size);
    }
    // Replacing is the directory's business, but a file its owner may not
    // write is not replaced behind their back: it is refused, as opening it
    // for writing always was.
    if (exists && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
        return replace_no_open;
    }
    path_buffer target;
    if (!resolve_links(path, target)) {
        return replace_no_open;
    }

    path_buffer temp;
    (void)put_path(temp, 0, target);
    if (!replace_last_component(temp, TEMP_NAME)) {
        return replace_no_open;
    }
    const int fd = mkostemp(temp, O_CLOEXEC);
    if (fd < 0) {
        return replace_no_open;
    }
    copy_attributes(fd, exists, old);

    const bool written = write_all(fd, data, size) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temp, target) != 0) {
        (void)unlink(temp);
        return replace_no_write;
    }
    sync_directory(target);
    return replace_done;
}
