// Replacing a file with new contents so that it is never seen torn: the
// whole contents or the old file, never a mix. This is the tool's one
// platform-specific unit.
#ifndef SKEWDISK_REPLACE_FILE_H
#define SKEWDISK_REPLACE_FILE_H

#include <cstddef>

enum replace_status {
    replace_done,     // written, flushed to stable storage and in place
    replace_no_open,  // nothing could be opened or created to write to
    replace_no_write, // writing, flushing, closing or renaming failed
};

// Writes size bytes at data to path. A regular file, or a path that does not
// exist yet, is replaced atomically through a temporary file in the same
// directory; on failure that file is removed and path is left as it was.
// A symbolic link keeps being a link: the file it names is replaced. An
// existing device, pipe or other special file is written directly, since
// it cannot be renamed over.
replace_status replace_file(const char *path, const unsigned char *data, std::size_t size);

#endif
