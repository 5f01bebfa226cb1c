// What the walk of the check left, sector by sector: for a map, and for
// telling what a sector that could not be read held.
#include "rbf/sector_map.h"

#include <algorithm>
#include <iterator>

namespace {

// A sector of the segments of the file or directory that claims it.
lost_sector lost_data(const check_result &checked, std::uint32_t lsn)
{
    // Reached only for sectors in data use, so claimed_by holds a real index here, not NOBODY.
    const owner &holder = checked.owners[checked.claimed_by[lsn]];
    // Widened before multiplying, so that the byte offset is worked out in 64 bits.
    const std::uint64_t first = std::uint64_t{checked.sectors[lsn].position} * BYTES_SECTOR;
    lost_sector lost{held_bytes, severity_damage, holder.descriptor, first, 0};
    if (first >= holder.size) {
        lost.held = held_past_end;
        return lost;
    }
    // The last byte is inclusive and stops at the file's end. With 256-byte sectors, position 2 of
    // a 600-byte file gives 512 to 599. As first is below size, the subtraction cannot wrap.
    lost.last = std::min<std::uint64_t>(first + BYTES_SECTOR, holder.size) - 1;
    if (holder.directory) {
        lost.held = held_entries;
        // Byte offsets become entry numbers: with 32-byte entries, 512 to 599 becomes 16 to 18.
        lost.first /= ENTRY_BYTES;
        lost.last /= ENTRY_BYTES;
    }
    return lost;
}

} // namespace

sector_state checked_sector(const check_result &checked, std::uint32_t lsn)
{
    const sector_facts &facts = checked.sectors[lsn];
    sector_state state{sector_unused, lsn < checked.total, facts.map_known, facts.allocated,
                       facts.damaged, facts.unreadable,    facts.harmless};
    const std::int16_t who = checked.claimed_by[lsn];
    // Must come before the lookup below, since NOBODY is no index into owners.
    if (who == NOBODY) {
        return state;
    }
    const owner &holder = checked.owners[who];
    if (holder.role != owner_file) {
        state.use = holder.role == owner_identification ? sector_identification : sector_allocation_map;
    } else if (holder.descriptor == lsn) {
        // A file's owner record claims its descriptor as well as its data, so the descriptor's own
        // LSN tells the two apart.
        state.use = sector_descriptor;
    } else {
        state.use = holder.directory ? sector_directory_data : sector_file_data;
    }
    return state;
}

lost_sector what_was_lost(const check_result &checked, std::uint32_t lsn)
{
    const sector_state state = checked_sector(checked, lsn);
    lost_sector lost{held_free, severity_damage, NO_OWNER, 0, 0};
    switch (state.use) {
    case sector_identification:
        lost.held = held_identification;
        return lost;
    case sector_allocation_map:
        lost.held = held_allocation_map;
        return lost;
    case sector_descriptor:
        lost.owner = lsn;
        // An owner without a parent is the root.
        lost.held = checked.owners[checked.claimed_by[lsn]].parent == NOBODY ? held_root_descriptor : held_descriptor;
        return lost;
    case sector_file_data:
    case sector_directory_data:
        return lost_data(checked, lsn);
    case sector_unused:
        break;
    }
    // The order matters: the map is asked only about sectors inside the volume, and its bit counts
    // only where it can be read.
    lost.held = !state.in_volume   ? held_outside
                : !state.map_known ? held_unknown
                : state.allocated  ? held_unreached
                                   : held_free;
    // Only a sector that nobody claims can be harmless; the cases above keep severity_damage.
    lost.severity = state.harmless ? severity_harmless : severity_damage;
    return lost;
}

void find_harmless_places(const check_result &checked, disk_places &harmless)
{
    // Markers of several sectors may name one place, so both outcomes are gathered over the whole
    // image before any place is judged.
    disk_places damaged{};
    // cppcheck-suppress constVariableReference ; std::fill writes each track's row
    for (auto &track : harmless) {
        std::fill(std::begin(track), std::end(track), false);
    }
    for (std::uint32_t lsn = 0; lsn < checked.image_sectors; ++lsn) {
        const sector_facts &facts = checked.sectors[lsn];
        if (facts.unreadable) {
            (facts.harmless ? harmless : damaged)[facts.track][facts.sector] = true;
        }
    }
    for (std::size_t track = 0; track < TRACKS_40; ++track) {
        for (std::size_t sector = 0; sector < SECTORS; ++sector) {
            // One damaging loss outweighs any harmless ones at the same place, whichever LSN came
            // first; a place that no marker names stays false.
            harmless[track][sector] = harmless[track][sector] && !damaged[track][sector];
        }
    }
}
