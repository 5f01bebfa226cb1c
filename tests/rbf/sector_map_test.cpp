// What the check leaves of each sector: the sectors that a finding of
// damage names, the sectors that hold a salvage's marker, never read as
// what they held, and the words for what each such sector held.
#include "identify/lost_sector_words.h"
#include "image_conversion/image_conversion.h"
#include "image_conversion/salvage_marker.h"
#include "rbf/sector_map.h"
#include "rbf/volume_check.h"
#include "test_check.h"
#include "test_image.h"
#include "test_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The marker a salvage writes at LSN n of an image in RBF order: it names
// the physical sector that skewdisk -o reads into LSN n.
void mark_unreadable(track_data *image, unsigned n)
{
    const std::size_t track = n / SECTORS;
    // LSN 1 and LSN 17 are both index 1 of their tracks, and both come out as physical sector 6,
    // the number the words below give.
    const std::size_t physical = DOS_PHYSICAL[apple_place(track, n % SECTORS, APPLE_INTERLEAVE_VALUES)];
    // The marker carries its place, so the words can later take track and sector from it.
    write_salvage_marker(lsn(image, n), {track, physical});
}

// Shared by the tests that name no result of their own and by the two helpers below. Each check
// fills it anew, so a case has to read what it wants before the next check runs.
check_result checked; // large: never on the stack

// Collects the sectors in rising order, so the lists expected of it have to be sorted too. It asks
// after the whole disk rather than the volume, so a mark past DD.TOT would show.
std::vector<unsigned> damaged_sectors(const check_result &result = checked)
{
    std::vector<unsigned> found;
    for (unsigned n = 0; n < TOTAL_SECTORS; ++n) {
        if (checked_sector(result, n).damaged) {
            found.push_back(n);
        }
    }
    return found;
}

// Passing false leaves out the "damage: " and "warning: " before each finding, which the default
// keeps; the marker cases below state their texts without them.
std::string findings()
{
    return worded_findings(checked, false);
}

// The tree spoiled here has its descriptors at LSN 2 (the root), 11 (/README), 14 (/CMDS) and 16
// (/CMDS/ed). The root's entries have the segment 3 to 10, the data of /README 12 and 13, the
// entries of /CMDS 15, and the data of /CMDS/ed 17 to 19.
TEST(SectorMap, AFindingOfDamageMarksTheSectorsItIsAbout)
{
    // In a descriptor the size is at offset 9 and the first segment's start at 16. A directory
    // entry is 32 bytes, 29 for the name and 3 for the LSN of its descriptor, so 64 + 29 is where
    // entry 2 says which descriptor it leads to.
    const struct {
        const char *name;
        std::function<void(track_data *)> damage; // done to the test tree
        // In rising order. Three sectors from 558 reach 560, which the disk does not hold, so 558
        // and 559 are listed beside the descriptor that gives the segment.
        std::vector<unsigned> damaged;
    } cases[] = {
        {"none", [](track_data *) {}, {}},
        {"a used sector free in the map", [](track_data *v) { mark_in_map(v, 18, false); }, {18}},
        {"two files share sectors", [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 12, 3); }, {12, 13, 14}},
        {"a segment past DD.TOT",
         [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 558, 3); },
         {TREE_ED, 558, 559}},
        {"a descriptor shared with the map",
         [](track_data *v) { put_big_endian(lsn(v, 15) + 64 + 29, 1, 3); },
         {1, 15}},
        {"a directory cycle", [](track_data *v) { set_entry(v, 15, 2, "loop", TREE_ROOT); }, {15}},
        {"a size past the segments",
         [](track_data *v) { put_big_endian(lsn(v, TREE_README) + 9, 513, 4); },
         {TREE_README}},
        {"a root that is no directory", [](track_data *v) { lsn(v, TREE_ROOT)[0] = 0x3F; }, {TREE_ROOT}},
        {"no .. first", [](track_data *v) { lsn(v, 15)[1] = '.'; }, {15}},
        {"a name with no end mark", [](track_data *v) { lsn(v, 15)[64 + 1] = 'd'; }, {15}},
        {"a descriptor outside the volume", [](track_data *v) { set_entry(v, 15, 2, "far", 600); }, {15}},
        {"lost clusters, which only waste space", [](track_data *v) { mark_in_map(v, 30, true); }, {}},
        {"two entries of one name",
         [](track_data *v) {
             // The root has four entries, 128 bytes; a size of 160 takes in a fifth. Without this,
             // entry 4 would lie past the end of the directory.
             put_big_endian(lsn(v, TREE_ROOT) + 9, 5 * 32, 4);
             set_entry(v, 3, 4, "README", 20);
             set_descriptor(v, 20, false, 0, 0, 0);
             // Left free in the map, sector 20 would be a used sector not marked, and would join
             // the damaged list.
             mark_in_map(v, 20, true);
         },
         {3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto image = new_image();
        build_test_tree(image->data);
        c.damage(image->data);
        check_volume(image->data, &checked);
        EXPECT_EQ(damaged_sectors(), c.damaged) << findings();
    }
}

