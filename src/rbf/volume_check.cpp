// The check runs in passes, as fsck does: the sectors that a salvage
// marked unreadable are found, so that none is read as what it held; the
// identification sector and the map claim their own sectors; the walk claims every descriptor and
// every segment reached from the root, noting sectors claimed twice; then
// the sectors claimed are compared with the allocation map. Here the check
// starts and runs its first pass, then the walk (volume_tree.cpp) and the
// comparison (volume_map.cpp).
#include "rbf/volume_check.h"

#include "rbf/volume_walk.h"

#include "image_conversion/salvage_marker.h"

#include <algorithm>
#include <iterator>

namespace {

std::int16_t new_place(const char *place)
{
    walk.owners[walk.owner_count] = {place, NOBODY, {}, 0, false};
    return walk.owner_count++;
}

// Every sector of the image, inside the volume or not, that holds a marker.
std::size_t find_unreadable()
{
    std::size_t found = 0;
    for (std::uint32_t lsn = 0; lsn < MOST_SECTORS; ++lsn) {
        marked_place place{};
        walk.unreadable[lsn] = lsn < walk.sectors && read_salvage_marker(logical_sector(walk.image, lsn), place);
        found += walk.unreadable[lsn] ? 1 : 0;
    }
    return found;
}

} // namespace

void check_volume(const track_data *rbf_image, check_result *result, std::uint32_t image_sectors)
{
    // Only the counts: the findings are written as they are kept.
    result->damage = 0;
    result->warnings = 0;
    result->kept = 0;
    result->directories = 0;
    result->files = 0;
    walk.image = rbf_image;
    walk.sectors = std::min(image_sectors, MOST_SECTORS);
    result->unreadable = find_unreadable();
    std::fill(std::begin(walk.damaged), std::end(walk.damaged), false);
    walk.result = result;
    const unsigned char *id = logical_sector(rbf_image, 0);
    walk.total = big_endian(id + DD_TOT, 3);
    walk.total = std::min({walk.total, image_sectors, MOST_SECTORS});
    const std::uint32_t map_bytes = big_endian(id + DD_MAP, 2);
    const std::uint32_t per_cluster = big_endian(id + DD_BIT, 2);
    std::fill(std::begin(walk.claimed_by), std::end(walk.claimed_by), NOBODY);
    walk.owner_count = 0;
    walk.pending_count = 0;
    walk.per_cluster = per_cluster == 0 ? 1 : per_cluster;

    claim({0, 1}, new_place("the identification sector"));
    claim({MAP_FIRST_SECTOR, (map_bytes + SECTOR_BYTES - 1) / SECTOR_BYTES}, new_place("the allocation map"));
    walk_tree(big_endian(id + DD_DIR, 3));
    compare_with_map(walk.per_cluster);
}
