/*
 * Groups a checked volume's claimed sectors by owner with a counting sort, then gives back each
 * owner's as runs of consecutive LSNs; sort_file_sectors must fill the table before next_run reads
 * it.
 */
#include "identify/file_sectors.h"

#include <algorithm>
#include <iterator>

void sort_file_sectors(const check_result &checked, file_sectors &sorted)
{
    // A count of each owner's sectors, then where each owner's begin: a
    // sort in two passes over the sectors, with no comparison.
    std::fill(std::begin(sorted.start), std::end(sorted.start), 0U);
    const auto owners = static_cast<std::size_t>(checked.owner_count);
    for (std::uint32_t lsn = 0; lsn < checked.total; ++lsn) {
        if (checked.claimed_by[lsn] != NOBODY) {
            // Counted one slot up, so that the sums below turn counts 2, 0, 3 into starts 0, 2, 2,
            // 5.
            ++sorted.start[static_cast<std::size_t>(checked.claimed_by[lsn]) + 1];
        }
    }
    for (std::size_t k = 0; k < owners; ++k) {
        sorted.start[k + 1] += sorted.start[k];
    }
    std::uint32_t next[MOST_OWNERS];
    // A copy moves on as sectors are placed, since next_run needs start unchanged.
    std::copy(sorted.start, sorted.start + owners, next);
    for (std::uint32_t lsn = 0; lsn < checked.total; ++lsn) {
        if (checked.claimed_by[lsn] != NOBODY) {
            sorted.lsns[next[checked.claimed_by[lsn]]++] = lsn;
        }
    }
}

bool next_run(const file_sectors &sorted, std::int16_t owner, std::uint32_t &index, lsn_run &run)
{
    const auto k = static_cast<std::size_t>(owner);
    const std::uint32_t end = sorted.start[k + 1];
    if (index >= end) {
        return false;
    }
    run = {sorted.lsns[index], sorted.lsns[index]};
    // LSNs 7, 8, 10 give 7 to 8, then 10 to 10.
    for (++index; index < end && sorted.lsns[index] == run.last + 1; ++index) {
        run.last = sorted.lsns[index];
    }
    return true;
}
