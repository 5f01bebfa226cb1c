// The destination's final path is found first, links followed and in the
// long form; a device or pipe is written through, and a file is replaced
// through a new file beside it, moved over it once flushed.
#include "platform/replace_file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "platform/windows/windows_path.h"
#include "platform/windows/windows_write.h"

#include <cerrno>
#include <cwchar>
#include <io.h>

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int TEMP_ATTEMPTS = 100;
constexpr wchar_t TEMP_PREFIX[] = L".skewdisk-";
constexpr wchar_t TEMP_SUFFIX[] = L".tmp";
constexpr DWORD FIRST_PAUSE_MS = 10;
constexpr DWORD LONGEST_PAUSE_MS = 250;
constexpr DWORD MOST_WAITED_MS = 2000;
constexpr std::size_t COPY_CHUNK = 65536;

// The paths of one replacement: as given, the file it finally names, and
// the new file beside that.
struct replace_paths {
    wide_path given;
    wide_path target;
    wide_path temp;
};

// Static: 64 KB each is too much for a stack frame worth having.
unsigned char copy_buffer[COPY_CHUNK];

// The system's reason, in errno as POSIX names it, so that a message reads
// the same on every system.
int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
        return EINVAL;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    default:
        return EIO;
    }
}

// Fails with the reason error, or with the last error of the system.
replace_status failed(replace_status status, int error = 0)
{
    errno = error != 0 ? error : errno_of(GetLastError());
    return status;
}

// A device such as NUL or CON, or a pipe: it cannot be renamed over.
bool is_special(const wchar_t *path)
{
    HANDLE file = CreateFileW(path, 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD type = GetFileType(file);
    (void)CloseHandle(file);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

replace_status write_special(const wchar_t *path, std::span<const unsigned char> data)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return failed(replace_no_open);
    }
    const bool written = write_all(file, data);
    const int reason = written ? 0 : errno_of(GetLastError());
    const bool closed = CloseHandle(file) != 0;
    return written && closed ? replace_done : failed(replace_no_write, reason);
}

