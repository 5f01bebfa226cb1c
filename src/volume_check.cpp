// The check runs in passes, as fsck does: the identification sector and
// the map claim their own sectors; the walk claims every descriptor and
// every segment reached from the root, noting sectors claimed twice; then
// the sectors claimed are compared with the allocation map.
#include "volume_check.h"

#include "rbf_fields.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

constexpr std::uint32_t MOST_SECTORS = TOTAL_SECTORS;
constexpr std::uint32_t SECTOR_BYTES = BYTES_SECTOR;
constexpr std::size_t PATH_BYTES = 120;
constexpr std::int16_t NOBODY = -1;
constexpr std::size_t SECTORS_TEXT_BYTES = 40; // "sectors 4294967295 to 4294967295"

struct owner {
    char path[PATH_BYTES];    // what the findings call it
    std::uint32_t descriptor; // 0 for the identification sector and the map
    bool directory;
};

struct segment {
    std::uint32_t start;
    std::uint32_t count;
};

struct file_segments {
    segment list[FD_SEGMENTS];
    std::size_t count;
};

// Every table is as big as the disk: each owner but the first two claims a
// descriptor sector of its own, and each directory is pending at most once.
struct walk_state {
    const track_data *image;
    std::uint32_t total;
    check_result *result;
    std::int16_t claimed_by[MOST_SECTORS];
    owner owners[MOST_SECTORS + 2];
    std::int16_t owner_count;
    std::int16_t pending[MOST_SECTORS];
    std::size_t pending_count;
};

walk_state walk; // static: never on the stack or the heap

// Counts a finding and gives the text to write it into: its place in the
// list, or a scratch line once the list is full.
char beyond_the_list[FINDING_TEXT_BYTES];

char *report(finding_kind kind)
{
    check_result &result = *walk.result;
    ++(kind == finding_damage ? result.damage : result.warnings);
    if (result.kept == MOST_FINDINGS) {
        return beyond_the_list;
    }
    finding &found = result.findings[result.kept++];
    found.kind = kind;
    return found.text;
}

const char *name_of(std::int16_t who)
{
    return walk.owners[who].path;
}

std::int16_t new_owner(const char *parent, const char *name, std::uint32_t descriptor)
{
    owner &made = walk.owners[walk.owner_count];
    const bool under_root = parent[0] == '/' && parent[1] == '\0';
    (void)std::snprintf(made.path, sizeof made.path, "%s%s%s", parent, under_root ? "" : "/", name);
    made.descriptor = descriptor;
    made.directory = false;
    return walk.owner_count++;
}

// Reports "sectors first to last" or "sector first" into text.
void name_sectors(char (&text)[SECTORS_TEXT_BYTES], std::uint32_t first, std::uint32_t last)
{
    if (first == last) {
        (void)std::snprintf(text, sizeof text, "sector %u", static_cast<unsigned>(first));
    } else {
        (void)std::snprintf(text, sizeof text, "sectors %u to %u", static_cast<unsigned>(first),
                            static_cast<unsigned>(last));
    }
}

// Claims the sectors from first, count of them, for who, as far as they lie
// inside the volume; a run of them that another already holds is one
// cross-link finding.
void claim(const segment &run, std::int16_t who)
{
    const std::uint32_t first = run.start;
    const std::uint32_t end = first + run.count < walk.total ? first + run.count : walk.total;
    std::uint32_t shared_from = 0;
    std::int16_t shared_with = NOBODY;
    for (std::uint32_t lsn = first; lsn <= end; ++lsn) {
        const std::int16_t other = lsn < end ? walk.claimed_by[lsn] : NOBODY;
        if (shared_with != NOBODY && other != shared_with) {
            char sectors[SECTORS_TEXT_BYTES];
            name_sectors(sectors, shared_from, lsn - 1);
            (void)std::snprintf(report(finding_damage), FINDING_TEXT_BYTES, "%s used by both %s and %s", sectors,
                                name_of(shared_with), name_of(who));
            shared_with = NOBODY;
        }
        if (lsn == end) {
            break;
        }
        if (other == NOBODY) {
            walk.claimed_by[lsn] = who;
        } else if (shared_with == NOBODY) {
            shared_from = lsn;
            shared_with = other;
        }
    }
}

