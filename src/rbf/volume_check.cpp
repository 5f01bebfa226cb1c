// The check runs in passes, as fsck does: the sectors that a salvage
// marked unreadable are found, so that none is read as what it held; the
// identification sector and the map claim their own sectors; the walk claims every descriptor and
// every segment reached from the root, noting sectors claimed twice; then
// the sectors claimed are compared with the allocation map; and last, each
// sector that could not be read is told harmless where it held nothing in
// use. Here the check starts and runs its first and last passes, and
// between them the walk (volume_tree.cpp) and the comparison
// (volume_map.cpp).
#include "rbf/volume_check.h"

#include "rbf/volume_walk.h"

#include "image_conversion/salvage_marker.h"

#include <algorithm>
#include <iterator>

namespace {

void add_place(check_result &result, owner_role role, std::uint32_t first)
{
    result.owners[result.owner_count++] = {role, NOBODY, {}, first, 0, false};
}

// Every sector of the image, inside the volume or not, that holds a
// marker, and where the marker says it lay.
std::size_t find_unreadable(const track_data *image, check_result &result)
{
    std::size_t found = 0;
    for (std::uint32_t lsn = 0; lsn < result.image_sectors; ++lsn) {
        marked_place place{};
        if (read_salvage_marker(logical_sector(image, lsn), place)) {
            sector_facts &facts = result.sectors[lsn];
            facts.unreadable = true;
            facts.track = static_cast<std::uint8_t>(place.track);
            facts.sector = static_cast<std::uint8_t>(place.sector);
            ++found;
        }
    }
    return found;
}

// A lost sector held nothing in use where no file reached uses it and the
// map holds it free, or where it lies outside the volume, which holds
// nothing there. Where the map's bit cannot be read, that cannot be told.
std::size_t find_harmless(check_result &result)
{
    std::size_t found = 0;
    for (std::uint32_t lsn = 0; lsn < result.image_sectors; ++lsn) {
        sector_facts &facts = result.sectors[lsn];
        const bool unused =
            lsn >= result.total || (facts.map_known && !facts.allocated && result.claimed_by[lsn] == NOBODY);
        facts.harmless = facts.unreadable && unused;
        found += facts.harmless ? 1 : 0;
    }
    return found;
}

} // namespace

void check_volume(const track_data *rbf_image, check_result *result, std::uint32_t image_sectors)
{
    check_result &checked = *result;
    // The tables are as big as the disk; only the findings kept are written.
    checked.damage = 0;
    checked.notes = 0;
    checked.kept = 0;
    checked.directories = 0;
    checked.files = 0;
    checked.image_sectors = std::min(image_sectors, MOST_SECTORS);
    std::fill(std::begin(checked.sectors), std::end(checked.sectors), sector_facts{});
    std::fill(std::begin(checked.claimed_by), std::end(checked.claimed_by), NOBODY);
    checked.owner_count = 0;
    checked.unreadable = find_unreadable(rbf_image, checked);
    const unsigned char *id = logical_sector(rbf_image, 0);
    checked.total = std::min({big_endian(id + DD_TOT, 3), checked.image_sectors, MOST_SECTORS});
    const std::uint32_t map_bytes = big_endian(id + DD_MAP, 2);
    const std::uint32_t per_cluster = big_endian(id + DD_BIT, 2);
    checked.per_cluster = per_cluster == 0 ? 1 : per_cluster;

    walk_state walk{rbf_image, checked, {}, 0};
    add_place(checked, owner_identification, 0);
    claim(walk, 0, {0, 1}, 0);
    add_place(checked, owner_allocation_map, MAP_FIRST_SECTOR);
    claim(walk, 1, {MAP_FIRST_SECTOR, (map_bytes + SECTOR_BYTES - 1) / SECTOR_BYTES}, 0);
    walk_tree(walk, big_endian(id + DD_DIR, 3));
    compare_with_map(walk);
    checked.harmless = checked.unreadable > 0 ? find_harmless(checked) : 0;
}

std::int16_t owner_at(const check_result &checked, std::uint32_t lsn)
{
    const std::int16_t who = lsn < checked.total ? checked.claimed_by[lsn] : NOBODY;
    return who != NOBODY && checked.owners[who].descriptor == lsn ? who : NOBODY;
}
