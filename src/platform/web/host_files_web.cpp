// In the page a run's files live in the module's memory, where no other
// program sees or writes them, and the page reads back only what the run
// left, as bytes to download, which carry no time: there is nothing to
// flush, no time to set, and no signal to allow for. Names are
// still made relative to their parent as it was opened, never through a
// link, and a file is seen under its name only once it is whole, so that
// the extraction keeps the rules it keeps on every other system.
#include "platform/host_files.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t NEW_DIRECTORY_MODE = 0777;
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// Longer than the 29 bytes of a name on a volume, so never one of them.
constexpr char NEW_NAME[] = ".skewdisk-new-file-being-written";

int descriptor(const host_directory &directory)
{
    return static_cast<int>(directory.handle);
}

bool write_all(int fd, std::span<const unsigned char> data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = write(fd, data.data() + done, data.size() - done);
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

host_result open_host_directory(const char *path, host_directory &directory)
{
    const int fd = open(path, DIRECTORY_FLAGS);
    directory.handle = fd;
    return fd >= 0 ? host_done : host_failed;
}

host_result enter_host_directory(const host_directory &parent, const char *name, host_directory &directory)
{
    directory.handle = -1;
    struct stat found = {};
    if (fstatat(descriptor(parent), name, &found, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(found.st_mode)) {
        errno = ELOOP;
        return host_failed;
    }
    if (mkdirat(descriptor(parent), name, NEW_DIRECTORY_MODE) != 0 && errno != EEXIST) {
        return host_failed;
    }
    const int fd = openat(descriptor(parent), name, DIRECTORY_FLAGS | O_NOFOLLOW);
    if (fd < 0) {
        return host_failed;
    }
    directory.handle = fd;
    return host_done;
}

host_result write_host_file(const host_directory &directory, const char *name, std::span<const unsigned char> data,
                            bool replace, std::int64_t /*modified*/)
{
    const int parent = descriptor(directory);
    struct stat there = {};
    const bool taken = fstatat(parent, name, &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (taken && !replace) {
        return host_exists;
    }
    if (taken && S_ISDIR(there.st_mode)) {
        errno = EISDIR;
        return host_failed;
    }
    (void)unlinkat(parent, NEW_NAME, 0);
    const int fd = openat(parent, NEW_NAME, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NEW_FILE_MODE);
    if (fd < 0) {
        return host_failed;
    }
    bool written = write_all(fd, data);
    written = close(fd) == 0 && written;
    if (written && renameat(parent, NEW_NAME, parent, name) == 0) {
        return host_done;
    }
    const int reason = errno;
    (void)unlinkat(parent, NEW_NAME, 0);
    errno = reason;
    return host_failed;
}

void set_host_directory_time(const host_directory & /*directory*/, std::int64_t /*modified*/) {}

void close_host_directory(host_directory &directory)
{
    if (directory.handle >= 0) {
        (void)close(descriptor(directory));
        directory.handle = -1;
    }
}
