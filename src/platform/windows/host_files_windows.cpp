// Every name is made and opened relative to its parent's handle through
// NtCreateFile, which takes a directory's handle and a name in it as
// openat(2) takes them, with FILE_OPEN_REPARSE_POINT, so that a link or a
// junction planted among the names is opened as what it is, never
// followed. A file is written under a name of its own and renamed into
// place, relative to the same handle, once whole.
#include "platform/host_files.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "platform/windows/windows_path.h"
#include "platform/windows/windows_write.h"

#include <winternl.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <span>

namespace {

constexpr ULONG SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG SYNCHRONOUS = 0x00000020;      // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG NOT_DIRECTORY = 0x00000040;    // FILE_NON_DIRECTORY_FILE
constexpr ULONG CASE_INSENSITIVE = 0x00000040; // OBJ_CASE_INSENSITIVE, as Windows opens every name
constexpr NTSTATUS NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035);
constexpr ACCESS_MASK DIRECTORY_ACCESS = FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE |
                                         FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK FILE_ACCESS = GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr int TEMP_ATTEMPTS = 100;
constexpr std::size_t NAME_CHARACTERS = 64; // a volume's name, as the host holds it, or a new file's
constexpr std::uint64_t TICKS_PER_SECOND = 10000000;
constexpr std::uint64_t SECONDS_1601_TO_1970 = 11644473600;
constexpr unsigned BITS_PER_DWORD = 32;

using nt_create_file = NTSTATUS(NTAPI *)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                         ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using nt_set_information = NTSTATUS(NTAPI *)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using nt_status_error = ULONG(NTAPI *)(NTSTATUS);
constexpr auto RENAME_INFORMATION = static_cast<FILE_INFORMATION_CLASS>(10); // FileRenameInformation

// ntdll is in every process: its calls are asked for by name, so that the
// programs import no DLL beyond those every Windows has.
template <typename Function> Function from_ntdll(const char *name)
{
    FARPROC found = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a function's address, as the system hands it out
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

HANDLE handle_of(const host_directory &directory)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast): kept as an integer
    return reinterpret_cast<HANDLE>(directory.handle);
}

std::intptr_t integer_of(HANDLE handle)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): kept as an integer
    return reinterpret_cast<std::intptr_t>(handle);
}

// The system's reason, in errno as POSIX names it.
int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_NAME:
        return EINVAL;
    default:
        return EIO;
    }
}

host_result failed(int error)
{
    errno = error;
    return host_failed;
}

host_result failed_by(DWORD error)
{
    return failed(errno_of(error));
}

// A name as the host holds it, which comes as UTF-8.
bool wide_name(const char *name, wchar_t (&wide)[NAME_CHARACTERS])
{
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, static_cast<int>(NAME_CHARACTERS)) != 0;
}

// Opens or makes name in parent; status says how it went.
HANDLE open_in(HANDLE parent, const wchar_t *name, ACCESS_MASK access, ULONG disposition, ULONG options,
               NTSTATUS &status)
{
    static const auto create = from_ntdll<nt_create_file>("NtCreateFile");
    const auto bytes = static_cast<USHORT>(std::wcslen(name) * sizeof(wchar_t));
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the system reads the name and never writes it
    UNICODE_STRING text{bytes, bytes, const_cast<wchar_t *>(name)};
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &text, CASE_INSENSITIVE, parent, nullptr);
    IO_STATUS_BLOCK done{};
    HANDLE handle = INVALID_HANDLE_VALUE;
    status = create(&handle, access, &attributes, &done, nullptr, FILE_ATTRIBUTE_NORMAL, SHARE_ALL, disposition,
                    options | SYNCHRONOUS | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    return NT_SUCCESS(status) ? handle : INVALID_HANDLE_VALUE;
}

DWORD error_of(NTSTATUS status)
{
    static const auto to_error = from_ntdll<nt_status_error>("RtlNtStatusToDosError");
    return to_error(status);
}

DWORD attributes_of(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(handle, &information) != 0 ? information.dwFileAttributes : 0;
}

bool set_time(HANDLE handle, std::int64_t modified)
{
    if (modified == NO_HOST_TIME) {
        return true;
    }
    const std::uint64_t ticks = (static_cast<std::uint64_t>(modified) + SECONDS_1601_TO_1970) * TICKS_PER_SECOND;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> BITS_PER_DWORD)};
    return SetFileTime(handle, nullptr, nullptr, &time) != 0;
}

