// A small OS-9 volume with a tree on it, in RBF order: the root holds the
// file README and the directory CMDS, which holds the file ed. Every
// sector it uses is marked in the allocation map, and nothing else is.
#ifndef SKEWDISK_TESTS_TEST_TREE_H
#define SKEWDISK_TESTS_TEST_TREE_H

#include "test_volume.h"

// Where the tree's parts lie.
constexpr unsigned TREE_ROOT = 2;    // root descriptor; its entries at 3 to 10
constexpr unsigned TREE_README = 11; // descriptor; data at 12 and 13
constexpr unsigned TREE_CMDS = 14;   // descriptor; entries at 15
constexpr unsigned TREE_ED = 16;     // descriptor; data at 17 to 19
constexpr unsigned TREE_LAST_USED = 19;

inline void set_entry(track_data *image, unsigned directory_sector, unsigned index, const char *name,
                      unsigned descriptor)
{
    unsigned char *entry = lsn(image, directory_sector) + index * 32;
    const std::size_t length = std::strlen(name);
    std::memcpy(entry, name, length);
    entry[length - 1] |= 0x80;
    put_big_endian(entry + 29, descriptor, 3);
}

inline void set_descriptor(track_data *image, unsigned at, bool directory, unsigned size, unsigned start,
                           unsigned count)
{
    unsigned char *descriptor = lsn(image, at);
    descriptor[0] = directory ? 0xBF : 0x3F;
    put_big_endian(descriptor + 9, size, 4);
    put_big_endian(descriptor + 16, start, 3);
    put_big_endian(descriptor + 19, count, 2);
}

inline void mark_in_map(track_data *image, unsigned sector, bool used)
{
    unsigned char &byte = lsn(image, 1)[sector / 8];
    const auto bit = static_cast<unsigned char>(0x80U >> (sector % 8));
    byte = static_cast<unsigned char>(used ? byte | bit : byte & ~bit);
}

inline void build_test_tree(track_data *image, const char *name = "TREE")
{
    build_test_volume(image, name);
    put_big_endian(lsn(image, TREE_ROOT) + 9, 4 * 32, 4);
    set_entry(image, 3, 2, "README", TREE_README);
    set_entry(image, 3, 3, "CMDS", TREE_CMDS);
    set_descriptor(image, TREE_README, false, 300, 12, 2);
    set_descriptor(image, TREE_CMDS, true, 3 * 32, 15, 1);
    set_entry(image, 15, 0, "..", TREE_ROOT);
    set_entry(image, 15, 1, ".", TREE_CMDS);
    set_entry(image, 15, 2, "ed", TREE_ED);
    set_descriptor(image, TREE_ED, false, 700, 17, 3);
    for (unsigned n = 0; n <= TREE_LAST_USED; ++n) {
        mark_in_map(image, n, true);
    }
}

// Where a deep tree's parts lie: the root's descriptor at 2 and its entries
// at 3; directory k (from 0) at 4 + 2k, its entries just after; then the
// files "a" and "b", which share the one data sector after them.
constexpr unsigned deep_tree_shared_sector(unsigned depth)
{
    return 6 + 2 * depth;
}

// A sound tree but for one sector shared: depth directories, each named
// name (1 to 29 characters) and each holding the next, the last holding
// the files "a" and "b". It fills the disk at a depth of 276.
inline void build_deep_tree(track_data *image, unsigned depth, const char *name)
{
    test_volume_layout layout;
    layout.root_sectors = 1;
    build_test_volume(image, "DEEP", layout);
    put_big_endian(lsn(image, TREE_ROOT) + 9, 3 * 32, 4);
    unsigned parent = TREE_ROOT;
    unsigned entries = 3; // the sector of the parent's entries
    for (unsigned k = 0; k < depth; ++k) {
        const unsigned at = 4 + 2 * k;
        set_entry(image, entries, 2, name, at);
        set_descriptor(image, at, true, 3 * 32, at + 1, 1);
        set_entry(image, at + 1, 0, "..", parent);
        set_entry(image, at + 1, 1, ".", at);
        parent = at;
        entries = at + 1;
    }
    const unsigned shared = deep_tree_shared_sector(depth);
    put_big_endian(lsn(image, parent) + 9, 4 * 32, 4);
    set_entry(image, entries, 2, "a", shared - 2);
    set_entry(image, entries, 3, "b", shared - 1);
    set_descriptor(image, shared - 2, false, 256, shared, 1);
    set_descriptor(image, shared - 1, false, 256, shared, 1);
    for (unsigned n = 0; n <= shared; ++n) {
        mark_in_map(image, n, true);
    }
}

#endif
