// Replacing a file with new contents so that it is never seen torn: the
// whole contents or the old file, never a mix. Everything that differs
// between the platforms lives behind this one function.
#ifndef SKEWDISK_PLATFORM_REPLACE_FILE_H
#define SKEWDISK_PLATFORM_REPLACE_FILE_H

#include <cstddef>
#include <cstdio>
#include <span>

enum replace_status {
    replace_done,     // written, flushed to stable storage and in place
    replace_no_open,  // the destination may not be written, or nothing could be made to write to
    replace_no_write, // writing, flushing, closing or renaming failed
};

// What refused a replace that failed, beyond errno's reason.
constexpr std::size_t REFUSING_DIRECTORY_BYTES = 4096;
struct replace_refusal {
    bool by_directory; // the destination's directory: no new file could be made in it, or put in place there
    bool replacing;    // then: the destination was there to be replaced, else it was to be made
    char directory[REFUSING_DIRECTORY_BYTES]; // that directory, whole; empty where the system cannot tell
};

// Writes data to path, which is opened as the system allows any program
// to open it. A regular file, or a name with no file yet, is replaced
// atomically through a new file in the same directory: on failure that
// file is removed and path is left as it was. A name that another program
// makes meanwhile is then replaced as any existing file is: the last
// writer wins. A symbolic link stays a link, and the file it leads to is
// replaced; a dangling one gets its file only when the whole of it is put
// in place. A device, a pipe, a file mounted on its own, or a file reached
// through a link to an open descriptor (/dev/stdout) is written through,
// as cp(1) writes it.
//
// source is the stream that data was read from. When keep_rest is set and
// path is that same file, however named, whatever the file holds past the
// first data.size() bytes is kept after the new data, holes and all: a
// bare image converted in place keeps whatever follows the image. When
// that cannot be told, it is a failure. A container read into a bare
// image keeps nothing of itself. source is closed by the time this
// returns: on Windows before path is replaced, which Windows refuses over
// an open file.
//
// On failure errno holds the system's reason, as POSIX names it (EISDIR for
// a directory, EACCES for a file that may not be written), so that the
// caller can say why, and refusal says whether the destination's directory
// is what refused: a file that may be written, in a directory that may
// not, cannot be replaced through a new file beside it, and errno alone
// would blame the file.
//
// Once path has been replaced, the hang-up, interrupt, quit and terminate
// signals stay blocked for the rest of the process: the run has done what
// was asked, and must not end by a signal, which would say that it did not.
replace_status replace_file(const char *path, std::span<const unsigned char> data, std::FILE *source, bool keep_rest,
                            replace_refusal &refusal);

#endif
