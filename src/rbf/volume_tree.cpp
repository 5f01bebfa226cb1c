// The second pass: the tree is walked from the root, claiming every
// descriptor and segment reached, and each directory's entries and names
// are checked on the way.
#include "rbf/volume_walk.h"

#include <algorithm>
#include <cstdio>

namespace {

std::int16_t new_file(std::int16_t parent, const file_name &name, std::uint32_t descriptor)
{
    walk.owners[walk.owner_count] = {nullptr, parent, name, descriptor, false};
    return walk.owner_count++;
}

// Turns away the file who, just made, for what the finding says: it is
// never walked, and this is what keeps a cycle from looping.
void turn_away(std::int16_t who)
{
    const std::uint32_t lsn = walk.owners[who].descriptor;
    const std::int16_t earlier = lsn < walk.total ? walk.claimed_by[lsn] : NOBODY;
    if (char *text = report(finding_damage)) {
        const char *path = name_of(who, first_path);
        const auto sector = static_cast<unsigned>(lsn);
        if (earlier == NOBODY) {
            (void)std::snprintf(text, FINDING_TEXT_BYTES, "%s: its descriptor, sector %u, lies outside the volume",
                                path, sector);
        } else if (walk.owners[earlier].place == nullptr && walk.owners[earlier].descriptor == lsn) {
            (void)std::snprintf(text, FINDING_TEXT_BYTES, "%s leads back to %s, already in the tree", path,
                                name_of(earlier, second_path));
        } else {
            (void)std::snprintf(text, FINDING_TEXT_BYTES, "%s: its descriptor, sector %u, is also used by %s", path,
                                sector, name_of(earlier, second_path));
            damage_at(lsn);
        }
    }
    --walk.owner_count;
}

// Reaches the file named name in parent (the root when parent is NOBODY),
// whose descriptor is at lsn: claims its descriptor and segments, and
// queues it if it is a directory. Gives the file, or NOBODY when it is
// turned away.
std::int16_t visit(std::int16_t parent, const file_name &name, std::uint32_t lsn)
{
    const std::int16_t who = new_file(parent, name, lsn);
    if (lsn >= walk.total || walk.claimed_by[lsn] != NOBODY) {
        turn_away(who);
        return NOBODY;
    }
    walk.claimed_by[lsn] = who;
    if (walk.unreadable[lsn]) {
        return who; // what it held is lost: neither a directory to read nor segments to claim
    }
    const unsigned char *descriptor = logical_sector(walk.image, lsn);
    file_segments segments{};
    read_segments(descriptor, segments);
    std::uint64_t held = 0;
    for (std::size_t i = 0; i < segments.count; ++i) {
        const segment &run = segments.list[i];
        const std::uint32_t end = run.start + run.count;
        if (end > walk.total) {
            damage_at(lsn);
            if (char *text = report(finding_damage)) {
                (void)std::snprintf(text, FINDING_TEXT_BYTES,
                                    "%s: a segment, sectors %u to %u, runs outside the volume of %u sectors",
                                    name_of(who, first_path), static_cast<unsigned>(run.start),
                                    static_cast<unsigned>(end - 1), static_cast<unsigned>(walk.total));
            }
        }
        claim(run, who);
        held += std::uint64_t{run.count} * BYTES_SECTOR;
    }
    const std::uint32_t size = big_endian(descriptor + FD_SIZ, 4);
    if (size > held) {
        damage_at(lsn);
        if (char *text = report(finding_damage)) {
            (void)std::snprintf(text, FINDING_TEXT_BYTES,
                                "%s: its size, %u bytes, runs past the %u bytes its segments hold",
                                name_of(who, first_path), static_cast<unsigned>(size), static_cast<unsigned>(held));
        }
    }
    walk.owners[who].directory = (descriptor[FD_ATT] & DIRECTORY_ATTRIBUTE) != 0;
    if (parent == NOBODY && !walk.owners[who].directory) {
        damage_at(lsn);
        if (char *text = report(finding_damage)) {
            (void)std::snprintf(text, FINDING_TEXT_BYTES, "the root descriptor, sector %u, is not a directory",
                                static_cast<unsigned>(lsn));
        }
        return who;
    }
    if (walk.owners[who].directory) {
        ++walk.result->directories;
        walk.pending[walk.pending_count++] = who;
    } else {
        ++walk.result->files;
    }
    return who;
}

// The entry at byte offset of a file, or nullptr where its segments hold
// no such byte inside the volume.
const unsigned char *entry_at(const file_segments &segments, std::uint64_t offset)
{
    std::uint64_t sector = offset / BYTES_SECTOR;
    for (std::size_t i = 0; i < segments.count; ++i) {
        if (sector < segments.list[i].count) {
            const std::uint64_t lsn = segments.list[i].start + sector;
            return lsn < walk.total
                       ? logical_sector(walk.image, static_cast<std::uint32_t>(lsn)) + offset % BYTES_SECTOR
                       : nullptr;
        }
        sector -= segments.list[i].count;
    }
    return nullptr;
}

// Reports a file that has the name of the nearest one before it in its
// directory, and returns true if there is one. The files of a directory
// are made one after another while it is read, each for a descriptor of
// its own, so the work is bounded by the disk; any owner made before them,
// at the latest a place, ends the search.
bool find_same_name(std::int16_t child)
{
    const owner &later = walk.owners[child];
    for (auto other = static_cast<std::int16_t>(child - 1); walk.owners[other].parent == later.parent; --other) {
        const file_name &earlier = walk.owners[other].name;
        if (!same_name(earlier, later.name)) {
            continue;
        }
        if (char *text = report(finding_damage)) {
            char shown[2][ENTRY_NAME_BYTES + 1] = {};
            put_name(earlier, shown[0]);
            put_name(later.name, shown[1]);
            const char *path = name_of(later.parent, first_path);
            if (std::equal(earlier.bytes, earlier.bytes + earlier.length, later.name.bytes)) {
                (void)std::snprintf(text, FINDING_TEXT_BYTES, R"(%s holds two entries named "%s")", path, shown[0]);
            } else {
                (void)std::snprintf(text, FINDING_TEXT_BYTES,
                                    R"(%s holds two entries named "%s" and "%s", which OS-9 takes for one name)", path,
                                    shown[0], shown[1]);
            }
        }
        return true;
    }
    return false;
}

// Checks that a directory begins with ".." and ".", and that "." leads
// back to it: entries is how many FD.SIZ gives it.
void check_first_entries(std::int16_t who, const file_segments &segments, std::uint64_t entries)
{
    const unsigned char *parent = entries > 0 ? entry_at(segments, 0) : nullptr;
    const unsigned char *self = entries > 1 ? entry_at(segments, ENTRY_BYTES) : nullptr;
    if (parent != nullptr && walk.unreadable[sector_of(parent)]) {
        return; // ".." and "." are lost with the sector that held them
    }
    if (parent == nullptr || self == nullptr || parent[0] != DOT || parent[1] != (DOT | LAST_CHARACTER) ||
        self[0] != (DOT | LAST_CHARACTER)) {
        damage_at(parent != nullptr ? sector_of(parent) : walk.owners[who].descriptor);
        if (char *text = report(finding_damage)) {
            (void)std::snprintf(text, FINDING_TEXT_BYTES, R"(%s: does not begin with the entries ".." and ".")",
                                name_of(who, first_path));
        }
    } else if (big_endian(self + ENTRY_DESCRIPTOR, 3) != walk.owners[who].descriptor) {
        damage_at(sector_of(self));
        if (char *text = report(finding_damage)) {
            (void)std::snprintf(text, FINDING_TEXT_BYTES, R"(%s: its "." entry leads to sector %u, not to itself)",
                                name_of(who, first_path),
                                static_cast<unsigned>(big_endian(self + ENTRY_DESCRIPTOR, 3)));
        }
    }
}

void read_directory(std::int16_t who)
{
    const unsigned char *descriptor = logical_sector(walk.image, walk.owners[who].descriptor);
    file_segments segments{};
    read_segments(descriptor, segments);
    const std::uint64_t entries = big_endian(descriptor + FD_SIZ, 4) / ENTRY_BYTES;
    check_first_entries(who, segments, entries);
    for (std::uint64_t i = 2; i < entries; ++i) {
        const unsigned char *entry = entry_at(segments, i * ENTRY_BYTES);
        if (entry == nullptr) {
            break; // its segments are already reported
        }
        if (entry[0] == 0 || walk.unreadable[sector_of(entry)]) {
            continue; // a free entry, or one lost with its sector
        }
        file_name name{};
        if (!entry_name(entry, name)) {
            damage_at(sector_of(entry));
            if (char *text = report(finding_damage)) {
                (void)std::snprintf(text, FINDING_TEXT_BYTES, "%s: entry %u has no name end mark",
                                    name_of(who, first_path), static_cast<unsigned>(i));
            }
            continue;
        }
        const std::int16_t child = visit(who, name, big_endian(entry + ENTRY_DESCRIPTOR, 3));
        if (child == NOBODY || find_same_name(child)) {
            damage_at(sector_of(entry));
        }
    }
}

} // namespace

void walk_tree(std::uint32_t root)
{
    (void)visit(NOBODY, file_name{}, root);
    while (walk.pending_count > 0) {
        read_directory(walk.pending[--walk.pending_count]);
    }
}
