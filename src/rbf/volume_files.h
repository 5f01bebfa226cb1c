// The files of an OS-9 RBF volume as a user sees them: a path to its
// descriptor, a directory's entries with their descriptors' fields, a
// file's bytes, and which of its sectors could not be read. Pure functions
// over an image in RBF order of up to 40 tracks; nothing outside DD.TOT or
// the image is ever read, and every fault is a value naming what and where.
#ifndef SKEWDISK_RBF_VOLUME_FILES_H
#define SKEWDISK_RBF_VOLUME_FILES_H

#include "image_conversion/disk_geometry.h"
#include "rbf/rbf_records.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

constexpr std::uint32_t FILES_MOST_SECTORS = TOTAL_SECTORS_40;

// One bit for each sector of the largest volume, bit n for LSN n, or for
// cluster n where a set is of clusters; empty as it is made. Plain words,
// as gcr's track_set is one: std::bitset's range checks would bring the
// C++ library's exceptions into skewdisk-files, which has none, and with
// them 116 KB of code and more memory touched by every run.
constexpr std::size_t SECTOR_SET_WORD_BITS = 64;
struct sector_set {
    std::uint64_t words[(FILES_MOST_SECTORS + SECTOR_SET_WORD_BITS - 1) / SECTOR_SET_WORD_BITS]{};
};

// Each of an n below FILES_MOST_SECTORS, as every sector of a volume and
// every cluster is.
constexpr void add_sector(sector_set &set, std::size_t n)
{
    set.words[n / SECTOR_SET_WORD_BITS] |= std::uint64_t{1} << (n % SECTOR_SET_WORD_BITS);
}

constexpr void drop_sector(sector_set &set, std::size_t n)
{
    set.words[n / SECTOR_SET_WORD_BITS] &= ~(std::uint64_t{1} << (n % SECTOR_SET_WORD_BITS));
}

constexpr bool holds_sector(const sector_set &set, std::size_t n)
{
    return ((set.words[n / SECTOR_SET_WORD_BITS] >> (n % SECTOR_SET_WORD_BITS)) & 1U) != 0;
}

constexpr bool any_sector(const sector_set &set)
{
    return std::any_of(std::begin(set.words), std::end(set.words), [](std::uint64_t word) { return word != 0; });
}

// Room for any file: a file is never bigger than the volume that holds it.
using file_buffer = unsigned char[FILES_MOST_SECTORS * BYTES_SECTOR];

enum files_fault_kind {
    files_ok,
    files_not_volume,            // LSN 0 gives no volume to read: DD.TOT, DD.BIT, DD.MAP or DD.DIR out of bounds
    files_not_found,             // lsn: the directory that holds no entry of the name
    files_not_directory,         // lsn: the descriptor, named as a directory, of a file
    files_descriptor_outside,    // lsn: a descriptor at sector 0 or past DD.TOT
    files_descriptor_unreadable, // lsn: a descriptor that could not be read
    files_segment_outside,       // lsn: the descriptor; number to last: the segment; limit: DD.TOT
    files_size_past_segments,    // lsn: the descriptor; number: FD.SIZ; limit: the bytes its segments hold
    files_size_past_volume,      // lsn: the descriptor; number: FD.SIZ; limit: the volume's bytes
    files_entries_unreadable,    // lsn: the directory's descriptor; number: its sector that could not be read
    files_no_name_mark,          // lsn: the directory's descriptor; number: the entry, counted from 0
    files_leads_back,            // lsn: a descriptor already met in the tree, reached again
    // Refusals of a change, which is then not made at all.
    files_name_empty,
    files_name_too_long,     // number: its length; limit: ENTRY_NAME_BYTES
    files_name_dots,         // "." or ".."
    files_name_byte,         // number: the place of a byte outside printable ASCII, or of a '/'
    files_name_taken,        // lsn: the descriptor of the entry that has the name, in any case
    files_disk_full,         // number: the sectors it needs; limit: the sectors free
    files_too_many_segments, // lsn: the directory that would grow, or 0 for the new file; number: the segments
                             // it would take; limit: FD_SEGMENTS
    files_not_empty,         // lsn: the directory; number: the entries in use
    files_map_unreadable,    // number: the allocation map's sector that could not be read
    files_bad_attributes,    // number: the attributes, which mark a file as a directory
    files_bad_date,          // a date that a descriptor cannot hold
};

struct files_fault {
    files_fault_kind kind = files_ok;
    std::uint32_t lsn = 0;
    std::uint32_t number = 0;
    std::uint32_t last = 0;
    std::uint32_t limit = 0;

    friend bool operator==(const files_fault &, const files_fault &) = default;
};

constexpr files_fault FILES_OK{};

