// Checking an OS-9 RBF volume: the whole tree is walked from DD.DIR and
// compared with the allocation map. The walk is bounded by the volume
// itself: each descriptor is visited once, every table is as big as the
// disk, and nothing outside the image is ever read.
#ifndef SKEWDISK_RBF_VOLUME_CHECK_H
#define SKEWDISK_RBF_VOLUME_CHECK_H

#include "image_conversion/disk_geometry.h"
#include "rbf/rbf_fields.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t MOST_FINDINGS = 64; // kept; beyond them only counted

// The longest path a finding names, so that none is ever cut. Below the
// root each name leads to a descriptor in a sector of its own, neither
// sector 0 nor the root's, and the last may be an entry turned away: at
// most TOTAL_SECTORS_40 - 1 names on the largest disk, each a "/" and up to
// 29 characters.
constexpr std::size_t MOST_PATH_BYTES = (TOTAL_SECTORS_40 - 1) * (1 + ENTRY_NAME_BYTES); // 19,170

// Two whole paths, the longest wording between them and its numbers. A
// check_result is therefore some 2 MB: keep it static, never copy it.
constexpr std::size_t FINDING_TEXT_BYTES = 2 * MOST_PATH_BYTES + 128;

enum finding_kind {
    finding_damage,  // the volume is not intact
    finding_warning, // lost clusters: space wasted, nothing lost
};

struct finding {
    finding_kind kind;
    char text[FINDING_TEXT_BYTES];
};

struct check_result {
    std::size_t damage;              // findings of damage, all of them counted
    std::size_t warnings;            // warnings, all of them counted
    std::size_t kept;                // findings in the list, the first MOST_FINDINGS
    finding findings[MOST_FINDINGS]; // only the first kept are written
    std::size_t directories;         // reached from the root
    std::size_t files;
    // Sectors of the image that hold the marker of a salvage, each a
    // sector that could not be read (image_conversion/salvage_marker.h):
    // damage, counted apart from the findings; sector_map.h names them.
    std::size_t unreadable;
};

// Checks the volume of an image in RBF order of image_sectors sectors (at
// most TOTAL_SECTORS_40), whose identification sector find_volume has
// accepted; any bytes are safe. A sector that holds a salvage's marker is
// never read as a descriptor or a directory's entries. A file is named by its
// whole path, "/" for the root; a place that is no file by what it is, as
// "the allocation map". Names in the findings are made printable.
void check_volume(const track_data *rbf_image, check_result *result, std::uint32_t image_sectors = TOTAL_SECTORS);

#endif
