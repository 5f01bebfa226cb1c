// Inside the volume check: the state its passes share as they walk the
// volume, and the claims on sectors. Included only by the check's own
// files; everyone else includes volume_check.h.
#ifndef SKEWDISK_RBF_VOLUME_WALK_H
#define SKEWDISK_RBF_VOLUME_WALK_H

#include "rbf/volume_check.h"

#include "rbf/rbf_fields.h"
#include "rbf/rbf_records.h"

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t SECTOR_BYTES = BYTES_SECTOR;

// One check as it runs: the image it reads, the result it fills, and the
// directories still to read, each pending at most once. A check's own, on
// its caller's stack: two checks share nothing.
struct walk_state {
    const track_data *image;
    check_result &result;
    std::int16_t pending[MOST_SECTORS];
    std::size_t pending_count;
};

// A finding of kind about sectors first to last, of the severity its kind
// has, naming nobody yet.
finding new_finding(finding_kind kind, std::uint32_t first, std::uint32_t last);

// Counts a finding, and keeps it while the list has room.
void report(check_result &result, const finding &found);

// Notes that a finding of damage names sector lsn, where it lies in the image.
void damage_at(check_result &result, std::uint32_t lsn);

// The sector of the image that the byte at holds.
std::uint32_t sector_of(const walk_state &walk, const unsigned char *at);

// Claims for who the sectors of run, as far as they lie inside the
// volume, the sectors of who's segments before them numbering position; a
// run of them that another already holds is one cross-link finding.
void claim(walk_state &walk, std::int16_t who, const segment &run, std::uint32_t position);

// The passes after the first, in the order check_volume runs them: the
// walk of the tree from the root's descriptor at root, then the comparison
// of what it claimed with the map, which notes what the map says of every
// sector.
void walk_tree(walk_state &walk, std::uint32_t root);
void compare_with_map(walk_state &walk);

#endif