// A sector that holds a marker is read as nothing: no finding comes of
// the text in it, and the check counts it, inside the volume or not.
TEST(SectorMap, AMarkedSectorIsNeverReadAsWhatItHeld)
{
    // Losing a sector leaves what it led to unreachable, while the map still has that in use. With
    // the descriptor at 16 lost, 17 to 19 become lost clusters, but 16 does not, as an entry in
    // /CMDS still names it. With LSN 3 lost, 4 to 10 still belong to the root's segment, so the
    // run starts at 11. With the map lost there is nothing to compare use with, and no finding
    // comes.
    const struct {
        const char *name;
        std::vector<unsigned> marked;
        std::string findings;
    } cases[] = {
        {"a file's descriptor", {TREE_ED}, "sectors 17 to 19 marked in use but used by no file (lost clusters)\n"},
        {"a directory's descriptor",
         {TREE_CMDS},
         "sectors 15 to 19 marked in use but used by no file (lost clusters)\n"},
        {"a directory's only sector", {15}, "sectors 16 to 19 marked in use but used by no file (lost clusters)\n"},
        {"the root's first sector", {3}, "sectors 11 to 19 marked in use but used by no file (lost clusters)\n"},
        {"the allocation map", {1}, ""},
        {"a file's data, and a sector past the volume", {18, 559}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto image = new_image();
        build_test_tree(image->data);
        for (const unsigned n : c.marked) {
            mark_unreadable(image->data, n);
        }
        check_volume(image->data, &checked);
        EXPECT_EQ(findings(), c.findings);
        // Unreadable sectors have a count of their own and add nothing to the damage; the lost
        // clusters they cause are warnings.
        EXPECT_EQ(checked.damage, 0U);
        EXPECT_EQ(checked.unreadable, c.marked.size());
        // Asked both ways: a marked sector has to be flagged, and no other may be.
        for (unsigned n = 0; n < TOTAL_SECTORS; ++n) {
            const bool marked = std::find(c.marked.begin(), c.marked.end(), n) != c.marked.end();
            EXPECT_EQ(checked_sector(checked, n).unreadable, marked) << n;
        }
    }
}

// The words need the sector's owner and its place within that owner. /README has 300 bytes from
// LSN 12, so LSN 13 held 256 to 299; the root's 4 entries all fit in LSN 3, so LSN 5 lies past
// them.
TEST(SectorMap, WhatEachSectorHeldIsToldOnceTheVolumeIsChecked)
{
    constexpr unsigned SMALL = 400; // DD.TOT of a volume smaller than the disk
    const struct {
        const char *name;
        std::vector<unsigned> marked; // the first is the one told
        // Empty where the tree stays as built. It is tested before the call, since calling an
        // empty std::function throws.
        std::function<void(track_data *)> change;
        std::string told;
    } cases[] = {
        {"the allocation map",
         {1},
         nullptr,
         "LSN 1 (track 0, sector 6) could not be read: it held part of the allocation map, so whether sectors are in "
         "use cannot be told"},
        {"the root's descriptor",
         {TREE_ROOT},
         nullptr,
         "LSN 2 (track 0, sector 11) could not be read: it held the root directory's descriptor, so no file can be "
         "named"},
        {"the root's entries",
         {3},
         nullptr,
         "LSN 3 (track 0, sector 1) could not be read: it held entries 0 to 3 of the directory /: the files they named "
         "cannot be named"},
        {"the root's sectors past its entries",
         {5},
         nullptr,
         "LSN 5 (track 0, sector 12) could not be read: it lies in the segments of the directory /, past its last "
         "entry: nothing was lost"},
        {"a file's descriptor",
         {TREE_README},
         nullptr,
         "LSN 11 (track 0, sector 14) could not be read: it held the descriptor of /README, so its sectors, and all "
         "below it if it is a directory, cannot be found"},
        {"the end of a file",
         {13},
         nullptr,
         "LSN 13 (track 0, sector 10) could not be read: it held bytes 256 to 299 of /README"},
        {"a directory's entries",
         {15},
         nullptr,
         "LSN 15 (track 0, sector 0) could not be read: it held entries 0 to 2 of the directory /CMDS: the files they "
         "named cannot be named"},
        {"a file two deep",
         {17},
         nullptr,
         "LSN 17 (track 1, sector 6) could not be read: it held bytes 0 to 255 of /CMDS/ed"},
        {"a file whose descriptor is lost too",
         {17, TREE_ED},
         nullptr,
         "LSN 17 (track 1, sector 6) could not be read: no file that can be reached uses it, though the allocation "
         "map has it in use"},
        {"a file's data with the map lost",
         {19, 1},
         nullptr,
         "LSN 19 (track 1, sector 1) could not be read: it held bytes 512 to 699 of /CMDS/ed"},
        {"what no file reaches, with the map lost",
         {17, TREE_ED, 1},
         nullptr,
         "LSN 17 (track 1, sector 6) could not be read: no file that can be reached uses it, and whether it is in use "
         "cannot be told"},
        {"a free sector",
         {100},
         nullptr,
         "LSN 100 (track 6, sector 7) could not be read: it is free in the allocation map: nothing was lost"},
        {"a sector past the volume",
         {450},
         [](track_data *v) { put_big_endian(lsn(v, 0), SMALL, 3); },
         "LSN 450 (track 28, sector 11) could not be read: it lies outside the volume of 400 sectors: nothing was "
         "lost"},
        {"a sector with no marker", {}, nullptr, "LSN 100 could not be read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto image = new_image();
        build_test_tree(image->data);
        if (c.change) {
            c.change(image->data);
        }
        // Markers go in after the change, so that no change can write over one.
        for (const unsigned n : c.marked) {
            mark_unreadable(image->data, n);
        }
        check_volume(image->data, &checked);
        char text[UNREADABLE_TEXT_BYTES];
        // The case without a marker asks after LSN 100; with no marker to take a place from, its
        // words name no track or sector.
        const unsigned told = c.marked.empty() ? 100 : c.marked.front();
        // The other markers count too: LSN 17 held bytes of /CMDS/ed while the descriptor at 16
        // can be read, but is a sector no reachable file uses once 16 is marked as well.
        describe_unreadable(checked, told, text);
        EXPECT_EQ(std::string(text), c.told);
        // Unchecked, only where it lay.
        describe_unchecked(image->data, told, text);
        // The phrase is 18 characters long with its leading space, so the cut falls right after
        // it: the place and "could not be read" stay, the colon and the rest go.
        EXPECT_EQ(std::string(text), c.told.substr(0, c.told.find(" could not be read") + 18));
    }
}

// What a lost sector held, as a record: harmless only where it held
// nothing in use, free in the map and used by no file, or outside the volume.
TEST(SectorMap, WhatALostSectorHeldIsARecordAndHarmlessOnlyWhereNothingWasInUse)
{
    constexpr std::uint32_t NONE = NO_OWNER;
    const struct {
        const char *name;
        std::vector<unsigned> marked; // the first is the one told
        unsigned total;               // DD.TOT
        held_kind held;
        finding_severity severity;
        std::uint32_t owner;
        // Inclusive, and counted in bytes for a file, in entries for a directory. Past a
        // directory's end, first is the byte offset of the sector: LSN 5 is the third sector of
        // the segment that starts at LSN 3, so 2 x 256 = 512.
        std::uint64_t first, last;
    } cases[] = {
        {"the allocation map", {1}, 560, held_allocation_map, severity_damage, NONE, 0, 0},
        {"the root's descriptor", {TREE_ROOT}, 560, held_root_descriptor, severity_damage, TREE_ROOT, 0, 0},
        {"a file's descriptor", {TREE_ED}, 560, held_descriptor, severity_damage, TREE_ED, 0, 0},
        {"the end of a file", {13}, 560, held_bytes, severity_damage, TREE_README, 256, 299},
        {"a directory's entries", {15}, 560, held_entries, severity_damage, TREE_CMDS, 0, 2},
        {"past a directory's last entry", {5}, 560, held_past_end, severity_damage, TREE_ROOT, 512, 0},
        {"a lost file's sector, in use in the map", {17, TREE_ED}, 560, held_unreached, severity_damage, NONE, 0, 0},
        {"a free sector, with the map lost", {100, 1}, 560, held_unknown, severity_damage, NONE, 0, 0},
        {"a free sector", {100}, 560, held_free, severity_harmless, NONE, 0, 0},
        {"a sector past the volume", {450}, 400, held_outside, severity_harmless, NONE, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto image = new_image();
        build_test_tree(image->data);
        put_big_endian(lsn(image->data, 0), c.total, 3);
        for (const unsigned n : c.marked) {
            mark_unreadable(image->data, n);
        }
        check_volume(image->data, &checked);
        const lost_sector lost = what_was_lost(checked, c.marked.front());
        EXPECT_EQ(lost.held, c.held);
        EXPECT_EQ(lost.severity, c.severity);
        EXPECT_EQ(lost.owner, c.owner);
        EXPECT_EQ(lost.first, c.first);
        EXPECT_EQ(lost.last, c.last);
        EXPECT_EQ(checked_sector(checked, c.marked.front()).harmless, c.severity == severity_harmless);
        // At most the sector told can be harmless: the second markers lie on a descriptor and on
        // the map, both in use.
        const auto harmless = static_cast<std::size_t>(c.severity == severity_harmless ? 1 : 0);
        EXPECT_EQ(checked.harmless, harmless);
        EXPECT_EQ(checked.unreadable, c.marked.size());
    }
}

// With two sectors to a cluster, a sector's number is no longer the number of its bit in the map,
// so mixing up the two would show.
TEST(SectorMap, EachSectorIsToldWhatHoldsItAndWhetherTheMapHasItInUse)
{
    auto image = new_image();
    build_test_tree(image->data);
    put_big_endian(lsn(image->data, 0), 400, 3);   // DD.TOT
    put_big_endian(lsn(image->data, 0) + 6, 2, 2); // DD.BIT: two sectors to a cluster
    // The tree's map has one bit to a sector. Under the new cluster size its 20 bits would stand
    // for sectors 0 to 39, so it is cleared and marked again by cluster.
    std::memset(lsn(image->data, 1), 0, 256);
    for (unsigned cluster = 0; cluster < 10; ++cluster) { // sectors 0 to 19
        mark_in_map(image->data, cluster, true);
    }
    check_volume(image->data, &checked);
    // A map read by sector instead of by cluster would show 10 to 19 as free, and that would be a
    // finding here.
    EXPECT_EQ(checked.damage + checked.notes, 0U) << findings();
    EXPECT_EQ(checked.per_cluster, 2U);
    // The cases sit at the edges: 19 and 20 around the end of the last used cluster, 399 and 400
    // around the end of the volume, and 559, the last sector of the disk.
    const struct {
        unsigned lsn;
        sector_use use;
        bool in_volume, allocated;
    } cases[] = {
        {0, sector_identification, true, true},  {1, sector_allocation_map, true, true},
        {2, sector_descriptor, true, true},      {3, sector_directory_data, true, true},
        {10, sector_directory_data, true, true}, {11, sector_descriptor, true, true},
        {13, sector_file_data, true, true},      {19, sector_file_data, true, true},
        {20, sector_unused, true, false},        {399, sector_unused, true, false},
        {400, sector_unused, false, false},      {559, sector_unused, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lsn);
        const sector_state state = checked_sector(checked, c.lsn);
        EXPECT_EQ(state.use, c.use);
        EXPECT_EQ(state.in_volume, c.in_volume);
        // Past the end of the volume the map says nothing of a sector, so its state there is not
        // known and allocated stays false.
        EXPECT_EQ(state.map_known, c.in_volume);
        EXPECT_EQ(state.allocated, c.allocated);
        EXPECT_FALSE(state.damaged);
        EXPECT_FALSE(state.unreadable);
    }
}

// Two checks, each into a result of its own: what each found is its own,
// read after the other has run and after its image is gone.
TEST(SectorMap, TwoChecksSideBySideEachKeepWhatTheyFound)
{
    auto first = new_image();
    build_test_tree(first->data);
    mark_in_map(first->data, 18, false);
    mark_unreadable(first->data, 13);
    auto second = new_image();
    build_test_tree(second->data);
    put_big_endian(lsn(second->data, TREE_ED) + 16, 12, 3);
    mark_unreadable(second->data, 100);
    static check_result one;
    static check_result other;
    check_volume(first->data, &one);
    check_volume(second->data, &other);
    // Each image gets different bytes, so a result that still read from its image would now meet
    // zeros or 0xFF in place of names such as /CMDS/ed.
    std::memset(first->data, 0, TOTAL_BYTES);
    std::memset(second->data, 0xFF, TOTAL_BYTES);

    // The marker at 13 gives no line of its own here; describe_unreadable tells of it below.
    EXPECT_EQ(worded_findings(one), "damage: sector 18 used by /CMDS/ed but free in the allocation map\n");
    EXPECT_EQ(worded_findings(other), "damage: sectors 12 to 13 used by both /README and /CMDS/ed\n"
                                      "damage: sector 14 used by both /CMDS and /CMDS/ed\n"
                                      "warning: sectors 17 to 19 marked in use but used by no file (lost clusters)\n");
    EXPECT_EQ(damaged_sectors(one), (std::vector<unsigned>{18}));
    EXPECT_EQ(damaged_sectors(other), (std::vector<unsigned>{12, 13, 14}));
    char text[UNREADABLE_TEXT_BYTES];
    describe_unreadable(one, 13, text);
    EXPECT_STREQ(text, "LSN 13 (track 0, sector 10) could not be read: it held bytes 256 to 299 of /README");
    // A finding of the kind of a lost sector is worded as its line is.
    finding lost{};
    lost.kind = finding_unreadable_sector;
    lost.first = lost.last = 13;
    static finding_text worded;
    word_finding(one, lost, worded);
    // Compared before text is filled again for the other result.
    EXPECT_STREQ(worded, text);
    describe_unreadable(other, 100, text);
    EXPECT_STREQ(text, "LSN 100 (track 6, sector 7) could not be read: it is free in the allocation map: nothing was "
                       "lost");
    // A marker is known only to the check that met it.
    EXPECT_FALSE(checked_sector(one, 100).unreadable);
    EXPECT_FALSE(checked_sector(other, 13).unreadable);
}

} // namespace
