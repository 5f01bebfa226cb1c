#include "platform/posix/new_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int TEMP_ATTEMPTS = 100;
constexpr int FATAL_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// What a fatal signal must remove before the process dies of it.
volatile std::sig_atomic_t cleanup_armed = 0;
int cleanup_directory = -1;
char cleanup_name[sizeof TEMP_NAME_TEMPLATE];

extern "C" void remove_and_die(int signal_number)
{
    if (cleanup_armed != 0) {
        (void)unlinkat(cleanup_directory, cleanup_name, 0);
    }
    // Dies of the same signal once this handler returns, so that a shell
    // sees the status it expects.
    (void)std::signal(signal_number, SIG_DFL);
    (void)std::raise(signal_number);
}

sigset_t fatal_set()
{
    sigset_t set;
    (void)sigemptyset(&set);
    for (const int signal_number : FATAL_SIGNALS) {
        (void)sigaddset(&set, signal_number);
    }
    return set;
}

// Signals the caller had ignored (nohup, a background job) stay ignored.
void catch_fatal_signals()
{
    for (const int signal_number : FATAL_SIGNALS) {
        struct sigaction old = {};
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            struct sigaction action = {};
            action.sa_handler = remove_and_die;
            (void)sigemptyset(&action.sa_mask);
            (void)sigaction(signal_number, &action, nullptr);
        }
    }
}

