// Putting bytes into an open file of the system, all of them: the safe
// replace and the host's files write alike.
#ifndef SKEWDISK_PLATFORM_WINDOWS_WRITE_H
#define SKEWDISK_PLATFORM_WINDOWS_WRITE_H

#include <span>

#include <windows.h>

// Writes all of data at the file's position, in pieces that WriteFile
// takes; false on any failure, GetLastError's reason, including a write
// that makes no progress.
bool write_all(HANDLE file, std::span<const unsigned char> data);

#endif
