// Paths as the Windows calls want them: wide, whole, with links resolved,
// and in the long form (a \\?\ prefix), so that only the destination's
// own length is limited, not MAX_PATH.
#ifndef SKEWDISK_PLATFORM_WINDOWS_PATH_H
#define SKEWDISK_PLATFORM_WINDOWS_PATH_H

#include <cstddef>

#include <windows.h>

constexpr std::size_t WIDE_PATH_CAPACITY = 32768; // the longest path Windows allows

using wide_path = wchar_t[WIDE_PATH_CAPACITY];

// Paths arrive in the process code page, which the manifest makes UTF-8:
// the same reading the C library gives the source's path.
bool widen(const char *path, wide_path &wide);

// The file that given finally names, symbolic links and junctions
// followed, in the long form; a name with no file yet is made whole and
// given the prefix.
bool resolve_path(const wchar_t *given, wide_path &target);

// Length of the directory part of path, its final separator included.
std::size_t directory_length(const wchar_t *path);

// Appends text, or the eight hex digits of value, at length; false when
// the path would be too long.
bool append(wide_path &path, std::size_t &length, const wchar_t *text);
bool append_hex(wide_path &path, std::size_t &length, DWORD value);

#endif
