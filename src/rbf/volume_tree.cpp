// The second pass: the tree is walked from the root, claiming every
// descriptor and segment reached, and each directory's entries and names
// are checked on the way.
#include "rbf/volume_walk.h"

namespace {

// Where an entry that leads to a descriptor lies: its sector, and its
// index in its directory. The root's descriptor is reached from no entry.
struct entry_place {
    std::uint32_t sector;
    std::uint32_t index;
};

// Turns away the entry named name in parent (the root itself where parent
// is NOBODY), which leads to lsn, for what the finding says: it is never
// walked, and this is what keeps a cycle from looping.
void turn_away(walk_state &walk, std::int16_t parent, const file_name &name, std::uint32_t lsn, entry_place at)
{
    check_result &result = walk.result;
    const std::int16_t earlier = lsn < result.total ? result.claimed_by[lsn] : NOBODY;
    finding found = new_finding(finding_descriptor_outside, at.sector, at.sector);
    if (earlier != NOBODY) {
        const bool leads_back = result.owners[earlier].role == owner_file && result.owners[earlier].descriptor == lsn;
        found.kind = leads_back ? finding_leads_back : finding_descriptor_shared;
        found.other = result.owners[earlier].descriptor;
        if (!leads_back) {
            damage_at(result, lsn);
        }
    }
    found.owner = parent != NOBODY ? result.owners[parent].descriptor : NO_OWNER;
    found.entry = name;
    found.lsn = lsn;
    found.number = at.index;
    report(result, found);
}

// Reaches the file named name in parent (the root when parent is NOBODY),
// whose descriptor is at lsn, from the entry at: claims its descriptor and
// segments, and queues it if it is a directory. Gives the file, or NOBODY
// when it is turned away.
std::int16_t visit(walk_state &walk, std::int16_t parent, const file_name &name, std::uint32_t lsn, entry_place at)
{
    check_result &result = walk.result;
    if (lsn >= result.total || result.claimed_by[lsn] != NOBODY) {
        turn_away(walk, parent, name, lsn, at);
        return NOBODY;
    }
    const std::int16_t who = result.owner_count++;
    result.owners[who] = {owner_file, parent, name, lsn, 0, false};
    result.claimed_by[lsn] = who;
    if (result.sectors[lsn].unreadable) {
        return who; // what it held is lost: neither a directory to read nor segments to claim
    }
    const unsigned char *descriptor = logical_sector(walk.image, lsn);
    file_segments segments{};
    read_segments(descriptor, segments);
    std::uint64_t held = 0;
    std::uint32_t before = 0; // sectors of the segments before each
    for (std::size_t i = 0; i < segments.count; ++i) {
        const segment &run = segments.list[i];
        const std::uint32_t end = run.start + run.count;
        if (end > result.total) {
            damage_at(result, lsn);
            finding found = new_finding(finding_segment_outside, run.start, end - 1);
            found.owner = lsn;
            found.limit = result.total;
            report(result, found);
        }
        claim(walk, who, run, before);
        before += run.count;
        held += std::uint64_t{run.count} * BYTES_SECTOR;
    }
    owner &reached = result.owners[who];
    reached.size = big_endian(descriptor + FD_SIZ, 4);
    if (reached.size > held) {
        damage_at(result, lsn);
        finding found = new_finding(finding_size_past_segments, lsn, lsn);
        found.owner = lsn;
        found.number = reached.size;
        found.limit = static_cast<std::uint32_t>(held);
        report(result, found);
    }
    reached.directory = (descriptor[FD_ATT] & DIRECTORY_ATTRIBUTE) != 0;
    if (parent == NOBODY && !reached.directory) {
        damage_at(result, lsn);
        finding found = new_finding(finding_root_not_directory, lsn, lsn);
        found.owner = lsn;
        report(result, found);
        return who;
    }
    if (reached.directory) {
        ++result.directories;
        walk.pending[walk.pending_count++] = who;
    } else {
        ++result.files;
    }
    return who;
}

// The entry at byte offset of a file, or nullptr where its segments hold
// no such byte inside the volume.
const unsigned char *entry_at(const walk_state &walk, const file_segments &segments, std::uint64_t offset)
{
    std::uint64_t sector = offset / BYTES_SECTOR;
    for (std::size_t i = 0; i < segments.count; ++i) {
        if (sector < segments.list[i].count) {
            const std::uint64_t lsn = segments.list[i].start + sector;
            return lsn < walk.result.total
                       ? logical_sector(walk.image, static_cast<std::uint32_t>(lsn)) + offset % BYTES_SECTOR
                       : nullptr;
        }
        sector -= segments.list[i].count;
    }
    return nullptr;
}

// Reports a file that has the name of the nearest one before it in its
// directory, from the entry at, and returns true if there is one. The files
// of a directory are made one after another while it is read, each for a
// descriptor of its own, so the work is bounded by the disk; any owner made
// before them, at the latest a place, ends the search.
bool find_same_name(check_result &result, std::int16_t child, entry_place at)
{
    const owner &later = result.owners[child];
    for (auto other = static_cast<std::int16_t>(child - 1); result.owners[other].parent == later.parent; --other) {
        if (!same_name(result.owners[other].name, later.name)) {
            continue;
        }
        finding found = new_finding(finding_same_name, at.sector, at.sector);
        found.owner = result.owners[other].descriptor;
        found.other = later.descriptor;
        found.number = at.index;
        report(result, found);
        return true;
    }
    return false;
}

// Checks that a directory begins with ".." and ".", and that "." leads
// back to it: entries is how many FD.SIZ gives it.
void check_first_entries(walk_state &walk, std::int16_t who, const file_segments &segments, std::uint64_t entries)
{
    check_result &result = walk.result;
    const std::uint32_t lsn = result.owners[who].descriptor;
    const unsigned char *parent = entries > 0 ? entry_at(walk, segments, 0) : nullptr;
    const unsigned char *self = entries > 1 ? entry_at(walk, segments, ENTRY_BYTES) : nullptr;
    if (parent != nullptr && result.sectors[sector_of(walk, parent)].unreadable) {
        return; // ".." and "." are lost with the sector that held them
    }
    if (parent == nullptr || self == nullptr || parent[0] != DOT || parent[1] != (DOT | LAST_CHARACTER) ||
        self[0] != (DOT | LAST_CHARACTER)) {
        const std::uint32_t at = parent != nullptr ? sector_of(walk, parent) : lsn;
        damage_at(result, at);
        finding found = new_finding(finding_no_dot_entries, at, at);
        found.owner = lsn;
        report(result, found);
    } else if (big_endian(self + ENTRY_DESCRIPTOR, 3) != lsn) {
        const std::uint32_t at = sector_of(walk, self);
        damage_at(result, at);
        finding found = new_finding(finding_dot_elsewhere, at, at);
        found.owner = lsn;
        found.lsn = big_endian(self + ENTRY_DESCRIPTOR, 3);
        report(result, found);
    }
}

void read_directory(walk_state &walk, std::int16_t who)
{
    check_result &result = walk.result;
    const std::uint32_t lsn = result.owners[who].descriptor;
    file_segments segments{};
    read_segments(logical_sector(walk.image, lsn), segments);
    const std::uint64_t entries = result.owners[who].size / ENTRY_BYTES;
    check_first_entries(walk, who, segments, entries);
    for (std::uint64_t i = 2; i < entries; ++i) {
        const unsigned char *entry = entry_at(walk, segments, i * ENTRY_BYTES);
        if (entry == nullptr) {
            break; // its segments are already reported
        }
        const std::uint32_t sector = sector_of(walk, entry);
        if (entry[0] == 0 || result.sectors[sector].unreadable) {
            continue; // a free entry, or one lost with its sector
        }
        const auto index = static_cast<std::uint32_t>(i);
        file_name name{};
        if (!entry_name(entry, name)) {
            damage_at(result, sector);
            finding found = new_finding(finding_no_name_mark, sector, sector);
            found.owner = lsn;
            found.number = index;
            report(result, found);
            continue;
        }
        const entry_place at{sector, index};
        const std::int16_t child = visit(walk, who, name, big_endian(entry + ENTRY_DESCRIPTOR, 3), at);
        if (child == NOBODY || find_same_name(result, child, at)) {
            damage_at(result, sector);
        }
    }
}

} // namespace

void walk_tree(walk_state &walk, std::uint32_t root)
{
    (void)visit(walk, NOBODY, file_name{}, root, {root, 0});
    while (walk.pending_count > 0) {
        read_directory(walk, walk.pending[--walk.pending_count]);
    }
}
