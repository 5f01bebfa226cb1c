// Changing an OS-9 RBF volume as an RBF tool does: a file added, a
// directory made, a file or a directory deleted. Each change is checked
// whole before a byte is written, so that it is made whole or not at all;
// each adds the sectors it wrote to written, so that a caller re-encodes
// only their tracks. Space is taken from the allocation map's first free
// clusters, and never where a file of the tree lies, whatever the map says.
#ifndef SKEWDISK_RBF_VOLUME_EDIT_H
#define SKEWDISK_RBF_VOLUME_EDIT_H

#include "rbf/file_tree.h"
#include "rbf/volume_files.h"

#include <cstddef>
#include <cstdint>

constexpr unsigned char FILE_ATTRIBUTES = 0x0B;      // pr w r, as an RBF tool's copy gives
constexpr unsigned char DIRECTORY_ATTRIBUTES = 0xBF; // d s pe pw pr e w r
constexpr std::uint32_t DIRECTORY_SECTORS = 8;       // a new directory's, and what a full one grows by

// The volume to change: the image it lies in, in RBF order, which a change
// writes, and the sectors the caller could not read, or nullptr. Some
// 30 KB: the caller keeps it.
struct volume_change {
    track_data *image = nullptr;
    std::uint32_t image_sectors = 0;
    const sector_set *lost = nullptr;
    sector_set written; // every sector the changes have written, added to by each
    tree_walk walk;     // room for the walks a change makes of the tree
};

// What a new entry is: its name (1 to 29 bytes of printable ASCII, no '/',
// neither "." nor ".."), who owns it and when it is made.
struct new_entry {
    const unsigned char *name = nullptr;
    std::size_t name_length = 0;
    unsigned char attributes = FILE_ATTRIBUTES; // a file's; a directory's are DIRECTORY_ATTRIBUTES
    std::uint16_t owner = 0;
    file_date date{}; // FD.DAT, and FD.Creat's year, month and day
};

// Adds a file of size bytes to the directory whose descriptor is at
// directory: a descriptor and the least whole clusters that hold its bytes
// (a sector at least), in as few segments as the free space allows, then
// its entry, in the first free one, or after the last, the directory
// grown by DIRECTORY_SECTORS where it is full. Gives the new descriptor's LSN.
files_fault add_file(volume_change &change, std::uint32_t directory, const new_entry &file, const unsigned char *bytes,
                     std::uint32_t size, std::uint32_t &descriptor);

// Makes a directory in the one at parent: a descriptor, DIRECTORY_SECTORS
// of entries ("..", the parent, and ".", itself), and its entry in the
// parent.
files_fault make_directory(volume_change &change, std::uint32_t parent, const new_entry &directory,
                           std::uint32_t &descriptor);

// Deletes the entry named name (any case) from the directory at directory,
// and gives back the clusters of the file it leads to. A directory must be
// empty, unless recursive, when everything below it goes too.
files_fault delete_entry(volume_change &change, std::uint32_t directory, const file_name &name, bool recursive);

#endif
