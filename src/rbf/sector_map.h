// Each sector of an image in RBF order as the last check_volume found it:
// what holds it, whether the allocation map has it in use, whether the
// check found it damaged, and whether a salvage marked it unreadable; and,
// for a sector that could not be read, what it held, in words. For a map
// of the volume (skewdisk-identify --map) and for naming what a salvage
// lost (skewdisk --salvage, skewdisk-identify --check).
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
};

// The sectors of the image the last check_volume checked: TOTAL_SECTORS,
// or TOTAL_SECTORS_40 of a 40-track image.
std::uint32_t checked_image_sectors();

// The state of sector lsn, below checked_image_sectors(), as the last
// check_volume found it.
sector_state checked_sector(std::uint32_t lsn);

// The sectors to a cluster (DD.BIT) as the last check took them.
std::uint32_t checked_cluster_sectors();

// The longest line describe_unreadable writes: a whole path, and words.
constexpr std::size_t UNREADABLE_TEXT_BYTES = MOST_PATH_BYTES + 160;

// Names sector lsn of image, which holds a salvage's marker, in a line:
// "LSN 277 (track 17, sector 5) could not be read", and when check_volume
// has just checked image (checked), what it held, files by their whole
// path: ": it held bytes 0 to 255 of /CMDS/asm". A sector that holds no
// marker is named by its LSN alone.
void describe_unreadable(const track_data *image, std::uint32_t lsn, bool checked, char *text);

#endif
