// The list command: a directory's entries, or the whole tree below it,
// one a line as an RBF tool's extended listing shows them (attributes,
// owner, last modified, created, size, descriptor, name), or one JSON
// object each; each entry hit by a sector that could not be read is
// flagged with the sectors' LSNs.
#ifndef SKEWDISK_FILES_FILES_LISTING_H
#define SKEWDISK_FILES_FILES_LISTING_H

#include "rbf/file_tree.h"
#include "rbf/volume_files.h"

#include <cstddef>
#include <cstdint>
#include <span>

// What a listing shows of one entry, in text and in JSON alike.
struct entry_view {
    std::span<const char> path;      // the entry's on the volume, "/CMDS/ed"; a directory's own for a fault of
                                     // its entries
    const file_name *name = nullptr; // the entry's name; null where none could be read
    bool known = false;              // fields were read from its descriptor
    file_fields fields{};
    std::uint32_t descriptor = 0;
    sector_set lost; // its sectors that could not be read
    std::uint32_t lost_count = 0;
    files_fault fault; // what could not be read of it, or files_ok
};

// The entry as the volume gives it: its descriptor's fields, the sectors
// of it lost, and what could not be read.
void view_entry(const rbf_files &volume, const directory_entry &entry, entry_view &view);

// Room for a path shown: a directory's that the user named, and an
// entry's below it.
constexpr std::size_t SHOWN_PATH_BYTES = 2 * TREE_PATH_BYTES + 1;
using shown_path = char[SHOWN_PATH_BYTES + 1];

// Gives view its path, in room: the first prefix bytes there, its
// directory's, and below after them, terminated.
void place_path(entry_view &view, shown_path &room, std::size_t prefix, std::span<const char> below);

// Views an entry of a directory, its path in room the first prefix bytes
// there and "/" and its name after them (nothing after them for an entry
// of no name).
void view_entry_below(const rbf_files &volume, const directory_entry &entry, entry_view &view, shown_path &room,
                      std::size_t prefix);

// FD.ATT as the listing shows it: d s e w r e w r (directory, shareable,
// public execute, write and read, then the owner's), each clear one '-'.
constexpr std::size_t ATTRIBUTE_LETTERS = 8;
void attribute_letters(unsigned char attributes, char (&letters)[ATTRIBUTE_LETTERS + 1]);

struct list_request {
    const char *image; // its name, for messages
    const char *path;  // on the volume; null for the root
    bool recursive;
    bool json;
};

// Lists what request asks on standard output, and says each fault on
// standard error (in the JSON instead, with json); returns the status.
int list_volume(const rbf_files &volume, const list_request &request);

#endif
