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
constexpr std::int16_t NOBODY = -1;
constexpr std::size_t SECTORS_TEXT_BYTES = 40; // "sectors 4294967295 to 4294967295"

struct segment {
    std::uint32_t start;
    std::uint32_t count;
};

struct file_segments {
    segment list[FD_SEGMENTS];
    std::size_t count;
};

// A name as in its entry, without the end mark.
struct file_name {
    unsigned char bytes[ENTRY_NAME_BYTES];
    std::size_t length;
};

// What claims sectors: a file, known by its name in its parent directory,
// or a place that is no file, known by what it is.
struct owner {
    const char *place;   // nullptr for a file
    std::int16_t parent; // NOBODY for the root and for places
    file_name name;
    std::uint32_t descriptor;
    bool directory;
};

// The two places; then the files, each of which claims a descriptor sector
// of its own, never sector 0, which the identification sector holds; and
// one more, made and dropped for an entry that is turned away.
constexpr std::size_t MOST_OWNERS = 2 + (MOST_SECTORS - 1) + 1;

// A path climbs from a file to the root through owners made before it, so
// it cannot hold more names than the table holds files below the root.
static_assert((MOST_OWNERS - 3) * (1 + ENTRY_NAME_BYTES) <= MOST_PATH_BYTES);

// Every table is as big as the disk, and each directory is pending at most
// once.
struct walk_state {
    const track_data *image;
    std::uint32_t total;
    check_result *result;
    std::int16_t claimed_by[MOST_SECTORS];
    owner owners[MOST_OWNERS];
    std::int16_t owner_count;
    std::int16_t pending[MOST_SECTORS];
    std::size_t pending_count;
};

walk_state walk; // static: never on the stack or the heap

// The paths of a finding, which names at most two.
using path_text = char[MOST_PATH_BYTES + 1];
path_text first_path;
path_text second_path;

// Counts a finding and gives the text to write it into, or nullptr once
// the list is full: a finding beyond it is counted and never written.
char *report(finding_kind kind)
{
    check_result &result = *walk.result;
    ++(kind == finding_damage ? result.damage : result.warnings);
    if (result.kept == MOST_FINDINGS) {
        return nullptr;
    }
    finding &found = result.findings[result.kept++];
    found.kind = kind;
    return found.text;
}

// Writes a name as it may be shown, unterminated.
void put_name(const file_name &name, char *at)
{
    for (std::size_t i = 0; i < name.length; ++i) {
        at[i] = printable(name.bytes[i]);
    }
}

// What the findings call who, the one rule that joins a directory and a
// name: the root is "/", each name below it follows a "/", and a place is
// named as it is.
const char *name_of(std::int16_t who, path_text &path)
{
    if (walk.owners[who].place != nullptr) {
        return walk.owners[who].place;
    }
    std::size_t length = 0;
    for (std::int16_t at = who; walk.owners[at].parent != NOBODY; at = walk.owners[at].parent) {
        length += 1 + walk.owners[at].name.length;
    }
    if (length == 0) {
        path[length++] = '/';
    }
    path[length] = '\0';
    for (std::int16_t at = who; walk.owners[at].parent != NOBODY; at = walk.owners[at].parent) {
        const file_name &name = walk.owners[at].name;
        length -= name.length;
        put_name(name, path + length);
        path[--length] = '/';
    }
    return &path[0];
}

std::int16_t new_place(const char *place)
{
    walk.owners[walk.owner_count] = {place, NOBODY, {}, 0, false};
    return walk.owner_count++;
}

std::int16_t new_file(std::int16_t parent, const file_name &name, std::uint32_t descriptor)
{
    walk.owners[walk.owner_count] = {nullptr, parent, name, descriptor, false};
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
            if (char *text = report(finding_damage)) {
                char sectors[SECTORS_TEXT_BYTES];
                name_sectors(sectors, shared_from, lsn - 1);
                (void)std::snprintf(text, FINDING_TEXT_BYTES, "%s used by both %s and %s", sectors,
                                    name_of(shared_with, first_path), name_of(who, second_path));
            }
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
    const unsigned char *descriptor = logical_sector(walk.image, lsn);
    file_segments segments{};
    read_segments(descriptor, segments);
    std::uint64_t held = 0;
    for (std::size_t i = 0; i < segments.count; ++i) {
        const segment &run = segments.list[i];
        const std::uint32_t end = run.start + run.count;
        if (end > walk.total) {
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
        if (char *text = report(finding_damage)) {
            (void)std::snprintf(text, FINDING_TEXT_BYTES,
                                "%s: its size, %u bytes, runs past the %u bytes its segments hold",
                                name_of(who, first_path), static_cast<unsigned>(size), static_cast<unsigned>(held));
        }
    }
    walk.owners[who].directory = (descriptor[FD_ATT] & DIRECTORY_ATTRIBUTE) != 0;
    if (parent == NOBODY && !walk.owners[who].directory) {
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

// Copies an entry's name without its end mark; false if it has none.
bool entry_name(const unsigned char *entry, file_name &name)
{
    for (std::size_t i = 0; i < ENTRY_NAME_BYTES; ++i) {
        name.bytes[i] = static_cast<unsigned char>(entry[i] & ~LAST_CHARACTER);
        if ((entry[i] & LAST_CHARACTER) != 0) {
            name.length = i + 1;
            return true;
        }
    }
    return false;
}

// OS-9 compares names without regard to case.
unsigned char folded(unsigned char c)
{
    constexpr unsigned char CASE_BIT = 'a' - 'A';
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - CASE_BIT) : c;
}

bool same_name(const file_name &a, const file_name &b)
{
    if (a.length != b.length) {
        return false;
    }
    for (std::size_t i = 0; i < a.length; ++i) {
        if (folded(a.bytes[i]) != folded(b.bytes[i])) {
            return false;
        }
    }
    return true;
}

// Reports a file that has the name of the nearest one before it in its
// directory. The files of a directory are made one after another while it
// is read, each for a descriptor of its own, so the work is bounded by the
// disk; any owner made before them, at the latest a place, ends the search.
void find_same_name(std::int16_t child)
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
        return;
    }
}

