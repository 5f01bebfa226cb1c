// The running program's path from the system where it keeps it (Linux's
// /proc, macOS's loader), else from argv[0]; and PATH searched as execvp
// searches it.
#include "platform/program_path.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace {

// An executable regular file, as a shell would run it.
bool runnable(const char *path)
{
    struct stat file = {};
    return stat(path, &file) == 0 && S_ISREG(file.st_mode) && access(path, X_OK) == 0;
}

// Puts directory (length bytes of it, "." when none), a slash and name into
// path; false when it would not fit.
bool join(const char *directory, std::size_t length, const char *name, program_path &path)
{
    if (length == 0) {
        directory = ".";
        length = 1;
    }
    const std::size_t name_length = std::strlen(name);
    if (length + 1 + name_length >= PROGRAM_PATH_BYTES) {
        return false;
    }
    std::memcpy(path, directory, length);
    path[length] = '/';
    std::memcpy(path + length + 1, name, name_length + 1);
    return true;
}

bool own_path(const char *argv0, program_path &path)
{
#if defined(__linux__)
    const ssize_t length = readlink("/proc/self/exe", path, PROGRAM_PATH_BYTES);
    if (length > 0 && static_cast<std::size_t>(length) < PROGRAM_PATH_BYTES) {
        path[length] = '\0';
        return true;
    }
#elif defined(__APPLE__)
    char found[PROGRAM_PATH_BYTES];
    auto size = static_cast<std::uint32_t>(sizeof found);
    if (_NSGetExecutablePath(found, &size) == 0 && realpath(found, path) != nullptr) {
        return true;
    }
#endif
    // Found on PATH when it names no directory: its path is not known.
    static_assert(PROGRAM_PATH_BYTES >= PATH_MAX);
    return argv0 != nullptr && std::strchr(argv0, '/') != nullptr && realpath(argv0, path) != nullptr;
}

} // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as main has it, then the one sought
bool program_beside(const char *argv0, const char *name, program_path &path)
{
    program_path self;
    if (!own_path(argv0, self)) {
        return false;
    }
    const char *slash = std::strrchr(self, '/');
    return slash != nullptr && join(self, static_cast<std::size_t>(slash - self), name, path) && runnable(path);
}

bool program_on_path(const char *name)
{
    const char *directories = std::getenv("PATH");
    if (directories == nullptr || directories[0] == '\0') {
        return false;
    }
    for (const char *from = directories;; ++from) {
        const char *end = std::strchr(from, ':');
        const std::size_t length = end == nullptr ? std::strlen(from) : static_cast<std::size_t>(end - from);
        program_path candidate;
        if (join(from, length, name, candidate) && runnable(candidate)) {
            return true;
        }
        if (end == nullptr) {
            return false;
        }
        from = end;
    }
}

command_shell users_shell()
{
    return shell_sh;
}
