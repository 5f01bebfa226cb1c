/*
 * Answers a walk's questions about host names with POSIX calls, keeping no state between calls; a
 * failure comes back in errno, or for look_at_name in the facts' own error.
 */
#include "platform/folder_names.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

host_name_facts look_at_name(const char *path)
{
    // Starts as absent, so that each early return has only the error to fill in.
    host_name_facts facts{host_absent, false, {0, 0}, 0};
    struct stat seen = {};
    if (lstat(path, &seen) != 0) {
        facts.error = errno;
        return facts;
    }
    facts.link = S_ISLNK(seen.st_mode);
    // This second look overwrites seen, so link is taken from the first. A dangling link comes
    // back with link true, host_absent and ENOENT.
    if (facts.link && stat(path, &seen) != 0) {
        facts.error = errno;
        return facts;
    }
    facts.kind = S_ISREG(seen.st_mode) ? host_file : S_ISDIR(seen.st_mode) ? host_folder : host_other;
    facts.identity = {static_cast<std::uint64_t>(seen.st_dev), static_cast<std::uint64_t>(seen.st_ino)};
    return facts;
}

bool folder_names(const char *path, std::vector<std::string> &names)
{
    DIR *folder = opendir(path);
    if (folder == nullptr) {
        return false;
    }
    // readdir returns null both at the end and on failure, and only errno tells them apart. After
    // a failure, names keeps what was read before it.
    errno = 0;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): one walk at a time, each folder its own stream
    for (const dirent *entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
            names.emplace_back(name);
        }
    }
    // Kept across closedir, which may set errno itself.
    const int error = errno;
    (void)closedir(folder);
    errno = error;
    return error == 0;
}

bool final_path(const char *path, std::string &whole)
{
    // Given null, realpath allocates the result, so no PATH_MAX buffer is needed here.
    char *resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
        return false;
    }
    whole = resolved;
    std::free(resolved); // NOLINT(cppcoreguidelines-no-malloc,hicpp-no-malloc): realpath's own
    return true;
}

char folder_separator()
{
    return '/';
}

bool is_separator(char c)
{
    return c == '/';
}
