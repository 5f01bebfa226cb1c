// Names reach the programs in the process code page, which the manifest
// makes UTF-8, and go back to them so: the wide names of the system are
// turned into it and out of it only here.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "platform/folder_names.h"
#include "platform/windows/windows_path.h"

#include <cerrno>
#include <cwchar>

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr unsigned BITS_PER_DWORD = 32;

// Shared by look_at_name, folder_names and final_path, each of which overwrites it, so two of them
// must not run at the same time.
wide_path wide; // static: 64 KB is too much for a stack frame
wide_path resolved;

// The system's reason as POSIX names it, for the few a walk meets.
int posix_error(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    default:
        return EIO;
    }
}

bool narrow(const wchar_t *text, std::string &out)
{
    // This first call only measures, and its count includes the closing null: "ab" gives 3, so the
    // string is sized to 2 and the second call's third byte lands on the string's own terminator.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return false;
    }
    out.assign(static_cast<std::size_t>(bytes - 1), '\0');
    return WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), bytes, nullptr, nullptr) == bytes;
}

bool failed(DWORD error)
{
    errno = posix_error(error);
    return false;
}

} // namespace

host_name_facts look_at_name(const char *path)
{
    // A path that cannot be widened is answered with these starting values. Later failures replace
    // only the error, so the kind stays host_absent until the file has been opened and queried.
    host_name_facts facts{host_absent, false, {0, 0}, ENOENT};
    if (!widen(path, wide)) {
        return facts;
    }
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        facts.error = posix_error(GetLastError());
        return facts;
    }
    // These attributes belong to the name itself, while the open below follows a link. Kind and
    // identity therefore describe the target, and a link whose target cannot be opened comes back
    // as host_absent with link set.
    facts.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Opened to ask, not to read: no other program's sharing is in the way.
    HANDLE file = CreateFileW(wide, 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        facts.error = posix_error(GetLastError());
        return facts;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool told = GetFileInformationByHandle(file, &information) != 0;
    const DWORD type = GetFileType(file);
    (void)CloseHandle(file);
    if (!told) {
        facts.error = posix_error(GetLastError());
        return facts;
    }
    facts.error = 0;
    facts.kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? host_folder
                 : type == FILE_TYPE_DISK                                       ? host_file
                                                                                : host_other;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 4294967298.
    facts.identity = {information.dwVolumeSerialNumber,
                      std::uint64_t{information.nFileIndexHigh} << BITS_PER_DWORD | information.nFileIndexLow};
    return facts;
}

bool folder_names(const char *path, std::vector<std::string> &names)
{
    std::size_t length = 0;
    if (!widen(path, wide)) {
        return failed(ERROR_INVALID_NAME);
    }
    length = std::wcslen(wide);
    if (!append(wide, length, length > 0 && (wide[length - 1] == L'\\' || wide[length - 1] == L'/') ? L"*" : L"\\*")) {
        return failed(ERROR_INVALID_NAME);
    }
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(wide, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return true; // an empty folder's root holds no "."
        }
        return failed(error);
    }
    std::string name;
    // FindFirstFileExW has already filled in the first entry, so it is handled before the next is
    // asked for. Names are added to whatever the caller's vector holds.
    do {
        if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0 &&
            narrow(found.cFileName, name)) {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found) != 0);
    // Read before FindClose, which may change it. The loop ends alike at the last entry and on an
    // error, and only this code tells them apart; after an error, the names found so far stay in
    // the vector.
    const DWORD error = GetLastError();
    (void)FindClose(search);
    if (error == ERROR_NO_MORE_FILES) {
        return true;
    }
    return failed(error);
}

bool final_path(const char *path, std::string &whole)
{
    // Any failure here is reported as ENOENT, whatever stopped the path from being resolved.
    if (!widen(path, wide) || !resolve_path(wide, resolved)) {
        return failed(ERROR_INVALID_NAME);
    }
    if (narrow(resolved, whole)) {
        return true;
    }
    return failed(ERROR_INVALID_NAME);
}

char folder_separator()
{
    return '\\';
}

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}
