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

constexpr int MAX_LINKS = 40;          // as the kernel's own limit, ELOOP beyond
constexpr char TEMP_NAME[] = ".skewdisk.XXXXXX";

using path_buffer = char[PATH_MAX];

bool copy_path(path_buffer &to, const char *from)
{
    const std::size_t length = std::strlen(from);
    if (length >= sizeof to) {
        return false;
    }
    std::memcpy(to, from, length + 1);
    return true;
}

// Length of the directory part of path, its final slash included; 0 when
// path names a file in the working directory.
std::size_t directory_length(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

// Replaces the last component of path with name, so that a relative link
// target is read from the link's own directory.
bool replace_last_component(path_buffer &path, const char *name)
{
    const std::size_t keep = directory_length(path);
    const std::size_t length = std::strlen(name);
    if (keep + length >= sizeof path) {
        return false;
    }
    std::memcpy(path + keep, name, length + 1);
    return true;
}

// Follows symbolic links from path to the file they finally name, which may
// not exist yet: writing through a dangling link creates its target.
bool resolve_links(const char *path, path_buffer &target)
{
    if (!copy_path(target, path)) {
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
        if (!(link[0] == '/' ? copy_path(target, link) : replace_last_component(target, link))) {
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
    return static_cast<mode_t>(0666 & ~mask);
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
    (void)fchmod(fd, old.st_mode & 07777);
}

// The rename is durable only once the directory itself is flushed. Not all
// file systems can flush a directory, and the data is safe by now, so a
// failure here is not reported.
void sync_directory(const char *target)
{
    path_buffer directory;
    const std::size_t length = directory_length(target);
    if (length == 0) {
        directory[0] = '.';
        directory[1] = '\0';
    } else {
        std::memcpy(directory, target, length);
        directory[length] = '\0';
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
    path_buffer target;
    if (!resolve_links(path, target)) {
        return replace_no_open;
    }

    path_buffer temp;
    const std::size_t keep = directory_length(target);
    if (keep + sizeof TEMP_NAME > sizeof temp) {
        return replace_no_open;
    }
    std::memcpy(temp, target, keep);
    std::memcpy(temp + keep, TEMP_NAME, sizeof TEMP_NAME);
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
