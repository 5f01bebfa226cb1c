// The host's own files made from what a program takes off a volume:
// directories and files inside a directory the user named, each made
// relative to its parent as that was opened, never through a link that
// is there, so that whatever names a volume holds, nothing is ever written
// outside that directory. What differs between systems is behind this.
#ifndef SKEWDISK_PLATFORM_HOST_FILES_H
#define SKEWDISK_PLATFORM_HOST_FILES_H

#include <cstdint>
#include <span>

// A directory of the host, open.
struct host_directory {
    std::intptr_t handle = -1;
};

enum host_result {
    host_done,
    host_exists, // a file of the name is there already, and stays
    host_failed, // errno holds the system's reason, as POSIX names it
};

// No time is set.
constexpr std::int64_t NO_HOST_TIME = INT64_MIN;

// Opens the directory at path as the user named it: a link to one is
// followed there, as the user gave it.
host_result open_host_directory(const char *path, host_directory &directory);

// The directory called name in parent: made, with the modes a new
// directory gets, where there is none; one that is there is opened, but a
// link is never followed (host_failed, ELOOP) and a file is no directory
// (ENOTDIR).
host_result enter_host_directory(const host_directory &parent, const char *name, host_directory &directory);

// Writes data as the file called name in directory, last modified at
// modified (seconds since 1970, UTC), or now for NO_HOST_TIME. It is seen
// under its name only once whole. A name that is taken stays as it is
// (host_exists) unless replace: then a file there, or a link, is replaced
// whole, as the safe replace does, through a new file beside it that is
// flushed to stable storage first; a link is replaced, never followed, and
// a directory is never replaced (host_failed, EISDIR).
host_result write_host_file(const host_directory &directory, const char *name, std::span<const unsigned char> data,
                            bool replace, std::int64_t modified);

// Gives the directory its modification time once its files are written;
// best effort, as tar sets them.
void set_host_directory_time(const host_directory &directory, std::int64_t modified);

void close_host_directory(host_directory &directory);

#endif
