// The commands that change the volume: add, mkdir and delete, made
// through rbf/volume_edit.h on the volume in RBF order, each whole or
// refused, dated by the clock (files_dates.h). The image is written back
// by the caller only once every change of the run is made.
#ifndef SKEWDISK_FILES_FILES_CHANGE_H
#define SKEWDISK_FILES_FILES_CHANGE_H

#include "rbf/volume_edit.h"

enum change_kind {
    change_add,
    change_mkdir,
    change_delete,
};

struct change_request {
    change_kind kind;
    const char *image;  // its name, for messages
    char *const *names; // add: the host's files; mkdir and delete: the one path
    int name_count;
    const char *into;         // add: the volume's directory they go in, or null for the root
    bool text;                // add --text: the host's line ends as carriage returns
    bool recursive;           // delete -r: a directory and everything below it
    unsigned char attributes; // add: each file's
};

// Makes the changes on the volume change holds; false, having said why on
// standard error, when one is refused: the image is then not to be written.
bool change_volume(volume_change &change, const change_request &request);

#endif
