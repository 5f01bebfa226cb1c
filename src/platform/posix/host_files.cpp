// Every name is made and opened relative to its parent's descriptor, with
// O_NOFOLLOW, and every file through new_file.h, so that a link planted
// among the names, or a name given twice, can neither lead a write out of
// the directory nor tear a file already there.
#include "platform/host_files.h"

#include "platform/posix/new_file.h"
#include "platform/posix/write.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t NEW_DIRECTORY_MODE = 0777; // as mkdir(1) makes one, less the umask
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int descriptor(const host_directory &directory)
{
    return static_cast<int>(directory.handle);
}

// A file committed is the run's own work, but unlike a replaced image it
// is one of many: an extraction stays one that the user may interrupt.
void allow_fatal_signals()
{
    sigset_t set;
    (void)sigemptyset(&set);
    for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        (void)sigaddset(&set, signal_number);
    }
    (void)sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the file, then its time
bool set_times(int fd, std::int64_t modified)
{
    if (modified == NO_HOST_TIME) {
        return true;
    }
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(modified);
    return futimens(fd, times) == 0;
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
    if (mkdirat(descriptor(parent), name, NEW_DIRECTORY_MODE) != 0 && errno != EEXIST) {
        return host_failed;
    }
    const int fd = openat(descriptor(parent), name, DIRECTORY_FLAGS | O_NOFOLLOW);
    if (fd < 0) {
        // A link, even to a directory, is refused for what it is.
        struct stat found = {};
        if (fstatat(descriptor(parent), name, &found, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(found.st_mode)) {
            errno = ELOOP;
        }
        return host_failed;
    }
    directory.handle = fd;
    return host_done;
}

host_result write_host_file(const host_directory &directory, const char *name, std::span<const unsigned char> data,
                            bool replace, std::int64_t modified)
{
    // Asked first, as well as at the end: a file system that cannot rename
    // without replacing must not lose a file that was there all along.
    struct stat there = {};
    if (!replace && fstatat(descriptor(directory), name, &there, AT_SYMLINK_NOFOLLOW) == 0) {
        return host_exists;
    }
    new_file file;
    if (!create_new_file(descriptor(directory), NEW_FILE_MODE, false, file)) {
        return host_failed;
    }
    if (!write_all(file.fd, data) || !set_times(file.fd, modified) || (replace && !flush_file(file.fd))) {
        const int reason = errno;
        discard_new_file(file);
        errno = reason;
        return host_failed;
    }
    const commit_result committed = commit_new_file(file, name, replace);
    if (committed == commit_done) {
        allow_fatal_signals();
        if (replace) {
            sync_directory(descriptor(directory), name);
        }
        return host_done;
    }
    return committed == commit_taken ? host_exists : host_failed;
}

void set_host_directory_time(const host_directory &directory, std::int64_t modified)
{
    (void)set_times(descriptor(directory), modified);
}

void close_host_directory(host_directory &directory)
{
    if (directory.handle >= 0) {
        (void)close(descriptor(directory));
        directory.handle = -1;
    }
}
