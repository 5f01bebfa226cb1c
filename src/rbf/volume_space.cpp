/*
 * Works out which clusters a change may use and plans segments from them. A caller first needs
 * check_map to succeed, because in_map takes the map's bytes as they stand. sectors_in_use then
 * gathers what the tree holds, find_free combines that with the map, and take moves clusters from
 * free to taken while add_segment records them as sectors. Only set_map_bit writes to the image,
 * so planning leaves the volume unchanged. The sector_set type serves both units here: used and
 * written hold LSNs, free and taken hold cluster numbers.
 */
#include "rbf/volume_space.h"

namespace {

constexpr std::uint32_t SECTOR_BYTES = BYTES_SECTOR;
constexpr std::uint32_t MAP_BITS_PER_SECTOR = SECTOR_BYTES * BITS_PER_BYTE;
constexpr unsigned FIRST_BIT = 0x80;

std::uint32_t map_sector(std::uint32_t cluster)
{
    return MAP_FIRST_SECTOR + cluster / MAP_BITS_PER_SECTOR;
}

// The highest bit stands for the first cluster of a byte: cluster 11 is in byte 1, with bit 0x80
// >> 3, or 0x10.
unsigned char map_bit(std::uint32_t cluster)
{
    return static_cast<unsigned char>(FIRST_BIT >> (cluster % BITS_PER_BYTE));
}

// Claims the descriptor at lsn and its segments, as far as they lie inside
// the volume.
void claim(const rbf_files &volume, std::uint32_t lsn, sector_set &used)
{
    if (lsn == 0 || lsn >= volume.sectors) {
        return;
    }
    add_sector(used, lsn);
    // The descriptor stays claimed, but its segments are unknown, so only the map's bits can still
    // keep those sectors from being taken.
    if (sector_lost(volume, lsn)) {
        return;
    }
    file_segments segments{};
    read_segments(logical_sector(volume.image, lsn), segments);
    for (std::size_t i = 0; i < segments.count; ++i) {
        const segment &run = segments.list[i];
        for (std::uint32_t at = run.start; at < run.start + run.count && at < volume.sectors; ++at) {
            add_sector(used, at);
        }
    }
}

// The first run of free clusters that holds count of them, from its start;
// or, where none does, the longest, the first of equals.
segment best_run(const free_space &space, std::uint32_t count)
{
    // An empty run is the answer when no cluster is free.
    segment longest{0, 0};
    for (std::uint32_t cluster = 0; cluster < space.clusters;) {
        if (!holds_sector(space.free, cluster)) {
            ++cluster;
            continue;
        }
        const std::uint32_t start = cluster;
        while (cluster < space.clusters && holds_sector(space.free, cluster)) {
            ++cluster;
        }
        // The run is cut to count. With free runs of 2, 5 and 5, a count of 4 gives the first four
        // clusters of the second run, and a count of 6 gives that whole run of 5.
        if (cluster - start >= count) {
            return {start, count};
        }
        if (cluster - start > longest.count) {
            longest = {start, cluster - start};
        }
    }
    return longest;
}

} // namespace

bool in_map(const rbf_files &volume, std::uint32_t cluster)
{
    return (logical_sector(volume.image, map_sector(cluster))[cluster / BITS_PER_BYTE % SECTOR_BYTES] &
            map_bit(cluster)) != 0;
}

// cppcheck-suppress constParameterPointer ; the map's byte is written through it
void set_map_bit(track_data *image, std::uint32_t cluster, bool used, sector_set &written)
{
    unsigned char &byte = logical_sector(image, map_sector(cluster))[cluster / BITS_PER_BYTE % SECTOR_BYTES];
    byte = static_cast<unsigned char>(used ? byte | map_bit(cluster) : byte & ~map_bit(cluster));
    add_sector(written, map_sector(cluster));
}

files_fault check_map(const rbf_files &volume)
{
    for (std::uint32_t lsn = MAP_FIRST_SECTOR; lsn < MAP_FIRST_SECTOR + volume.map_sectors; ++lsn) {
        if (sector_lost(volume, lsn)) {
            return {files_map_unreadable, 0, lsn};
        }
    }
    return FILES_OK;
}

