// What a destination name means, as the kernel resolves it: the open file it
// names and, for a regular file, the directory entry that may be replaced.
#ifndef SKEWDISK_PLATFORM_POSIX_DESTINATION_H
#define SKEWDISK_PLATFORM_POSIX_DESTINATION_H

#include <climits>
#include <cstddef>
#include <span>

#include <sys/stat.h>

enum destination_kind {
    destination_absent, // no file yet: a new one is made in directory, under
                        // name, which a dangling link may have led to
    destination_entry,  // a regular file whose entry directory/name is it
    destination_stream, // written through fd: a device, a pipe, a socket, a
                        // file mounted on its own, or a file reached through
                        // a magic link such as /dev/stdout
};

struct destination {
    destination_kind kind = destination_absent;
    int fd = -1;           // open for writing, except when absent
    struct stat file = {}; // of fd
    int directory = -1;    // absent, entry: the directory that holds name
    char name[NAME_MAX + 1] = {};
};

enum find_result {
    find_done,    // found says what path is
    find_refused, // it may not be written, or what it is cannot be told
    find_moved,   // another program changed the name meanwhile: look again
};

// Opens path for writing without cutting it, so that the kernel's rules
// decide whether it may be written, then says which kind it is. A dangling
// link is followed as the kernel would follow it, but creates nothing. A
// regular file whose name no longer leads to it once it is open, or a file
// that appears where there was none, is moved: never written through, as a
// reader holding it open would see it change and the name would not get
// the image. Nothing is ever changed here. A FIFO waits for its reader
// here, as any open for writing does.
find_result find_destination(const char *path, destination &found);

// Closes whatever find_destination opened.
void release_destination(destination &found);

// The whole path of the directory that holds found's name, for a message,
// in text, or an empty text where the system cannot tell it or it would
// not fit. errno is kept.
void name_directory(const destination &found, std::span<char> text);

#endif
