// A path that the user gave, "CMDS/ed" or "/CMDS/ed", followed down the
// volume's tree to what it names, with its entry and its path in the
// volume's own names; or, for a new name, to the directory it goes in.
#ifndef SKEWDISK_FILES_VOLUME_PATHS_H
#define SKEWDISK_FILES_VOLUME_PATHS_H

#include "rbf/file_tree.h"
#include "rbf/volume_files.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct resolved_path {
    bool root = true;             // the path names the root
    std::uint32_t descriptor = 0; // of what it names
    directory_entry entry;        // its entry, unless it is the root
    // "/CMDS/ed" as the volume spells its names, "" for the root; its
    // names' bytes, terminated.
    char path[TREE_PATH_BYTES + 1]{};
    std::size_t path_length = 0;
    // Where each name of the path begins in path, past its '/': a name may
    // hold a '/' of its own.
    std::size_t name_at[TREE_MOST_DEPTH]{};
    std::size_t depth = 0;
};

// Name k of a resolved path, from 0.
std::span<const char> path_name(const resolved_path &resolved, std::size_t k);

// What text names, each name matched in any case, as OS-9 matches them.
// Empty names ("//", a leading or trailing '/') are passed over; "" and
// "/" are the root.
files_fault resolve_path(const rbf_files &volume, const char *text, resolved_path &resolved);

// The directory a new entry text names goes in, resolved, and its last
// name, as given; files_name_empty where text names the root.
files_fault resolve_parent(const rbf_files &volume, const char *text, resolved_path &parent,
                           std::span<const char> &name);

// True when the fields are a directory's.
bool is_directory(const file_fields &fields);

#endif
