// Each sector of an image in RBF order as a check found it: what holds it,
// whether the allocation map has it in use, whether the check found it
// damaged, and whether a salvage marked it unreadable; and, for a sector
// that could not be read, what it held. For a map of the volume
// (skewdisk-identify --map) and for telling what a salvage lost (skewdisk
// --salvage, skewdisk-identify --check).
#ifndef SKEWDISK_RBF_SECTOR_MAP_H
#define SKEWDISK_RBF_SECTOR_MAP_H

#include "rbf/volume_check.h"

#include <cstddef>
#include <cstdint>

enum sector_use : std::uint8_t {
    sector_unused,         // by any file or place that the walk reached
    sector_identification, // LSN 0
    sector_allocation_map,
    sector_descriptor,     // a file's or a directory's
    sector_file_data,      // in a file's segments
    sector_directory_data, // in a directory's segments
};

struct sector_state {
    sector_use use;
    bool in_volume;  // below DD.TOT
    bool map_known;  // the allocation map's bit for its cluster can be read
    bool allocated;  // and is set
    bool damaged;    // a finding of damage names it: it does not hold together
    bool unreadable; // it holds a salvage's marker
    bool harmless;   // and held nothing in use
};

// The state of sector lsn, below checked.image_sectors, as the check found it.
sector_state checked_sector(const check_result &checked, std::uint32_t lsn);

// What a sector that could not be read held, as the walk found it.
enum held_kind : std::uint8_t {
    held_identification,  // the identification sector
    held_allocation_map,  // part of the map, so that whether sectors are in use cannot be told
    held_root_descriptor, // so that no file can be named
    held_descriptor,      // owner's, so that its sectors, and all below a directory, cannot be found
    held_bytes,           // bytes first to last of owner, a file
    held_entries,         // entries first to last of owner, a directory, whose files cannot be named
    held_past_end,        // in owner's segments, past its last byte or entry
    held_outside,         // outside the volume
    held_unknown,         // no file reached uses it, and whether the map has it in use cannot be told
    held_unreached,       // no file reached uses it, though the map has it in use
    held_free,            // free in the map, and no file uses it
};

struct lost_sector {
    held_kind held;
    finding_severity severity; // harmless where it held nothing in use, else damage
    std::uint32_t owner;       // the file or directory it held part of, by its descriptor's LSN; NO_OWNER
    std::uint64_t first;       // the bytes it held, or a directory's entries, counted from 0
    std::uint64_t last;
};

// What sector lsn, below checked.image_sectors, held, where it is one that
// holds a salvage's marker.
lost_sector what_was_lost(const check_result &checked, std::uint32_t lsn);

// For each place of the disk, track and physical sector, whether its
// sector was lost harmlessly: every sector whose marker names the place
// held nothing in use, and there is one. A reading's faults, told by
// place, are harmless where this is.
using disk_places = bool[TRACKS_40][SECTORS];
void find_harmless_places(const check_result &checked, disk_places &harmless);

#endif
