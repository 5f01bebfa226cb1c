// Inside the changes to a volume: its allocation map's bits, the sectors
// its tree uses, and the clusters a change may take, taken as an RBF tool
// takes them. Included only by the changes' own files; everyone else
// includes volume_edit.h.
#ifndef SKEWDISK_RBF_VOLUME_SPACE_H
#define SKEWDISK_RBF_VOLUME_SPACE_H

#include "rbf/file_tree.h"
#include "rbf/volume_files.h"

#include <cstddef>
#include <cstdint>

// Whether the map holds cluster in use; and marks it so, or free, noting
// the map's sector in written.
bool in_map(const rbf_files &volume, std::uint32_t cluster);
void set_map_bit(track_data *image, std::uint32_t cluster, bool used, sector_set &written);

// files_map_unreadable where a sector of the map could not be read.
files_fault check_map(const rbf_files &volume);

// The sectors the volume uses as far as the walk of its tree reaches:
// LSN 0, the map, and every descriptor and segment, but those of except
// and below it. Gives how many entries lead to except, anywhere in the
// tree: more than one, and it is held elsewhere too.
std::size_t sectors_in_use(const rbf_files &volume, std::uint32_t except, tree_walk &walk, sector_set &used);

// The clusters a change may take: free in the map, and holding no sector
// in use; by cluster, and those taken from them.
struct free_space {
    sector_set free;
    sector_set taken;
    std::uint32_t count = 0;
    std::uint32_t per_cluster = 0;
    std::uint32_t clusters = 0;
};

void find_free(const rbf_files &volume, const sector_set &used, free_space &space);

// A file's segments as they are planned: wanted counts them even beyond
// the FD_SEGMENTS that the list holds.
struct planned_segments {
    file_segments segments;
    std::size_t wanted;
};

// Adds run to the segments, as part of the last where it follows it.
void add_segment(planned_segments &plan, segment run);

// Takes count clusters, which the caller has found free, in as few runs
// as the free space allows: the first run that holds them all, or else
// the longest runs, first of all. Adds their sectors to plan; the
// clusters go from free to taken.
void take(free_space &space, std::uint32_t count, planned_segments &plan);

std::uint32_t sectors_held(const file_segments &segments);

#endif