// The volume as LSN 0 gives it, checked enough to be read safely.
struct rbf_files {
    const track_data *image;
    std::uint32_t sectors;     // DD.TOT, no more than the image holds: every LSN read is below it
    std::uint32_t per_cluster; // DD.BIT
    std::uint32_t clusters;    // the map's bits for whole clusters below DD.TOT
    std::uint32_t map_sectors; // from LSN 1
    std::uint32_t root;        // DD.DIR
    const sector_set *lost;    // the sectors the caller could not read, or nullptr
};

// Reads LSN 0 of an image in RBF order of image_sectors sectors (at most
// FILES_MOST_SECTORS). Sectors that hold a salvage's marker, and those in
// lost, are never read as what they held.
files_fault open_files(const track_data *image, std::uint32_t image_sectors, const sector_set *lost, rbf_files &volume);

// Whether sector lsn of the volume could not be read: it is in the
// caller's list, or it holds a salvage's marker.
bool sector_lost(const rbf_files &volume, std::uint32_t lsn);

// A date as a descriptor holds it, the year in full (FD.DAT holds it less
// 1900). Of a creation date only the year, month and day are kept.
struct file_date {
    unsigned year;
    unsigned month;
    unsigned day;
    unsigned hour;
    unsigned minute;
};

// FD.ATT's bits, from bit 7 down: d s pe pw pr e w r.
struct file_fields {
    unsigned char attributes;
    std::uint16_t owner;
    file_date modified;
    file_date created;
    unsigned links;
    std::uint32_t size;
};

// The descriptor at lsn, which must lie inside the volume and be readable.
files_fault read_descriptor(const rbf_files &volume, std::uint32_t lsn, file_fields &fields);

// The descriptor that path names: "/CMDS/ed", or "CMDS/ed" from the root;
// "" and "/" are the root. Names match in any case, as OS-9 matches them.
files_fault find_path(const rbf_files &volume, const char *path, std::uint32_t &descriptor);

// A directory being read, entry by entry.
struct directory_cursor {
    std::uint32_t descriptor;
    file_segments segments;
    std::uint32_t entries; // FD.SIZ / ENTRY_BYTES, ".." and "." included
    std::uint32_t next;    // the next entry to read
};

// Opens the directory whose descriptor is at lsn: its descriptor readable,
// a directory's, its segments inside the volume and holding FD.SIZ.
files_fault open_directory(const rbf_files &volume, std::uint32_t lsn, directory_cursor &cursor);

// Where an entry lies: its sector, and its first byte there.
struct entry_place {
    std::uint32_t sector;
    std::size_t offset;
};

struct directory_entry {
    std::uint32_t index = 0; // its place in the directory, from 0
    entry_place place{};
    file_name name{}; // any bytes, as the entry holds them, without the end mark
    std::uint32_t descriptor = 0;
    file_fields fields{}; // when fault is files_ok
    // files_ok, or why the entry (files_no_name_mark, files_entries_unreadable,
    // for the entries of a whole sector lost: then name is empty) or its
    // descriptor cannot be read.
    files_fault fault;
};

// The next entry in use after ".." and ".", in order; false at the end.
bool next_entry(const rbf_files &volume, directory_cursor &cursor, directory_entry &entry);

// The segments of the descriptor at lsn and its FD.SIZ, each checked: the
// descriptor readable, its segments inside the volume, holding FD.SIZ
// bytes, and FD.SIZ no more than the volume holds.
files_fault read_extent(const rbf_files &volume, std::uint32_t lsn, file_segments &segments, std::uint32_t &size);

// The LSN of a file's sector, counted from 0 through its segments, or
// NO_SECTOR where they hold no such sector.
constexpr std::uint32_t NO_SECTOR = 0xFFFFFFFF;
std::uint32_t file_sector(const file_segments &segments, std::uint32_t sector);

// The entry named name, in any case, in the directory whose descriptor is
// at directory: files_not_found where there is none, or, where a sector of
// its entries could not be read, files_entries_unreadable. An entry found
// whose descriptor cannot be read gives that fault, the entry filled in.
files_fault find_entry(const rbf_files &volume, std::uint32_t directory, const file_name &name, directory_entry &entry);

// The bytes of the file whose descriptor is at lsn, into bytes, and how
// many. A sector that could not be read is copied as it stands (a
// salvage's marker): lost_sectors tells which.
files_fault read_file(const rbf_files &volume, std::uint32_t lsn, file_buffer &bytes, std::uint32_t &size);

// The sectors of the file whose descriptor is at lsn that could not be
// read: its descriptor, and those of its segments that hold its bytes.
files_fault lost_sectors(const rbf_files &volume, std::uint32_t lsn, sector_set &lost, std::uint32_t &count);

#endif