// A new file in directory under a name no other file has.
HANDLE create_temp(HANDLE directory)
{
    static wide_path name; // static: 64 KB is too much for a stack frame worth having
    for (int attempt = 0; attempt < TEMP_ATTEMPTS; ++attempt) {
        std::size_t length = 0;
        if (!append(name, length, L".skewdisk-") || !append_hex(name, length, GetCurrentProcessId()) ||
            !append(name, length, L"-") || !append_hex(name, length, GetTickCount() + static_cast<DWORD>(attempt)) ||
            !append(name, length, L".tmp")) {
            return INVALID_HANDLE_VALUE;
        }
        NTSTATUS status = 0;
        HANDLE file = open_in(directory, name, FILE_ACCESS, FILE_CREATE, NOT_DIRECTORY, status);
        if (file != INVALID_HANDLE_VALUE || status != NAME_COLLISION) {
            if (file == INVALID_HANDLE_VALUE) {
                errno = errno_of(error_of(status));
            }
            return file;
        }
    }
    errno = EEXIST;
    return INVALID_HANDLE_VALUE;
}

void discard(HANDLE file)
{
    FILE_DISPOSITION_INFO gone{TRUE};
    (void)SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
    (void)CloseHandle(file);
}

// Gives file the name name in directory, over a file there only when
// replace: the system's own call, which takes a name relative to a
// directory's handle as SetFileInformationByHandle may not.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the file, then the directory it is named in
NTSTATUS rename_into(HANDLE file, HANDLE directory, const wchar_t *name, bool replace)
{
    static const auto set_information = from_ntdll<nt_set_information>("NtSetInformationFile");
    // Room for the record and a name.
    static unsigned char record[sizeof(FILE_RENAME_INFO) + NAME_CHARACTERS * sizeof(wchar_t)];
    std::memset(record, 0, sizeof record);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the record the call reads, in room of its size
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(record);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): the record's own field, as the system defines it
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = directory;
    info->FileNameLength = static_cast<DWORD>(std::wcslen(name) * sizeof(wchar_t));
    std::memcpy(info->FileName, name, info->FileNameLength);
    IO_STATUS_BLOCK done{};
    return set_information(file, &done, info, static_cast<ULONG>(sizeof record), RENAME_INFORMATION);
}

} // namespace

host_result open_host_directory(const char *path, host_directory &directory)
{
    static wide_path wide;
    directory.handle = integer_of(INVALID_HANDLE_VALUE);
    if (!widen(path, wide)) {
        return failed(EINVAL);
    }
    HANDLE handle =
        CreateFileW(wide, DIRECTORY_ACCESS, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return failed_by(GetLastError());
    }
    if ((attributes_of(handle) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        (void)CloseHandle(handle);
        return failed(ENOTDIR);
    }
    directory.handle = integer_of(handle);
    return host_done;
}

host_result enter_host_directory(const host_directory &parent, const char *name, host_directory &directory)
{
    directory.handle = integer_of(INVALID_HANDLE_VALUE);
    wchar_t wide[NAME_CHARACTERS];
    if (!wide_name(name, wide)) {
        return failed(EINVAL);
    }
    NTSTATUS status = 0;
    HANDLE handle = open_in(handle_of(parent), wide, DIRECTORY_ACCESS, FILE_OPEN_IF, FILE_DIRECTORY_FILE, status);
    if (handle == INVALID_HANDLE_VALUE) {
        return failed_by(error_of(status));
    }
    // A link or a junction is opened as itself, and refused for what it is.
    if ((attributes_of(handle) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        (void)CloseHandle(handle);
        return failed(ELOOP);
    }
    directory.handle = integer_of(handle);
    return host_done;
}

host_result write_host_file(const host_directory &directory, const char *name, std::span<const unsigned char> data,
                            bool replace, std::int64_t modified)
{
    wchar_t wide[NAME_CHARACTERS];
    if (!wide_name(name, wide)) {
        return failed(EINVAL);
    }
    HANDLE parent = handle_of(directory);
    NTSTATUS status = 0;
    HANDLE there = open_in(parent, wide, FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_OPEN, 0, status);
    if (there != INVALID_HANDLE_VALUE) {
        const DWORD attributes = attributes_of(there);
        (void)CloseHandle(there);
        if (!replace) {
            return host_exists;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            return failed(EISDIR);
        }
    }
    HANDLE file = create_temp(parent);
    if (file == INVALID_HANDLE_VALUE) {
        return host_failed;
    }
    if (!write_all(file, data) || !set_time(file, modified) || (replace && FlushFileBuffers(file) == 0)) {
        const DWORD error = GetLastError();
        discard(file);
        return failed_by(error);
    }
    status = rename_into(file, parent, wide, replace);
    if (!NT_SUCCESS(status)) {
        discard(file);
        return status == NAME_COLLISION ? host_exists : failed_by(error_of(status));
    }
    return CloseHandle(file) != 0 ? host_done : failed_by(GetLastError());
}

void set_host_directory_time(const host_directory &directory, std::int64_t modified)
{
    (void)set_time(handle_of(directory), modified);
}

void close_host_directory(host_directory &directory)
{
    if (handle_of(directory) != INVALID_HANDLE_VALUE) {
        (void)CloseHandle(handle_of(directory));
        directory.handle = integer_of(INVALID_HANDLE_VALUE);
    }
}
