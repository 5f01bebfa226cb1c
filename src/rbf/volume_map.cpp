// The last pass: the sectors claimed are compared with the allocation map.
#include "rbf/volume_walk.h"

#include <cstdio>

namespace {

// A run of sectors that who uses but the map holds free, or, for NOBODY,
// that the map holds in use but nobody uses.
void report_run(finding_kind kind, const segment &run, std::int16_t who)
{
    for (std::uint32_t lsn = run.start; kind == finding_damage && lsn < run.start + run.count; ++lsn) {
        damage_at(lsn);
    }
    if (char *text = report(kind)) {
        char sectors[SECTORS_TEXT_BYTES];
        name_sectors(sectors, run.start, run.start + run.count - 1);
        if (who != NOBODY) {
            (void)std::snprintf(text, FINDING_TEXT_BYTES, "%s used by %s but free in the allocation map", sectors,
                                name_of(who, first_path));
        } else {
            (void)std::snprintf(text, FINDING_TEXT_BYTES, "%s marked in use but used by no file (lost clusters)",
                                sectors);
        }
    }
}

} // namespace

// Sectors in use but free in the map are damage; clusters marked but used
// by nobody are lost, which wastes space and loses nothing. Runs of either
// are one finding each. Where the map's sector is unreadable, nothing is told.
void compare_with_map(std::uint32_t per_cluster)
{
    std::uint32_t run_from = 0;
    std::int16_t unmarked_user = NOBODY; // the owner of a run of unmarked sectors
    bool lost = false;                   // in a run of lost sectors
    for (std::uint32_t lsn = 0; lsn <= walk.total; ++lsn) {
        const bool inside = lsn < walk.total && !map_bit_unknown(lsn / per_cluster);
        const bool marked = inside && in_map(lsn / per_cluster);
        const std::int16_t who = inside ? walk.claimed_by[lsn] : NOBODY;
        // A cluster is lost only if none of its sectors is used.
        bool cluster_used = false;
        const std::uint32_t cluster_start = lsn - lsn % per_cluster;
        for (std::uint32_t in = cluster_start; inside && in < cluster_start + per_cluster && in < walk.total; ++in) {
            cluster_used = cluster_used || walk.claimed_by[in] != NOBODY;
        }
        const std::int16_t now_unmarked = who != NOBODY && !marked ? who : NOBODY;
        const bool now_lost = marked && !cluster_used;
        if (unmarked_user != NOBODY && now_unmarked != unmarked_user) {
            report_run(finding_damage, {run_from, lsn - run_from}, unmarked_user);
        }
        if (lost && !now_lost) {
            report_run(finding_warning, {run_from, lsn - run_from}, NOBODY);
        }
        if ((now_unmarked != NOBODY && now_unmarked != unmarked_user) || (now_lost && !lost)) {
            run_from = lsn;
        }
        unmarked_user = now_unmarked;
        lost = now_lost;
    }
}