// Creates a new file beside target, under a name no other file has, and
// leaves that name in temp.
HANDLE create_temp(const wchar_t *target, wide_path &temp)
{
    const std::size_t keep = directory_length(target);
    for (std::size_t i = 0; i < keep; ++i) {
        temp[i] = target[i];
    }
    for (int attempt = 0; attempt < TEMP_ATTEMPTS; ++attempt) {
        std::size_t length = keep;
        if (!append(temp, length, TEMP_PREFIX) || !append_hex(temp, length, GetCurrentProcessId()) ||
            !append(temp, length, L"-") || !append_hex(temp, length, GetTickCount() + static_cast<DWORD>(attempt)) ||
            !append(temp, length, TEMP_SUFFIX)) {
            return INVALID_HANDLE_VALUE;
        }
        HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// The source and the destination are one file, however each was named.
bool same_file(std::FILE *source, const wchar_t *path)
{
    HANDLE other = CreateFileW(path, 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION theirs{};
    // The C runtime hands out its handles as integers.
    // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
    auto *read_from = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(source)));
    const bool same = GetFileInformationByHandle(read_from, &mine) != 0 &&
                      GetFileInformationByHandle(other, &theirs) != 0 &&
                      mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
                      mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
    (void)CloseHandle(other);
    return same;
}

// The rest of the source, from offset from to its end: the reader may have
// looked further ahead than the image it took.
bool copy_rest(std::FILE *source, std::size_t from, HANDLE file)
{
    if (_fseeki64(source, static_cast<long long>(from), SEEK_SET) != 0) {
        return false;
    }
    std::size_t got = 0;
    while ((got = std::fread(copy_buffer, 1, sizeof copy_buffer, source)) > 0) {
        if (!write_all(file, {copy_buffer, got})) {
            return false;
        }
    }
    return std::ferror(source) == 0;
}

// Emulators keep their disk images open, and virus scanners and the search
// indexer open a file for a moment right after it is written: Windows then
// refuses to replace it. That is retried for about two seconds, as Go's
// toolchain and many package managers do.
bool move_into_place(const wchar_t *temp, const wchar_t *target)
{
    DWORD pause = FIRST_PAUSE_MS;
    for (DWORD waited = 0;; waited += pause, pause = pause * 2 > LONGEST_PAUSE_MS ? LONGEST_PAUSE_MS : pause * 2) {
        if (MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
            return true;
        }
        const DWORD error = GetLastError();
        const bool held =
            error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
        if (!held || waited >= MOST_WAITED_MS) {
            return false;
        }
        Sleep(pause);
    }
}

// A rename on one volume is not flushed by MOVEFILE_WRITE_THROUGH: the
// directory is flushed too where a handle to it may be had. Best effort,
// as the image is already in place. temp is used to hold the directory.
void flush_directory(const wchar_t *target, wide_path &temp)
{
    std::size_t length = directory_length(target);
    for (std::size_t i = 0; i < length; ++i) {
        temp[i] = target[i];
    }
    temp[length] = L'\0';
    HANDLE directory =
        CreateFileW(temp, GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory != INVALID_HANDLE_VALUE) {
        (void)FlushFileBuffers(directory);
        (void)CloseHandle(directory);
    }
}

// The directory of target as a user writes it, for a message: without the
// long form's prefix, nor the separator that ends it but a root's, in the
// process code page. scratch holds it on the way.
void name_directory(const wchar_t *target, wide_path &scratch, replace_refusal &refusal)
{
    constexpr wchar_t LONG_UNC[] = L"\\\\?\\UNC\\";
    constexpr wchar_t LONG[] = L"\\\\?\\";
    const std::size_t length = directory_length(target);
    std::size_t from = 0;
    std::size_t at = 0;
    if (std::wcsncmp(target, LONG_UNC, std::wcslen(LONG_UNC)) == 0) {
        from = std::wcslen(LONG_UNC);
        scratch[at++] = L'\\';
        scratch[at++] = L'\\';
    } else if (std::wcsncmp(target, LONG, std::wcslen(LONG)) == 0) {
        from = std::wcslen(LONG);
    }
    for (std::size_t i = from; i < length; ++i) {
        scratch[at++] = target[i];
    }
    const bool root = at == 3 && scratch[1] == L':'; // C:\ keeps its separator
    if (at > 0 && !root) {
        --at;
    }
    scratch[at] = L'\0';
    refusal.by_directory = true;
    if (WideCharToMultiByte(CP_ACP, 0, scratch, -1, refusal.directory, static_cast<int>(sizeof refusal.directory),
                            nullptr, nullptr) == 0) {
        refusal.directory[0] = '\0';
    }
}

void close_source(std::FILE *&source)
{
    if (source != nullptr) {
        (void)std::fclose(source);
        source = nullptr;
    }
}

// Closes source before the move, which Windows refuses over an open file.
replace_status replace_path(const char *path, std::span<const unsigned char> data, std::FILE *&source, bool keep_rest,
                            replace_paths &paths, replace_refusal &refusal)
{
    // No file has an empty name; without this check the temporary file
    // would be made, and only the rename would fail.
    if (path[0] == '\0' || !widen(path, paths.given)) {
        return failed(replace_no_open, path[0] == '\0' ? ENOENT : EINVAL);
    }
    if (is_special(paths.given)) {
        return write_special(paths.given, data);
    }
    const wchar_t *target = paths.target;
    const wchar_t *temp = paths.temp;
    if (!resolve_path(paths.given, paths.target)) {
        return failed(replace_no_open);
    }
    // A read-only file could never be opened for writing, and is not
    // replaced behind its owner's back now.
    const DWORD attributes = GetFileAttributesW(target);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return failed(replace_no_open, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : EACCES);
    }

    HANDLE file = create_temp(target, paths.temp);
    if (file == INVALID_HANDLE_VALUE) {
        // The destination may be written, or may be made: its directory,
        // unless it is missing, is what refused the new file beside it.
        const replace_status status = failed(replace_no_open);
        if (errno != ENOENT) {
            refusal.replacing = exists;
            name_directory(target, paths.temp, refusal);
        }
        return status;
    }
    // In place, a longer file keeps what follows the image.
    const bool in_place = keep_rest && exists && same_file(source, target);
    const bool written =
        write_all(file, data) && (!in_place || copy_rest(source, data.size(), file)) && FlushFileBuffers(file) != 0;
    int reason = written ? 0 : errno_of(GetLastError());
    const bool closed = CloseHandle(file) != 0;
    // The new file takes over the attributes (hidden, archive and the like)
    // of the one it replaces; its access rights come from the directory.
    if (written && closed && exists) {
        (void)SetFileAttributesW(temp, attributes);
    }
    close_source(source);
    if (!written || !closed || !move_into_place(temp, target)) {
        reason = reason != 0 ? reason : errno_of(GetLastError());
        (void)DeleteFileW(temp);
        return failed(replace_no_write, reason);
    }
    flush_directory(target, paths.temp);
    return replace_done;
}

} // namespace

replace_status replace_file(const char *path, std::span<const unsigned char> data, std::FILE *source, bool keep_rest,
                            replace_refusal &refusal)
{
    static replace_paths paths; // static: 192 KB, never on the stack
    refusal.by_directory = false;
    const replace_status status = replace_path(path, data, source, keep_rest, paths, refusal);
    const int reason = errno;
    close_source(source);
    errno = reason;
    return status;
}
