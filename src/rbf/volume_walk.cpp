// What every pass of the check shares: the findings, and the claims on
// sectors with the cross-links they meet.
#include "rbf/volume_walk.h"

finding new_finding(finding_kind kind, std::uint32_t first, std::uint32_t last)
{
    finding found{};
    found.kind = kind;
    found.severity = kind == finding_lost_clusters ? severity_note : severity_damage;
    found.first = first;
    found.last = last;
    found.owner = NO_OWNER;
    found.other = NO_OWNER;
    return found;
}

void report(check_result &result, const finding &found)
{
    // The count rises even when the list is full, so damage and notes together can exceed kept.
    ++(found.severity == severity_damage ? result.damage : result.notes);
    if (result.kept < MOST_FINDINGS) {
        result.findings[result.kept++] = found;
    }
}

void damage_at(check_result &result, std::uint32_t lsn)
{
    if (lsn < MOST_SECTORS) {
        result.sectors[lsn].damaged = true;
    }
}

std::uint32_t sector_of(const walk_state &walk, const unsigned char *at)
{
    // The division rounds down, so every byte of a sector gives the same number.
    return static_cast<std::uint32_t>(static_cast<std::size_t>(at - &walk.image[0][0][0]) / SECTOR_BYTES);
}

void claim(walk_state &walk, std::int16_t who, const segment &run, std::uint32_t position)
{
    check_result &result = walk.result;
    const std::uint32_t first = run.start;
    // A run starting at or beyond total claims nothing.
    const std::uint32_t end = first + run.count < result.total ? first + run.count : result.total;
    std::uint32_t shared_from = 0;
    std::int16_t shared_with = NOBODY;
    // The loop takes one step past the last sector, where other is NOBODY, so that an overlap
    // reaching the end of the run is still reported.
    for (std::uint32_t lsn = first; lsn <= end; ++lsn) {
        const std::int16_t other = lsn < end ? result.claimed_by[lsn] : NOBODY;
        // A change of holder also ends an overlap. With sectors 12 and 13 of a run 10 to 14 held
        // by another, lsn 14 reports 12 to 13 and is then claimed below.
        if (shared_with != NOBODY && other != shared_with) {
            for (std::uint32_t shared = shared_from; shared < lsn; ++shared) {
                damage_at(result, shared);
            }
            finding found = new_finding(finding_cross_link, shared_from, lsn - 1);
            found.owner = result.owners[shared_with].descriptor;
            found.other = result.owners[who].descriptor;
            report(result, found);
            shared_with = NOBODY;
        }
        if (lsn == end) {
            break;
        }
        if (other == NOBODY) {
            result.claimed_by[lsn] = who;
            // Shared sectors still count: with position 5 and first 10, sector 12 gets 7.
            result.sectors[lsn].position = position + (lsn - first);
        } else if (shared_with == NOBODY) {
            // The earlier holder keeps its claim and position.
            shared_from = lsn;
            shared_with = other;
        }
    }
}
