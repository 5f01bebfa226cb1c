// The extract command: files, or with -r whole directories, written under
// a directory of the host as tar writes them, nothing outside it, no link
// followed, no file there overwritten unless asked, and each name made one
// the host can hold, the change said.
#ifndef SKEWDISK_FILES_FILES_EXTRACT_H
#define SKEWDISK_FILES_FILES_EXTRACT_H

#include "rbf/volume_files.h"

struct extract_request {
    const char *image;  // its name, for messages
    char *const *paths; // on the volume; none for the root
    int path_count;
    const char *directory; // -C: the host's directory to write under
    bool recursive;        // -r: whole directories
    bool text;             // --text: carriage returns as the host's line ends
    bool overwrite;        // --overwrite: replace a file that is there
    bool salvage;          // --salvage: write a file hit by a lost sector, its markers in place
};

// Writes what request asks and says each file not written, and why, on
// standard error; returns the status.
int extract_files(const rbf_files &volume, const extract_request &request);

#endif
