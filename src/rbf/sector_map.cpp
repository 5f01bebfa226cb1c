// What the walk of the check left, sector by sector: for a map, and for
// the words that say what a sector that could not be read held.
#include "rbf/sector_map.h"

#include "image_conversion/salvage_marker.h"
#include "rbf/volume_walk.h"

#include <cstdio>

namespace {

// The last byte of a file or directory that sector lsn of its segments
// holds, counted from 0, and the first; false when its segments do not
// reach it. The descriptor has been read whole by the walk.
struct held_bytes {
    std::uint64_t first;
    std::uint64_t size; // FD.SIZ
};

bool bytes_in(const owner &holder, std::uint32_t lsn, held_bytes &held)
{
    const unsigned char *descriptor = logical_sector(walk.image, holder.descriptor);
    held.size = big_endian(descriptor + FD_SIZ, 4);
    std::uint64_t before = 0; // sectors of the segments before this one
    for (std::size_t i = 0; i < FD_SEGMENTS; ++i) {
        const unsigned char *at = descriptor + FD_SEG + i * SEGMENT_BYTES;
        const std::uint32_t start = big_endian(at, 3);
        const std::uint32_t count = big_endian(at + 3, 2);
        if (count == 0) {
            break;
        }
        if (lsn >= start && lsn - start < count) {
            held.first = (before + (lsn - start)) * SECTOR_BYTES;
            return true;
        }
        before += count;
    }
    return false;
}

// A sector of the segments of the file or directory that claims it.
void describe_file_data(std::uint32_t lsn, char *text, std::size_t size)
{
    const std::int16_t who = walk.claimed_by[lsn];
    const owner &holder = walk.owners[who];
    const char *path = name_of(who, first_path);
    held_bytes held{};
    if (!bytes_in(holder, lsn, held)) {
        (void)std::snprintf(text, size, "it held part of %s", path);
        return;
    }
    if (held.first >= held.size) {
        (void)std::snprintf(text, size, "it lies in the segments of %s%s, past its last %s: nothing was lost",
                            holder.directory ? "the directory " : "", path, holder.directory ? "entry" : "byte");
        return;
    }
    const std::uint64_t last = held.first + SECTOR_BYTES <= held.size ? held.first + SECTOR_BYTES - 1 : held.size - 1;
    if (holder.directory) {
        (void)std::snprintf(text, size,
                            "it held entries %llu to %llu of the directory %s: the files they named "
                            "cannot be named",
                            static_cast<unsigned long long>(held.first / ENTRY_BYTES),
                            static_cast<unsigned long long>(last / ENTRY_BYTES), path);
        return;
    }
    (void)std::snprintf(text, size, "it held bytes %llu to %llu of %s", static_cast<unsigned long long>(held.first),
                        static_cast<unsigned long long>(last), path);
}

// What sector lsn held, as the walk found it, after "could not be read: ".
void describe_held(std::uint32_t lsn, char *text, std::size_t size)
{
    const sector_state state = checked_sector(lsn);
    const std::int16_t who = walk.claimed_by[lsn];
    switch (state.use) {
    case sector_identification:
        (void)std::snprintf(text, size, "it held the identification sector");
        return;
    case sector_allocation_map:
        (void)std::snprintf(text, size,
                            "it held part of the allocation map, so whether sectors are in use cannot "
                            "be told");
        return;
    case sector_descriptor:
        if (walk.owners[who].parent == NOBODY) {
            (void)std::snprintf(text, size, "it held the root directory's descriptor, so no file can be named");
        } else {
            (void)std::snprintf(text, size,
                                "it held the descriptor of %s, so its sectors, and all below it if it is a "
                                "directory, cannot be found",
                                name_of(who, first_path));
        }
        return;
    case sector_file_data:
    case sector_directory_data:
        describe_file_data(lsn, text, size);
        return;
    case sector_unused:
        break;
    }
    if (!state.in_volume) {
        (void)std::snprintf(text, size, "it lies outside the volume of %u sectors: nothing was lost",
                            static_cast<unsigned>(walk.total));
    } else if (!state.map_known) {
        (void)std::snprintf(text, size, "no file that can be reached uses it, and whether it is in use cannot be told");
    } else if (state.allocated) {
        (void)std::snprintf(text, size, "no file that can be reached uses it, though the allocation map has it in use");
    } else {
        (void)std::snprintf(text, size, "it is free in the allocation map: nothing was lost");
    }
}

} // namespace

sector_state checked_sector(std::uint32_t lsn)
{
    sector_state state{};
    const std::uint32_t cluster = lsn / walk.per_cluster;
    state.in_volume = lsn < walk.total;
    state.map_known = state.in_volume && !map_bit_unknown(cluster);
    state.allocated = state.map_known && in_map(cluster);
    state.damaged = walk.damaged[lsn];
    state.unreadable = walk.unreadable[lsn];
    const std::int16_t who = state.in_volume ? walk.claimed_by[lsn] : NOBODY;
    if (who == NOBODY) {
        state.use = sector_unused;
    } else if (walk.owners[who].place != nullptr) {
        state.use = lsn == 0 ? sector_identification : sector_allocation_map;
    } else if (walk.owners[who].descriptor == lsn) {
        state.use = sector_descriptor;
    } else {
        state.use = walk.owners[who].directory ? sector_directory_data : sector_file_data;
    }
    return state;
}

std::uint32_t checked_image_sectors()
{
    return walk.sectors;
}

std::uint32_t checked_cluster_sectors()
{
    return walk.per_cluster;
}

void describe_unreadable(const track_data *image, std::uint32_t lsn, bool checked, char *text)
{
    marked_place place{};
    const auto lsn_number = static_cast<unsigned>(lsn);
    if (!read_salvage_marker(logical_sector(image, lsn), place)) {
        (void)std::snprintf(text, UNREADABLE_TEXT_BYTES, "LSN %u could not be read", lsn_number);
        return;
    }
    const int wrote = std::snprintf(text, UNREADABLE_TEXT_BYTES, "LSN %u (track %zu, sector %zu) could not be read",
                                    lsn_number, place.track, place.sector);
    if (!checked || wrote <= 0) {
        return;
    }
    const auto at = static_cast<std::size_t>(wrote);
    text[at] = ':';
    text[at + 1] = ' ';
    describe_held(lsn, text + at + 2, UNREADABLE_TEXT_BYTES - at - 2);
}
