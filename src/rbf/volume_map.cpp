// The last pass of the walk: the sectors claimed are compared with the
// allocation map, and what the map says of each sector is noted.
#include "rbf/volume_walk.h"

namespace {

constexpr unsigned FIRST_BIT = 0x80;

std::uint32_t map_sector(std::uint32_t cluster)
{
    return MAP_FIRST_SECTOR + cluster / BITS_PER_BYTE / SECTOR_BYTES;
}

// Whether the allocation map has cluster in use.
bool in_map(const walk_state &walk, std::uint32_t cluster)
{
    const std::uint32_t byte = cluster / BITS_PER_BYTE;
    const std::uint32_t sector = map_sector(cluster);
    return sector < walk.result.total &&
           (logical_sector(walk.image, sector)[byte % SECTOR_BYTES] & (FIRST_BIT >> (cluster % BITS_PER_BYTE))) != 0;
}

// Whether that cannot be told: the map's sector that holds its bit is unreadable.
bool map_bit_unknown(const check_result &result, std::uint32_t cluster)
{
    const std::uint32_t sector = map_sector(cluster);
    return sector < result.total && result.sectors[sector].unreadable;
}

// Whether any sector of the cluster that holds lsn, inside the volume, is
// used: a cluster is lost only if none is.
bool cluster_used(const check_result &result, std::uint32_t lsn)
{
    const std::uint32_t cluster_start = lsn - lsn % result.per_cluster;
    for (std::uint32_t in = cluster_start; in < cluster_start + result.per_cluster && in < result.total; ++in) {
        if (result.claimed_by[in] != NOBODY) {
            return true;
        }
    }
    return false;
}

// A run of sectors that who uses but the map holds free, or, for NOBODY,
// that the map holds in use but nobody uses.
void report_run(check_result &result, const segment &run, std::int16_t who)
{
    const std::uint32_t last = run.start + run.count - 1;
    if (who == NOBODY) {
        report(result, new_finding(finding_lost_clusters, run.start, last));
        return;
    }
    for (std::uint32_t lsn = run.start; lsn <= last; ++lsn) {
        damage_at(result, lsn);
    }
    finding found = new_finding(finding_unmarked, run.start, last);
    found.owner = result.owners[who].descriptor;
    report(result, found);
}

} // namespace

// Sectors in use but free in the map are damage; clusters marked but used
// by nobody are lost, which wastes space and loses nothing that the walk
// can see: a note. Runs of either are one finding each. Where the map's
// sector is unreadable, nothing is told.
void compare_with_map(walk_state &walk)
{
    check_result &result = walk.result;
    const std::uint32_t per_cluster = result.per_cluster;
    std::uint32_t run_from = 0;
    std::int16_t unmarked_user = NOBODY; // the owner of a run of unmarked sectors
    bool lost = false;                   // in a run of lost sectors
    for (std::uint32_t lsn = 0; lsn <= result.total; ++lsn) {
        const bool inside = lsn < result.total && !map_bit_unknown(result, lsn / per_cluster);
        const bool marked = inside && in_map(walk, lsn / per_cluster);
        const std::int16_t who = inside ? result.claimed_by[lsn] : NOBODY;
        if (lsn < result.total) {
            result.sectors[lsn].map_known = inside;
            result.sectors[lsn].allocated = marked;
        }
        const std::int16_t now_unmarked = who != NOBODY && !marked ? who : NOBODY;
        const bool now_lost = marked && !cluster_used(result, lsn);
        if (unmarked_user != NOBODY && now_unmarked != unmarked_user) {
            report_run(result, {run_from, lsn - run_from}, unmarked_user);
        }
        if (lost && !now_lost) {
            report_run(result, {run_from, lsn - run_from}, NOBODY);
        }
        if ((now_unmarked != NOBODY && now_unmarked != unmarked_user) || (now_lost && !lost)) {
            run_from = lsn;
        }
        unmarked_user = now_unmarked;
        lost = now_lost;
    }
}
