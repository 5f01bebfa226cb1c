// Preloaded into a dynamically linked skewdisk to make the system calls it
// relies on misbehave in ways real systems do, as chosen by
// SKEWDISK_SHIM:
//   write0      a write to a file (not to standard output) returns 0
//   notmpfile   the file system refuses unnamed files (as FAT does)
//   eio-open    opening the destination fails with EIO
//   eio-readlink, eio-stat
//               reading a link, or asking after a name, fails with EIO
//               (through the *at calls and the plain ones alike)
//   nochmod     changing a mode is refused (as some FUSE file systems do)
//   pause-fsync flushing a file creates the file named by
//               SKEWDISK_SHIM_MARK and then waits for a signal
// The shim defines both the plain and the 64-bit names itself.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SKEWDISK_SHIM is a comma-separated list of the faults wanted.
bool shim_is(const char *mode)
{
    const std::size_t length = std::strlen(mode);
    for (const char *at = std::getenv("SKEWDISK_SHIM"); at != nullptr; at = std::strchr(at, ',')) {
        at += *at == ',' ? 1 : 0;
        if (std::strncmp(at, mode, length) == 0 && (at[length] == ',' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int fail_with(int error)
{
    errno = error;
    return -1;
}

mode_t mode_argument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

// The source is opened for reading; only the destination is refused.
bool refuse_open(int flags)
{
    return shim_is("eio-open") && (flags & O_ACCMODE) != O_RDONLY;
}

bool refuse_openat(int flags)
{
    return shim_is("notmpfile") && (flags & O_TMPFILE) == O_TMPFILE;
}

using open_function = int (*)(const char *, int, ...);
using openat_function = int (*)(int, const char *, int, ...);

} // namespace

extern "C" {

ssize_t write(int fd, const void *data, size_t size)
{
    if (shim_is("write0") && fd > 2) {
        return 0;
    }
    return next<ssize_t (*)(int, const void *, size_t)>("write")(fd, data, size);
}

int fsync(int fd)
{
    struct stat file = {};
    if (shim_is("pause-fsync") && fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) {
        const char *mark = std::getenv("SKEWDISK_SHIM_MARK");
        const int marked = mark == nullptr ? -1 : next<open_function>("open")(mark, O_CREAT | O_WRONLY, 0600);
        if (marked >= 0) {
            close(marked);
        }
        for (;;) {
            pause();
        }
    }
    return next<int (*)(int)>("fsync")(fd);
}

int fchmod(int fd, mode_t mode)
{
    if (shim_is("nochmod")) {
        return fail_with(EPERM);
    }
    return next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

ssize_t readlinkat(int directory, const char *path, char *buffer, size_t size)
{
    if (shim_is("eio-readlink")) {
        return fail_with(EIO);
    }
    return next<ssize_t (*)(int, const char *, char *, size_t)>("readlinkat")(directory, path, buffer, size);
}

ssize_t readlink(const char *path, char *buffer, size_t size)
{
    if (shim_is("eio-readlink")) {
        return fail_with(EIO);
    }
    return next<ssize_t (*)(const char *, char *, size_t)>("readlink")(path, buffer, size);
}

using stat_function = int (*)(const char *, struct stat *);

int stat(const char *path, struct stat *result)
{
    return shim_is("eio-stat") ? fail_with(EIO) : next<stat_function>("stat")(path, result);
}

int stat64(const char *path, struct stat64 *result)
{
    return shim_is("eio-stat") ? fail_with(EIO) : next<int (*)(const char *, struct stat64 *)>("stat64")(path, result);
}

using fstatat_function = int (*)(int, const char *, struct stat *, int);

int fstatat(int directory, const char *path, struct stat *result, int flags)
{
    return shim_is("eio-stat") ? fail_with(EIO) : next<fstatat_function>("fstatat")(directory, path, result, flags);
}

int fstatat64(int directory, const char *path, struct stat64 *result, int flags)
{
    return shim_is("eio-stat")
               ? fail_with(EIO)
               : next<int (*)(int, const char *, struct stat64 *, int)>("fstatat64")(directory, path, result, flags);
}

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refuse_open(flags) ? fail_with(EIO) : next<open_function>("open")(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refuse_open(flags) ? fail_with(EIO) : next<open_function>("open64")(path, flags, mode);
}

int openat(int directory, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refuse_openat(flags) ? fail_with(EOPNOTSUPP) : next<openat_function>("openat")(directory, path, flags, mode);
}

int openat64(int directory, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refuse_openat(flags) ? fail_with(EOPNOTSUPP)
                                : next<openat_function>("openat64")(directory, path, flags, mode);
}
}
