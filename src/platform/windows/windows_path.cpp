/*
 * Converts narrow paths to wide ones, finds the long form of a path and builds names piece by
 * piece in fixed buffers. resolve_path asks the system through an open handle, and works from the
 * text alone when nothing can be opened. Pieces are joined by append, which holds the bounds
 * check. The fallback goes through one static buffer, so calls to resolve_path must not overlap.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "platform/windows/windows_path.h"

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr wchar_t LONG_PREFIX[] = L"\\\\?\\";
constexpr wchar_t LONG_UNC_PREFIX[] = L"\\\\?\\UNC\\";

wide_path whole; // static: 64 KB is too much for a stack frame worth having

bool starts_with(const wchar_t *text, const wchar_t *prefix)
{
    for (; *prefix != L'\0'; ++text, ++prefix) {
        if (*text != *prefix) {
            return false;
        }
    }
    return true;
}

} // namespace

bool widen(const char *path, wide_path &wide)
{
    // The length -1 takes in the terminator, so an empty path converts to one character and
    // succeeds.
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, static_cast<int>(WIDE_PATH_CAPACITY)) != 0;
}

bool resolve_path(const wchar_t *given, wide_path &target)
{
    // Opened to ask, not to read or write: no other program's sharing
    // is in the way.
    HANDLE file = CreateFileW(given, 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const DWORD length =
            GetFinalPathNameByHandleW(file, target, WIDE_PATH_CAPACITY, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        (void)CloseHandle(file);
        // When the buffer is too small the call returns the size it needs, not 0, hence both
        // bounds.
        return length > 0 && length < WIDE_PATH_CAPACITY;
    }
    const DWORD length = GetFullPathNameW(given, WIDE_PATH_CAPACITY, whole, nullptr);
    if (length == 0 || length >= WIDE_PATH_CAPACITY) {
        return false;
    }
    std::size_t at = 0;
    // Tested before the UNC case, since this prefix starts with two backslashes as well.
    if (starts_with(whole, LONG_PREFIX)) {
        return append(target, at, whole);
    }
    if (starts_with(whole, L"\\\\")) { // \\server\share\... is \\?\UNC\server\share\...
        return append(target, at, LONG_UNC_PREFIX) && append(target, at, &whole[2]);
    }
    return append(target, at, LONG_PREFIX) && append(target, at, whole);
}

std::size_t directory_length(const wchar_t *path)
{
    std::size_t keep = 0;
    for (std::size_t i = 0; path[i] != L'\0'; ++i) {
        // A colon counts only after a drive letter's place: C:name gives 2, C:\dir\name gives 7, a
        // bare name 0.
        if (path[i] == L'\\' || path[i] == L'/' || (i == 1 && path[i] == L':')) {
            keep = i + 1;
        }
    }
    return keep;
}

bool append(wide_path &path, std::size_t &length, const wchar_t *text)
{
    for (; *text != L'\0'; ++text) {
        // One place stays free for the terminator. On failure the part already copied remains,
        // unterminated, and length has moved.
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
        // Filled from the right, so 0x1A2B becomes 00001a2b.
        text[DIGIT_COUNT - 1 - i] = DIGITS[(value >> (i * BITS_PER_DIGIT)) & DIGIT_MASK];
    }
    return append(path, length, text);
}
