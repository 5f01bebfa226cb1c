// The system's reason that a file could not be opened, as an errno value
// that strerror() words alike on every system, for skewdisk --verbose.
#ifndef SKEWDISK_PLATFORM_SYSTEM_REASON_H
#define SKEWDISK_PLATFORM_SYSTEM_REASON_H

// error as the C library set it when fopen(path) failed, made as exact as
// POSIX words it: Windows refuses to open a directory as a file with
// EACCES, where POSIX says EISDIR.
int open_reason(const char *path, int error);

#endif
