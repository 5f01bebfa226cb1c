#include "identify/check_words.h"

#include "identify/finding_kinds.h"
#include "identify/lost_sector_words.h"
#include "rbf/printable.h"

#include <algorithm>
#include <cstdio>

namespace {

// A path climbs from a file to the root through owners made before it, so
// it holds no more names than the table holds files below the root, and
// one more for an entry that was turned away.
static_assert((MOST_OWNERS - 2) * (1 + ENTRY_NAME_BYTES) <= MOST_PATH_BYTES);

constexpr std::size_t SECTORS_TEXT_BYTES = 40; // "sectors 4294967295 to 4294967295"

// Writes a name as it may be shown, unterminated.
void put_name(const file_name &name, char *at)
{
    for (std::size_t i = 0; i < name.length; ++i) {
        at[i] = printable(name.bytes[i]);
    }
}

// The path of who, or of leaf in who where leaf is given; who is NOBODY
// for no directory at all, so that leaf is the root itself.
const char *put_path(const check_result &checked, std::int16_t who, const file_name *leaf, path_text &path)
{
    std::size_t length = leaf != nullptr && who != NOBODY ? 1 + leaf->length : 0;
    for (std::int16_t at = who; at != NOBODY && checked.owners[at].parent != NOBODY; at = checked.owners[at].parent) {
        length += 1 + checked.owners[at].name.length;
    }
    if (length == 0) {
        path[length++] = '/';
    }
    path[length] = '\0';
    if (leaf != nullptr && who != NOBODY) {
        length -= leaf->length;
        put_name(*leaf, path + length);
        path[--length] = '/';
    }
    for (std::int16_t at = who; at != NOBODY && checked.owners[at].parent != NOBODY; at = checked.owners[at].parent) {
        const file_name &name = checked.owners[at].name;
        length -= name.length;
        put_name(name, path + length);
        path[--length] = '/';
    }
    return &path[0];
}

// "sectors first to last", or "sector first".
void name_sectors(char (&text)[SECTORS_TEXT_BYTES], std::uint32_t first, std::uint32_t last)
{
    if (first == last) {
        (void)std::snprintf(text, sizeof text, "sector %u", static_cast<unsigned>(first));
    } else {
        (void)std::snprintf(text, sizeof text, "sectors %u to %u", static_cast<unsigned>(first),
                            static_cast<unsigned>(last));
    }
}

path_text first_path;
path_text second_path;

// Two entries of one name: the earlier, owner, and the later, other, each
// shown as it may be, in the later's directory. Both were reached, so
// each is known by its descriptor.
void word_same_name(const check_result &checked, const finding &found, finding_text &text)
{
    const owner &earlier = checked.owners[owner_at(checked, found.owner)];
    const owner &later = checked.owners[owner_at(checked, found.other)];
    char shown[2][ENTRY_NAME_BYTES + 1] = {};
    put_name(earlier.name, shown[0]);
    put_name(later.name, shown[1]);
    const char *directory = put_path(checked, later.parent, nullptr, first_path);
    if (std::equal(earlier.name.bytes, earlier.name.bytes + earlier.name.length, later.name.bytes,
                   later.name.bytes + later.name.length)) {
        (void)std::snprintf(text, sizeof text, R"(%s holds two entries named "%s")", directory, shown[0]);
    } else {
        (void)std::snprintf(text, sizeof text,
                            R"(%s holds two entries named "%s" and "%s", which OS-9 takes for one name)", directory,
                            shown[0], shown[1]);
    }
}

} // namespace

const char *severity_word(finding_severity severity)
{
    return severity == severity_note ? "warning" : finding_severity_name(severity);
}

const char *path_of(const check_result &checked, std::uint32_t lsn, path_text &path)
{
    const std::int16_t who = owner_at(checked, lsn);
    if (who != NOBODY && checked.owners[who].role == owner_identification) {
        return "the identification sector";
    }
    if (who != NOBODY && checked.owners[who].role == owner_allocation_map) {
        return "the allocation map";
    }
    return put_path(checked, who, nullptr, path);
}

void word_finding(const check_result &checked, const finding &found, finding_text &text)
{
    // An entry turned away is named by its directory and its name there.
    const bool of_entry = found.kind == finding_descriptor_outside || found.kind == finding_leads_back ||
                          found.kind == finding_descriptor_shared;
    const char *owner = of_entry ? put_path(checked, owner_at(checked, found.owner), &found.entry, first_path)
                                 : path_of(checked, found.owner, first_path);
    const char *other = path_of(checked, found.other, second_path);
    char sectors[SECTORS_TEXT_BYTES];
    name_sectors(sectors, found.first, found.last);
    const auto lsn = static_cast<unsigned>(found.lsn);
    switch (found.kind) {
    case finding_cross_link:
        (void)std::snprintf(text, sizeof text, "%s used by both %s and %s", sectors, owner, other);
        return;
    case finding_descriptor_outside:
        (void)std::snprintf(text, sizeof text, "%s: its descriptor, sector %u, lies outside the volume", owner, lsn);
        return;
    case finding_leads_back:
        (void)std::snprintf(text, sizeof text, "%s leads back to %s, already in the tree", owner, other);
        return;
    case finding_descriptor_shared:
        (void)std::snprintf(text, sizeof text, "%s: its descriptor, sector %u, is also used by %s", owner, lsn, other);
        return;
    case finding_segment_outside:
        (void)std::snprintf(text, sizeof text, "%s: a segment, sectors %u to %u, runs outside the volume of %u sectors",
                            owner, static_cast<unsigned>(found.first), static_cast<unsigned>(found.last),
                            static_cast<unsigned>(found.limit));
        return;
    case finding_size_past_segments:
        (void)std::snprintf(text, sizeof text, "%s: its size, %u bytes, runs past the %u bytes its segments hold",
                            owner, static_cast<unsigned>(found.number), static_cast<unsigned>(found.limit));
        return;
    case finding_root_not_directory:
        (void)std::snprintf(text, sizeof text, "the root descriptor, sector %u, is not a directory",
                            static_cast<unsigned>(found.first));
        return;
    case finding_no_dot_entries:
        (void)std::snprintf(text, sizeof text, R"(%s: does not begin with the entries ".." and ".")", owner);
        return;
    case finding_dot_elsewhere:
        (void)std::snprintf(text, sizeof text, R"(%s: its "." entry leads to sector %u, not to itself)", owner, lsn);
        return;
    case finding_no_name_mark:
        (void)std::snprintf(text, sizeof text, "%s: entry %u has no name end mark", owner,
                            static_cast<unsigned>(found.number));
        return;
    case finding_same_name:
        word_same_name(checked, found, text);
        return;
    case finding_unmarked:
        (void)std::snprintf(text, sizeof text, "%s used by %s but free in the allocation map", sectors, owner);
        return;
    case finding_lost_clusters:
        (void)std::snprintf(text, sizeof text, "%s marked in use but used by no file (lost clusters)", sectors);
        return;
    case finding_unreadable_sector:
        describe_unreadable(checked, found.first, text);
        return;
    }
}