void read_segments(const unsigned char *descriptor, file_segments &segments)
{
    segments.count = 0;
    for (; segments.count < FD_SEGMENTS; ++segments.count) {
        const unsigned char *at = descriptor + FD_SEG + segments.count * SEGMENT_BYTES;
        segments.list[segments.count] = {big_endian(at, 3), big_endian(at + 3, 2)};
        if (segments.list[segments.count].count == 0) {
            break;
        }
    }
}

// Reaches the file whose descriptor is at lsn, under the name path: claims
// its descriptor and segments, and queues it if it is a directory.
void visit(const char *parent, const char *name, std::uint32_t lsn, bool is_root)
{
    if (lsn == 0 || lsn >= walk.total) {
        (void)std::snprintf(report(finding_damage), FINDING_TEXT_BYTES,
                            "%s%s%s: its descriptor, sector %u, lies outside the volume", parent,
                            parent[1] == '\0' ? "" : "/", name, static_cast<unsigned>(lsn));
        return;
    }
    const std::int16_t earlier = walk.claimed_by[lsn];
    const std::int16_t who = new_owner(parent, name, lsn);
    if (earlier != NOBODY) {
        // Never walked twice: this is what keeps a cycle from looping.
        if (walk.owners[earlier].descriptor == lsn) {
            (void)std::snprintf(report(finding_damage), FINDING_TEXT_BYTES, "%s leads back to %s, already in the tree",
                                name_of(who), name_of(earlier));
        } else {
            (void)std::snprintf(report(finding_damage), FINDING_TEXT_BYTES,
                                "%s: its descriptor, sector %u, is also used by %s", name_of(who),
                                static_cast<unsigned>(lsn), name_of(earlier));
        }
        --walk.owner_count;
        return;
    }
    walk.claimed_by[lsn] = who;
    const unsigned char *descriptor = logical_sector(walk.image, lsn);
    file_segments segments{};
    read_segments(descriptor, segments);
    std::uint64_t held = 0;
    for (std::size_t i = 0; i < segments.count; ++i) {
        const segment &run = segments.list[i];
        const std::uint32_t end = run.start + run.count;
        if (run.start == 0 || end > walk.total) {
            (void)std::snprintf(report(finding_damage), FINDING_TEXT_BYTES,
                                "%s: a segment, sectors %u to %u, runs outside the volume of %u sectors", name_of(who),
                                static_cast<unsigned>(run.start), static_cast<unsigned>(end - 1),
                                static_cast<unsigned>(walk.total));
        }
        claim(run, who);
        held += std::uint64_t{run.count} * BYTES_SECTOR;
    }
    const std::uint32_t size = big_endian(descriptor + FD_SIZ, 4);
    if (size > held) {
        (void)std::snprintf(report(finding_damage), FINDING_TEXT_BYTES,
                            "%s: its size, %u bytes, runs past the %u bytes its segments hold", name_of(who),
                            static_cast<unsigned>(size), static_cast<unsigned>(held));
    }
    walk.owners[who].directory = (descriptor[FD_ATT] & DIRECTORY_ATTRIBUTE) != 0;
    if (is_root && !walk.owners[who].directory) {
        (void)std::snprintf(report(finding_damage), FINDING_TEXT_BYTES,
                            "the root descriptor, sector %u, is not a directory", static_cast<unsigned>(lsn));
        return;
    }
    if (walk.owners[who].directory) {
        ++walk.result->directories;
        walk.pending[walk.pending_count++] = who;
    } else {
        ++walk.result->files;
    }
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

// Copies an entry's name, made printable; false if it has no end mark.
bool entry_name(const unsigned char *entry, char (&name)[ENTRY_NAME_BYTES + 1])
{
    for (std::size_t i = 0; i < ENTRY_NAME_BYTES; ++i) {
        name[i] = printable(static_cast<unsigned char>(entry[i] & ~LAST_CHARACTER));
        if ((entry[i] & LAST_CHARACTER) != 0) {
            name[i + 1] = '\0';
            return true;
        }
    }
    return false;
}

void read_directory(std::int16_t who)
{
    const owner &directory = walk.owners[who];
    const unsigned char *descriptor = logical_sector(walk.image, directory.descriptor);
    file_segments segments{};
    read_segments(descriptor, segments);
    const std::uint64_t entries = big_endian(descriptor + FD_SIZ, 4) / ENTRY_BYTES;
    const unsigned char *parent = entries > 0 ? entry_at(segments, 0) : nullptr;
    const unsigned char *self = entries > 1 ? entry_at(segments, ENTRY_BYTES) : nullptr;
    if (parent == nullptr || self == nullptr || parent[0] != DOT || parent[1] != (DOT | LAST_CHARACTER) ||
        self[0] != (DOT | LAST_CHARACTER)) {
        (void)std::snprintf(report(finding_damage), FINDING_TEXT_BYTES,
                            R"(%s: does not begin with the entries ".." and ".")", directory.path);
    } else if (big_endian(self + ENTRY_DESCRIPTOR, 3) != directory.descriptor) {
        (void)std::snprintf(report(finding_damage), FINDING_TEXT_BYTES,
                            "%s: its \".\" entry leads to sector %u, not to itself", directory.path,
                            static_cast<unsigned>(big_endian(self + ENTRY_DESCRIPTOR, 3)));
    }
    for (std::uint64_t i = 2; i < entries; ++i) {
        const unsigned char *entry = entry_at(segments, i * ENTRY_BYTES);
        if (entry == nullptr) {
            break; // its segments are already reported
        }
        if (entry[0] == 0) {
            continue; // a free entry
        }
        char name[ENTRY_NAME_BYTES + 1];
        if (!entry_name(entry, name)) {
            (void)std::snprintf(report(finding_damage), FINDING_TEXT_BYTES, "%s: entry %u has no name end mark",
                                directory.path, static_cast<unsigned>(i));
            continue;
        }
        visit(directory.path, name, big_endian(entry + ENTRY_DESCRIPTOR, 3), false);
    }
}

bool in_map(std::uint32_t cluster)
{
    const std::uint32_t byte = cluster / BITS_PER_BYTE;
    const std::uint32_t sector = MAP_FIRST_SECTOR + byte / SECTOR_BYTES;
    constexpr unsigned FIRST_BIT = 0x80;
    return sector < walk.total &&
           (logical_sector(walk.image, sector)[byte % SECTOR_BYTES] & (FIRST_BIT >> (cluster % BITS_PER_BYTE))) != 0;
}

// Sectors in use but free in the map are damage; clusters marked but used
// by nobody are lost, which wastes space and loses nothing. Runs of either
// are one finding each.
void compare_with_map(std::uint32_t per_cluster)
{
    std::uint32_t run_from = 0;
    std::int16_t unmarked_user = NOBODY; // the owner of a run of unmarked sectors
    bool lost = false;                   // in a run of lost sectors
    for (std::uint32_t lsn = 0; lsn <= walk.total; ++lsn) {
        const bool inside = lsn < walk.total;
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
        char sectors[SECTORS_TEXT_BYTES];
        if (unmarked_user != NOBODY && now_unmarked != unmarked_user) {
            name_sectors(sectors, run_from, lsn - 1);
            (void)std::snprintf(report(finding_damage), FINDING_TEXT_BYTES,
                                "%s used by %s but free in the allocation map", sectors, name_of(unmarked_user));
        }
        if (lost && !now_lost) {
            name_sectors(sectors, run_from, lsn - 1);
            (void)std::snprintf(report(finding_warning), FINDING_TEXT_BYTES,
                                "%s marked in use but used by no file (lost clusters)", sectors);
        }
        if ((now_unmarked != NOBODY && now_unmarked != unmarked_user) || (now_lost && !lost)) {
            run_from = lsn;
        }
        unmarked_user = now_unmarked;
        lost = now_lost;
    }
}

} // namespace

void check_volume(const track_data *rbf_image, check_result *result)
{
    *result = {};
    walk.image = rbf_image;
    walk.result = result;
    const unsigned char *id = logical_sector(rbf_image, 0);
    walk.total = big_endian(id + DD_TOT, 3);
    walk.total = walk.total > MOST_SECTORS ? MOST_SECTORS : walk.total;
    const std::uint32_t map_bytes = big_endian(id + DD_MAP, 2);
    const std::uint32_t per_cluster = big_endian(id + DD_BIT, 2);
    std::fill(std::begin(walk.claimed_by), std::end(walk.claimed_by), NOBODY);
    walk.owner_count = 0;
    walk.pending_count = 0;

    claim({0, 1}, new_owner("", "the identification sector", 0));
    claim({MAP_FIRST_SECTOR, (map_bytes + SECTOR_BYTES - 1) / SECTOR_BYTES}, new_owner("", "the allocation map", 0));
    visit("/", "", big_endian(id + DD_DIR, 3), true);
    while (walk.pending_count > 0) {
        read_directory(walk.pending[--walk.pending_count]);
    }
    compare_with_map(per_cluster == 0 ? 1 : per_cluster);
}