std::size_t sectors_in_use(const rbf_files &volume, std::uint32_t except, tree_walk &walk, sector_set &used)
{
    used = {};
    for (std::uint32_t lsn = 0; lsn < MAP_FIRST_SECTOR + volume.map_sectors; ++lsn) {
        add_sector(used, lsn);
    }
    claim(volume, volume.root, used);
    std::size_t excepted = 0;
    // When the tree cannot be opened, used still holds LSN 0, the map and what could be claimed of
    // the root.
    if (open_tree(volume, volume.root, walk).kind != files_ok) {
        return excepted;
    }
    sector_set claimed;       // descriptors whose segments are claimed
    std::size_t skipping = 0; // the depth of except's entry, while the walk is below it
    tree_item item{};
    while (next_in_tree(volume, walk, item)) {
        const std::uint32_t lsn = item.entry.descriptor;
        // Relies on the walk giving what lies below an entry straight after it. If except is met
        // at depth 2, entries at depth 3 or more are passed over until one at depth 2 or less ends
        // the skipping.
        const bool below = skipping != 0 && item.depth > skipping;
        skipping = below ? skipping : 0;
        if (item.entry.name.length == 0 || lsn >= volume.sectors) {
            continue;
        }
        if (lsn == except) {
            ++excepted;
            // If except turns up again below itself, the outer depth is kept, or the skipping
            // would end too early.
            skipping = below ? skipping : item.depth;
        } else if (!below && !holds_sector(claimed, lsn)) {
            add_sector(claimed, lsn);
            claim(volume, lsn, used);
        }
    }
    return excepted;
}

void find_free(const rbf_files &volume, const sector_set &used, free_space &space)
{
    space = {{}, {}, 0, volume.per_cluster, volume.clusters};
    for (std::uint32_t cluster = 0; cluster < volume.clusters; ++cluster) {
        // Map and tree must both leave the cluster alone: one sector in use is enough to refuse
        // it, even where its bit is clear. With 2 sectors to a cluster, cluster 5 needs both 10
        // and 11 unused.
        bool free = !in_map(volume, cluster);
        for (std::uint32_t in = 0; free && in < volume.per_cluster; ++in) {
            free = !holds_sector(used, cluster * volume.per_cluster + in);
        }
        if (free) {
            add_sector(space.free, cluster);
            ++space.count;
        }
    }
}

void add_segment(planned_segments &plan, segment run)
{
    file_segments &list = plan.segments;
    // Once wanted has passed list.count, a run was counted but not stored, so the last one listed
    // is no longer the last planned and must not be extended.
    if (list.count > 0 && plan.wanted == list.count &&
        list.list[list.count - 1].start + list.list[list.count - 1].count == run.start) {
        list.list[list.count - 1].count += run.count;
        return;
    }
    ++plan.wanted;
    if (list.count < FD_SEGMENTS) {
        list.list[list.count++] = run;
    }
}

// The count must not exceed space.count: with nothing free, best_run gives an empty run and the
// loop would make no progress.
void take(free_space &space, std::uint32_t count, planned_segments &plan)
{
    while (count > 0) {
        const segment run = best_run(space, count);
        // Cleared before the next search, so that best_run cannot offer the same clusters again.
        for (std::uint32_t cluster = run.start; cluster < run.start + run.count; ++cluster) {
            drop_sector(space.free, cluster);
            add_sector(space.taken, cluster);
        }
        space.count -= run.count;
        count -= run.count;
        // From clusters to sectors: with 4 sectors to a cluster, 2 clusters from cluster 3 become
        // 8 sectors from LSN 12.
        add_segment(plan, {run.start * space.per_cluster, run.count * space.per_cluster});
    }
}

std::uint32_t sectors_held(const file_segments &segments)
{
    std::uint32_t held = 0;
    for (std::size_t i = 0; i < segments.count; ++i) {
        held += segments.list[i].count;
    }
    return held;
}
