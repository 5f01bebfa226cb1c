// The running program's path from GetModuleFileNameW, and PATH searched
// directory by directory: SearchPathW would look in the program's own
// directory first, which is not what a shell does.
#include "platform/program_path.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "platform/windows/windows_path.h"

namespace {

constexpr wchar_t EXTENSION[] = L".exe";

// Static: 64 KB each is too much for a stack frame worth having.
wide_path self;
wide_path candidate;
wide_path wide_name;
wide_path directories;

bool runnable(const wchar_t *path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// candidate becomes length characters of directory, a backslash unless it
// ends in one, name and ".exe"; false when that would not fit.
bool join(const wchar_t *directory, std::size_t length, const char *name)
{
    wide_path &path = candidate;
    std::size_t at = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (directory[i] != L'"' && at + 1 < WIDE_PATH_CAPACITY) { // quotes only group the name
            path[at++] = directory[i];
        }
    }
    path[at] = L'\0';
    if (at > 0 && path[at - 1] != L'\\' && path[at - 1] != L'/' && !append(path, at, L"\\")) {
        return false;
    }
    return widen(name, wide_name) && append(path, at, wide_name) && append(path, at, EXTENSION);
}

} // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as main has it, then the one sought
bool program_beside(const char * /*argv0*/, const char *name, program_path &path)
{
    const DWORD length = GetModuleFileNameW(nullptr, self, WIDE_PATH_CAPACITY);
    if (length == 0 || length >= WIDE_PATH_CAPACITY || !join(self, directory_length(self), name) ||
        !runnable(candidate)) {
        return false;
    }
    // Back in the process code page, which the manifest makes UTF-8.
    return WideCharToMultiByte(CP_ACP, 0, candidate, -1, path, static_cast<int>(PROGRAM_PATH_BYTES), nullptr,
                               nullptr) != 0;
}

bool program_on_path(const char *name)
{
    const DWORD length = GetEnvironmentVariableW(L"PATH", directories, WIDE_PATH_CAPACITY);
    if (length == 0 || length >= WIDE_PATH_CAPACITY) {
        return false;
    }
    for (const wchar_t *from = directories;; ++from) {
        const wchar_t *end = from;
        while (*end != L'\0' && *end != L';') {
            ++end;
        }
        const auto count = static_cast<std::size_t>(end - from);
        if (count > 0 && join(from, count, name) && runnable(candidate)) {
            return true;
        }
        if (*end == L'\0') {
            return false;
        }
        from = end;
    }
}

command_shell users_shell()
{
    return shell_cmd;
}
