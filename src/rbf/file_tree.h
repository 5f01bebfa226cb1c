// The whole tree of files below a directory, depth first, each with its
// path. The walk is bounded by the volume: each descriptor is met once,
// and an entry that leads back to one already met (a directory that holds
// itself, two that hold each other) is that entry's fault, never followed.
#ifndef SKEWDISK_RBF_FILE_TREE_H
#define SKEWDISK_RBF_FILE_TREE_H

#include "rbf/volume_files.h"

#include <cstddef>
#include <cstdint>

// Each directory on a path has a descriptor of its own, so a path holds
// no more names than the volume holds sectors, each a '/' and up to 29
// bytes.
constexpr std::size_t TREE_MOST_DEPTH = FILES_MOST_SECTORS;
constexpr std::size_t TREE_PATH_BYTES = TREE_MOST_DEPTH * (1 + ENTRY_NAME_BYTES);

struct tree_level {
    std::uint32_t descriptor; // of a directory being read
    std::uint32_t next;       // its next entry
    std::size_t path_length;  // its path's
};

// Some 30 KB: the caller keeps it.
struct tree_walk {
    directory_cursor cursor{}; // of the directory being read
    tree_level above[TREE_MOST_DEPTH]{};
    std::size_t depth = 0; // directories above the cursor's
    sector_set met;        // descriptors already in the tree
    char path[TREE_PATH_BYTES + 1]{};
    std::size_t path_length = 0; // the cursor's directory's
};

struct tree_item {
    directory_entry entry;
    // The entry's path below the top, "/CMDS/ed", as its names' bytes, and
    // terminated; for a fault of a directory's entries (files_no_name_mark,
    // files_entries_unreadable), the directory's own, "" for the top.
    // Valid until the next call.
    const char *path = nullptr;
    std::size_t path_length = 0;
    std::size_t depth = 0;  // 1 for the top's entries
    bool directory = false; // a directory, read: its entries come next
};

// Starts a walk of the tree below the directory whose descriptor is at top.
files_fault open_tree(const rbf_files &volume, std::uint32_t top, tree_walk &walk);

// The next entry of the tree, a directory before its entries; false at
// the end. An entry whose fault is not files_ok is not followed.
bool next_in_tree(const rbf_files &volume, tree_walk &walk, tree_item &item);

#endif
