#include "replace_file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>

namespace {

constexpr std::size_t WIDE_PATH_CAPACITY = 32768; // the longest path Windows allows
constexpr DWORD MOST_PER_WRITE = 1U << 30;
constexpr int TEMP_ATTEMPTS = 100;
constexpr wchar_t TEMP_PREFIX[] = L".skewdisk-";
constexpr wchar_t TEMP_SUFFIX[] = L".tmp";

using wide_path = wchar_t[WIDE_PATH_CAPACITY];

// Static: 64 KB each is too much for a stack frame worth having.
wide_path target;
wide_path temp;

// Paths arrive in the process code page, which the manifest makes UTF-8:
// the same reading the C library gives the source's path.
bool widen(const char *path, wide_path &wide)
{
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, static_cast<int>(WIDE_PATH_CAPACITY)) != 0;
}

// Length of the directory part of path, its final separator (or the colon
// of a drive such as "C:") included.
std::size_t directory_length(const wchar_t *path)
{
    std::size_t keep = 0;
    for (std::size_t i = 0; path[i] != L'\0'; ++i) {
        if (path[i] == L'\\' || path[i] == L'/' || (i == 1 && path[i] == L':')) {
            keep = i + 1;
        }
    }
    return keep;
}

bool append(wide_path &path, std::size_t &length, const wchar_t *text)
{
    for (; *text != L'\0'; ++text) {
        if (length + 1 >= WIDE_PATH_CAPACITY) {
            return false;
        }
        path[length++] = *text;
    }
    path[length] = L'\0';
    return true;
}

bool append_hex(wide_path &path, std::size_t &length, DWORD value)
{
    constexpr wchar_t DIGITS[] = L"0123456789abcdef";
    constexpr unsigned BITS_PER_DIGIT = 4;
    constexpr unsigned DIGIT_COUNT = 8;
    constexpr DWORD DIGIT_MASK = 0xF;
    wchar_t text[DIGIT_COUNT + 1] = {};
    for (unsigned i = 0; i < DIGIT_COUNT; ++i) {
        text[DIGIT_COUNT - 1 - i] = DIGITS[(value >> (i * BITS_PER_DIGIT)) & DIGIT_MASK];
    }
    return append(path, length, text);
}

bool write_all(HANDLE file, const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        const DWORD chunk = size > MOST_PER_WRITE ? MOST_PER_WRITE : static_cast<DWORD>(size);
        DWORD written = 0;
        if (WriteFile(file, data, chunk, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A device such as NUL or CON, or a pipe: it cannot be renamed over.
bool is_special(const wchar_t *path)
{
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD type = GetFileType(file);
    (void)CloseHandle(file);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

replace_status write_special(const wchar_t *path, const unsigned char *data, std::size_t size)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return replace_no_open;
    }
    const bool written = write_all(file, data, size);
    const bool closed = CloseHandle(file) != 0;
    return written && closed ? replace_done : replace_no_write;
}

// Creates a new file beside the target, under a name no other file has.
HANDLE create_temp()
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
    HANDLE other = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION theirs{};
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands out handles as integers
    HANDLE read_from = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(source)));
    const bool same = GetFileInformationByHandle(read_from, &mine) != 0 &&
                      GetFileInformationByHandle(other, &theirs) != 0 &&
                      mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
                      mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
    (void)CloseHandle(other);
    return same;
}

// The rest of the source, from just past the image to its end.
bool copy_rest(std::FILE *source, HANDLE file)
{
    static unsigned char chunk[65536]; // static: never from the heap
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, source)) > 0) {
        if (!write_all(file, chunk, got)) {
            return false;
        }
    }
    return std::ferror(source) == 0;
}

void close_source(std::FILE *&source)
{
    if (source != nullptr) {
        (void)std::fclose(source);
        source = nullptr;
    }
}

// Closes source before the move, which Windows refuses over an open file.
replace_status replace_path(const char *path, const unsigned char *data, std::size_t size, std::FILE *&source)
{
    // No file has an empty name; without this check the temporary file
    // would be made, and only the rename would fail.
    if (path[0] == '\0' || !widen(path, target)) {
        return replace_no_open;
    }
    if (is_special(target)) {
        return write_special(target, data, size);
    }
    // A read-only file could never be opened for writing, and is not
    // replaced behind its owner's back now.
    const DWORD attributes = GetFileAttributesW(target);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return replace_no_open;
    }

    HANDLE file = create_temp();
    if (file == INVALID_HANDLE_VALUE) {
        return replace_no_open;
    }
    // In place, a longer file keeps what follows the image.
    const bool in_place = exists && same_file(source, target);
    const bool written =
        write_all(file, data, size) && (!in_place || copy_rest(source, file)) && FlushFileBuffers(file) != 0;
    const bool closed = CloseHandle(file) != 0;
    // The new file takes over the attributes (hidden, archive and the like)
    // of the one it replaces; its access rights come from the directory.
    if (written && closed && exists) {
        (void)SetFileAttributesW(temp, attributes);
    }
    close_source(source);
    if (!written || !closed || MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        (void)DeleteFileW(temp);
        return replace_no_write;
    }
    return replace_done;
}

} // namespace

replace_status replace_file(const char *path, const unsigned char *data, std::size_t size, std::FILE *source)
{
    const replace_status status = replace_path(path, data, size, source);
    close_source(source);
    return status;
}