// Names change and the cleanup state with them while no fatal signal can
// come in between.
void block_fatal_signals(bool block)
{
    const sigset_t set = fatal_set();
    (void)sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void arm_cleanup(const new_file &file)
{
    std::memcpy(cleanup_name, file.temp_name, sizeof cleanup_name);
    cleanup_directory = file.directory;
    cleanup_armed = 1;
}

// Six letters or digits, as mkstemp(3) makes them; a name that is taken
// only costs another attempt.
void choose_temp_name(new_file &file, unsigned attempt)
{
    constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned long long MIX = 0x9E3779B97F4A7C15ULL;
    constexpr std::size_t LETTER_COUNT = sizeof LETTERS - 1;
    constexpr unsigned PID_SHIFT = 32; // above the nanoseconds
    timespec now{};
    (void)clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long bits = (static_cast<unsigned long long>(now.tv_nsec) ^
                               (static_cast<unsigned long long>(getpid()) << PID_SHIFT) ^ attempt) *
                              MIX;
    std::memcpy(file.temp_name, TEMP_NAME_TEMPLATE, sizeof file.temp_name);
    for (char *at = std::strchr(file.temp_name, 'X'); at != nullptr && *at != '\0'; ++at) {
        *at = LETTERS[bits % LETTER_COUNT];
        bits = bits / LETTER_COUNT + MIX * (bits % LETTER_COUNT + 1);
    }
}

// A file without a name is linked in through /proc; without /proc mounted
// it could never be given one, and is not made.
int create_unnamed(int directory, mode_t mode)
{
#if defined(O_TMPFILE)
    if (access("/proc/self/fd", X_OK) == 0) {
        return openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    }
#endif
    (void)directory;
    (void)mode;
    return -1;
}

// Links the open file without a name under name; a name that is taken is
// not lost.
bool link_open_file(const new_file &file, const char *name)
{
    char link_source[sizeof "/proc/self/fd/" + 3 * sizeof(int)];
    (void)std::snprintf(link_source, sizeof link_source, "/proc/self/fd/%d", file.fd);
    return linkat(AT_FDCWD, link_source, file.directory, name, AT_SYMLINK_FOLLOW) == 0;
}

// Gives the file a temporary name: linked in if it is open without one,
// created under it if file.fd is -1. Either way the cleanup is armed for it.
// The caller blocks the fatal signals meanwhile.
bool name_temporary(new_file &file, mode_t mode)
{
    bool named = false;
    for (unsigned attempt = 0; attempt < TEMP_ATTEMPTS && !named; ++attempt) {
        choose_temp_name(file, attempt);
        if (file.fd >= 0) {
            named = link_open_file(file, file.temp_name);
        } else {
            file.fd =
                openat(file.directory, file.temp_name, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
            named = file.fd >= 0;
        }
        if (!named && errno != EEXIST) {
            break;
        }
    }
    if (named) {
        file.named = true;
        arm_cleanup(file);
    }
    return named;
}

// No replacing: a file that appeared meanwhile under name is not lost.
commit_result rename_new(const new_file &file, const char *name)
{
#if defined(RENAME_NOREPLACE)
    if (renameat2(file.directory, file.temp_name, file.directory, name, RENAME_NOREPLACE) == 0) {
        return commit_done;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno == EEXIST ? commit_taken : commit_failed;
    }
#endif
    // The file system cannot promise it: the name is taken, as by any writer.
    return renameat(file.directory, file.temp_name, file.directory, name) == 0 ? commit_done : commit_failed;
}

// The file goes under name. One without a name, still open, is linked
// straight to a new name; to replace a file, it is linked to a temporary
// name, and that is renamed over the old file in the very next call.
commit_result put_in_place(new_file &file, const char *name, bool replace)
{
    if (!file.named && !replace) {
        if (link_open_file(file, name)) {
            return commit_done;
        }
        return errno == EEXIST ? commit_taken : commit_failed;
    }
    if (!file.named && !name_temporary(file, 0)) {
        return commit_failed;
    }
    if (!replace) {
        return rename_new(file, name);
    }
    return renameat(file.directory, file.temp_name, file.directory, name) == 0 ? commit_done : commit_failed;
}

void remove_temporary(new_file &file)
{
    if (file.named) {
        (void)unlinkat(file.directory, file.temp_name, 0);
        file.named = false;
    }
    cleanup_armed = 0;
}

} // namespace

bool create_new_file(int directory, mode_t mode, bool exact, new_file &file)
{
    file.directory = directory;
    catch_fatal_signals();
    const mode_t mask = exact ? umask(0) : 0;
    file.fd = create_unnamed(directory, mode);
    // Refused by some file systems (FAT, some FUSE ones): a named file then.
    // cppcheck-suppress knownConditionTrueFalse ; the system's headers decide what create_unnamed can return
    bool made = file.fd >= 0;
    // cppcheck-suppress knownConditionTrueFalse ; as above
    if (!made) {
        block_fatal_signals(true);
        made = name_temporary(file, mode);
        block_fatal_signals(false);
    }
    if (exact) {
        (void)umask(mask);
    }
    return made;
}

bool flush_file(int fd)
{
#if defined(F_FULLFSYNC)
    // fsync() on macOS leaves the data in the drive's cache.
    if (fcntl(fd, F_FULLFSYNC) == 0) {
        return true;
    }
#endif
    return fsync(fd) == 0;
}

commit_result commit_new_file(new_file &file, const char *name, bool replace)
{
    block_fatal_signals(true);
    // Closed, and the result checked, before any name is taken: some file
    // systems report a failed write only at a close. A file without a name
    // must stay open to be linked, and a second descriptor of it is closed.
    bool closed = false;
    if (file.named) {
        closed = close(file.fd) == 0;
        file.fd = -1;
    } else {
        const int copy = fcntl(file.fd, F_DUPFD_CLOEXEC, 0);
        closed = copy >= 0 && close(copy) == 0;
    }
    const commit_result result = closed ? put_in_place(file, name, replace) : commit_not_closed;
    if (file.fd >= 0) {
        (void)close(file.fd);
        file.fd = -1;
    }
    if (result == commit_done) {
        file.named = false;
        cleanup_armed = 0;
    } else {
        remove_temporary(file);
        block_fatal_signals(false);
    }
    return result;
}

void discard_new_file(new_file &file)
{
    if (file.fd >= 0) {
        (void)close(file.fd);
        file.fd = -1;
    }
    block_fatal_signals(true);
    remove_temporary(file);
    block_fatal_signals(false);
}

void sync_directory(int directory, const char *name)
{
    const int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)flush_file(fd);
        (void)close(fd);
        return;
    }
#if defined(__linux__)
    // A directory that may be written but not read (a drop box) cannot be
    // opened to be flushed; its whole file system can, through the file.
    int file_fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file_fd < 0) {
        file_fd = openat(directory, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (file_fd >= 0) {
        (void)syncfs(file_fd);
        (void)close(file_fd);
    }
#else
    (void)name;
#endif
}
