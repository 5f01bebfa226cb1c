// The sectors that each file and directory a check reached holds, its
// descriptor's and its segments', owner by owner, in runs of LSNs: for
// --json's "map_files", which lets a page that draws the map name the
// file in each cell. Taken from the check's own table of who claims each
// sector, so that it cannot differ from the map.
#ifndef SKEWDISK_IDENTIFY_FILE_SECTORS_H
#define SKEWDISK_IDENTIFY_FILE_SECTORS_H

#include "rbf/volume_check.h"

#include <cstddef>
#include <cstdint>

// The sectors of checked, sorted by the owner that claims them, and by
// LSN within each: owner k's are lsns[start[k]] to lsns[start[k + 1] - 1].
// A sector two claim is its first claimant's, as the map draws it.
struct file_sectors {
    std::uint32_t start[MOST_OWNERS + 1];
    std::uint32_t lsns[MOST_SECTORS];
};
void sort_file_sectors(const check_result &checked, file_sectors &sorted);

// A run of sectors, first to last.
struct lsn_run {
    std::uint32_t first;
    std::uint32_t last;
};

// The run of owner's sectors that begins at lsns[index], index at first
// sorted.start[owner], and in index the one after the run; false past
// owner's last.
bool next_run(const file_sectors &sorted, std::int16_t owner, std::uint32_t &index, lsn_run &run);

#endif