void read_directory(std::int16_t who)
{
    const unsigned char *descriptor = logical_sector(walk.image, walk.owners[who].descriptor);
    file_segments segments{};
    read_segments(descriptor, segments);
    const std::uint64_t entries = big_endian(descriptor + FD_SIZ, 4) / ENTRY_BYTES;
    const unsigned char *parent = entries > 0 ? entry_at(segments, 0) : nullptr;
    const unsigned char *self = entries > 1 ? entry_at(segments, ENTRY_BYTES) : nullptr;
    if (parent == nullptr || self == nullptr || parent[0] != DOT || parent[1] != (DOT | LAST_CHARACTER) ||
        self[0] != (DOT | LAST_CHARACTER)) {
        if (char *text = report(finding_damage)) {
            (void)std::snprintf(text, FINDING_TEXT_BYTES, R"(%s: does not begin with the entries ".." and ".")",
                                name_of(who, first_path));
        }
    } else if (big_endian(self + ENTRY_DESCRIPTOR, 3) != walk.owners[who].descriptor) {
        if (char *text = report(finding_damage)) {
            (void)std::snprintf(text, FINDING_TEXT_BYTES, R"(%s: its "." entry leads to sector %u, not to itself)",
                                name_of(who, first_path),
                                static_cast<unsigned>(big_endian(self + ENTRY_DESCRIPTOR, 3)));
        }
    }
    for (std::uint64_t i = 2; i < entries; ++i) {
        const unsigned char *entry = entry_at(segments, i * ENTRY_BYTES);
        if (entry == nullptr) {
            break; // its segments are already reported
        }
        if (entry[0] == 0) {
            continue; // a free entry
        }
        file_name name{};
        if (!entry_name(entry, name)) {
            if (char *text = report(finding_damage)) {
                (void)std::snprintf(text, FINDING_TEXT_BYTES, "%s: entry %u has no name end mark",
                                    name_of(who, first_path), static_cast<unsigned>(i));
            }
            continue;
        }
        const std::int16_t child = visit(who, name, big_endian(entry + ENTRY_DESCRIPTOR, 3));
        if (child != NOBODY) {
            find_same_name(child);
        }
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

// A run of sectors that who uses but the map holds free, or, for NOBODY,
// that the map holds in use but nobody uses.
void report_run(finding_kind kind, const segment &run, std::int16_t who)
{
    if (char *text = report(kind)) {
        char sectors[SECTORS_TEXT_BYTES];
        name_sectors(sectors, run.start, run.start + run.count - 1);
        if (who != NOBODY) {
            (void)std::snprintf(text, FINDING_TEXT_BYTES, "%s used by %s but free in the allocation map", sectors,
                                name_of(who, first_path));
        } else {
            (void)std::snprintf(text, FINDING_TEXT_BYTES, "%s marked in use but used by no file (lost clusters)",
                                sectors);
        }
    }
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
        if (unmarked_user != NOBODY && now_unmarked != unmarked_user) {
            report_run(finding_damage, {run_from, lsn - run_from}, unmarked_user);
        }
        if (lost && !now_lost) {
            report_run(finding_warning, {run_from, lsn - run_from}, NOBODY);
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
    // Only the counts: the findings are written as they are kept.
    result->damage = 0;
    result->warnings = 0;
    result->kept = 0;
    result->directories = 0;
    result->files = 0;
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

    claim({0, 1}, new_place("the identification sector"));
    claim({MAP_FIRST_SECTOR, (map_bytes + SECTOR_BYTES - 1) / SECTOR_BYTES}, new_place("the allocation map"));
    (void)visit(NOBODY, file_name{}, big_endian(id + DD_DIR, 3));
    while (walk.pending_count > 0) {
        read_directory(walk.pending[--walk.pending_count]);
    }
    compare_with_map(per_cluster == 0 ? 1 : per_cluster);
}
