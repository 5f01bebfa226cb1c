// Checking an OS-9 RBF volume: the whole tree is walked from DD.DIR and
// compared with the allocation map. The walk is bounded by the volume
// itself: each descriptor is visited once, every table is as big as the
// disk, and nothing outside the image is ever read.
#ifndef SKEWDISK_VOLUME_CHECK_H
#define SKEWDISK_VOLUME_CHECK_H

#include "disk_geometry.h"

#include <cstddef>

constexpr std::size_t MOST_FINDINGS = 64;       // kept; beyond them only counted
constexpr std::size_t FINDING_TEXT_BYTES = 320; // two paths and what joins them

enum finding_kind {
    finding_damage,  // the volume is not intact
    finding_warning, // lost clusters: space wasted, nothing lost
};

struct finding {
    finding_kind kind;
    char text[FINDING_TEXT_BYTES];
};

struct check_result {
    std::size_t damage;   // findings of damage, all of them counted
    std::size_t warnings; // warnings, all of them counted
    std::size_t kept;     // findings in the list, the first MOST_FINDINGS
    finding findings[MOST_FINDINGS];
    std::size_t directories; // reached from the root
    std::size_t files;
};

// Checks the volume of an image in RBF order, whose identification sector
// find_volume has accepted. Names in the findings are made printable.
void check_volume(const track_data *rbf_image, check_result *result);

#endif
