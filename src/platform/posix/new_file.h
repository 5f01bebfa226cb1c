// A new file made in the directory of the one it replaces or becomes, and
// seen under that name only once it is whole and flushed.
#ifndef SKEWDISK_PLATFORM_POSIX_NEW_FILE_H
#define SKEWDISK_PLATFORM_POSIX_NEW_FILE_H

#include <sys/stat.h>

constexpr char TEMP_NAME_TEMPLATE[] = ".skewdisk.XXXXXX";
constexpr mode_t NEW_FILE_MODE = 0666; // as creat(2) would, less the umask

struct new_file {
    int directory = -1; // borrowed from the caller
    int fd = -1;
    bool named = false; // it has a temporary name in directory
    char temp_name[sizeof TEMP_NAME_TEMPLATE] = {};
};

// Creates the file with exactly mode when exact, or with mode less the umask
// as creat(2) would. Where the file system allows it, the file has no name
// at all until it is committed, so that no kill or power loss can leave one
// behind; where it has one, a hang-up, interrupt, quit or terminate signal
// removes the file before the process dies of it.
bool create_new_file(int directory, mode_t mode, bool exact, new_file &file);

// Flushes a file's data to stable storage; false if that failed.
bool flush_file(int fd);

enum commit_result {
    commit_done,       // the file is under name
    commit_taken,      // replace was false, and a file had appeared under name
    commit_not_closed, // the file could not be closed: a write that failed late
    commit_failed,     // the file could not be put in place: its directory refused
};

// Closes the file and puts it under name: over the file there, or, when
// replace is false, only if there is still none. A file without a name is
// linked straight to name when it is new; one that replaces another needs
// two calls, a link to a temporary name and a rename over the old file, as
// no system call links a file over another. The file is removed unless it
// was committed. Once it is, the fatal signals stay blocked: the run has
// done what it was asked, and must not die now as if it had not.
commit_result commit_new_file(new_file &file, const char *name, bool replace);

// Removes a file that is not to be committed.
void discard_new_file(new_file &file);

// Makes the committed name durable. Best effort: the data already is, and a
// failure reported now would invite converting an in-place image again.
void sync_directory(int directory, const char *name);

#endif
