// Putting bytes into an open file: all of them, and the rest of another
// file with its holes kept.
#ifndef SKEWDISK_PLATFORM_POSIX_WRITE_H
#define SKEWDISK_PLATFORM_POSIX_WRITE_H

#include <cstddef>
#include <span>

#include <sys/types.h>

// Writes all of data at the file's offset; false on any failure,
// including a write that makes no progress.
bool write_all(int fd, std::span<const unsigned char> data);

// Copies the file open as from, from offset at to its end, to the same
// offsets in to, and gives to the same length. Holes stay holes, as
// cp --sparse=auto keeps them, where the file systems can tell and make them.
bool copy_rest(int from, off_t at, int to);

// Gives the file exactly length bytes. One that has them already is left
// as it is: FAT through FUSE refuses every change of length, even to the
// one the file has.
bool set_length(int fd, off_t length);

#endif
