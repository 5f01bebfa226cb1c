// The volume check, and why no volume is found where none is, one fault
// to a case, each volume in RBF and in Apple ("The Mill") order; and every
// form a user may have, on a real volume made by another program.
#include "identify/identify_image.h"
#include "rbf/volume_check.h"
#include "test_check.h"
#include "test_forms.h"
#include "test_image.h"
#include "test_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// What the search found and what the check then made of it. The result describes a volume only
// when facts.search is volume_present; check_file sets its counts to zero otherwise.
struct checked_volume {
    image_facts facts;
    check_result result;
};

// Finds the volume in the file's bytes as skewdisk-identify does, and
// checks it. The result is large: it is kept here, never copied.
const checked_volume &check_file(const std::string &file)
{
    static identify_work work;
    // One object serves each call: the reference returned stays valid, but the next call writes
    // over what it shows, so a test has to read it before checking another file.
    static checked_volume checked;
    checked.facts = identify_image({reinterpret_cast<const unsigned char *>(file.data()), file.size()}, true, work);
    // Cleared by hand because the check below runs only on a volume that was found. Without this,
    // a file with no volume would show the counts of the file before it, where the test of damaged
    // volumes expects zeros.
    checked.result.damage = checked.result.notes = checked.result.kept = 0;
    if (checked.facts.search == volume_present) {
        // The search leaves the disk in work.rbf in RBF order, whatever the order or form of the
        // file, so one check serves them all.
        check_volume(work.rbf, &checked.result);
    }
    return checked;
}

// Keeps the "damage: " and "warning: " before each finding, by which the tests count the lines of
// each severity.
std::string all_findings(const check_result &result)
{
    return worded_findings(result);
}

// The ground for the cases below: if the tree itself gave a finding, their exact lists would not
// hold. The directories counted are the root and /CMDS, the files /README and /CMDS/ed.
TEST(VolumeCheck, ASoundTreeIsSoundInBothOrders)
{
    auto image = new_image();
    build_test_tree(image->data);
    for (const bool apple : {false, true}) {
        SCOPED_TRACE(apple ? "Apple order" : "RBF order");
        const std::string file = apple ? in_apple_order(file_bytes(*image)) : file_bytes(*image);
        const checked_volume &checked = check_file(file);
        EXPECT_EQ(checked.facts.form, form_dsk);
        EXPECT_EQ(checked.facts.order, apple ? sectors_DOS : sectors_RBF);
        EXPECT_EQ(checked.result.damage + checked.result.notes, 0U) << all_findings(checked.result);
        EXPECT_EQ(checked.result.directories, 2U);
        EXPECT_EQ(checked.result.files, 2U);
    }
}

// Why the volume of an image in RBF order is not found, as a line.
std::string diagnosis_of(const track_data *rbf)
{
    const volume_diagnosis told = diagnose_volume(rbf);
    // Left out of the two verdicts on LSN 0 itself: the name is kept in that sector, so there is
    // none to give.
    const std::string volume = std::string("volume \"") + told.volume.name + "\": ";
    const std::string claimed = std::to_string(told.claimed_sectors);
    const std::string root = std::to_string(told.root_descriptor);
    const std::string directory = std::to_string(told.root_directory);
    // There is no default label, so a compiler that warns of unhandled enumerators points here
    // when a verdict is added.
    switch (told.verdict) {
    case volume_not_os9:
        return "LSN 0 is no identification sector\n";
    case volume_id_unreadable:
        return "LSN 0 marked unreadable\n";
    case volume_total_wrong:
        return volume + "DD.TOT " + claimed + ", the image " + std::to_string(told.image_sectors) + " sectors\n";
    case volume_root_outside:
        return volume + "DD.DIR " + root + " outside DD.TOT " + claimed + "\n";
    case volume_root_zeros:
        return volume + "root descriptor " + root + " all zeros\n";
    case volume_root_not_directory:
        return volume + "root descriptor " + root + " no directory\n";
    // The segment has to lie whole within the volume and must not be empty: 8 sectors from 555 end
    // at 562, past the last sector, 559, and a segment of 0 sectors fails as well.
    case volume_root_no_segment:
        return volume + "root descriptor " + root + ": directory at " + directory + ", " +
               std::to_string(told.root_directory_sectors) + " sectors, outside DD.TOT " + claimed + "\n";
    case volume_root_entries:
        return volume + "root descriptor " + root + ": directory at " + directory + " without \"..\" and \".\"\n";
    case volume_root_names:
        return volume + "root descriptor " + root + ": \"..\" and \".\" at " + directory + " name another\n";
    case volume_map_unmarked:
        // system_sectors counts LSN 0 and the sectors of the map, so the last of them is one less:
        // 2 gives sectors 0 to 1.
        return volume + "the map leaves sectors 0 to " + std::to_string(told.system_sectors - 1) + " free\n";
    case volume_root_unreadable:
        return volume + "root sector " + std::to_string(told.unreadable_sector) + " marked unreadable\n";
    case volume_larger:
        return volume + "DD.TOT " + claimed + ", more than the image's " + std::to_string(told.image_sectors) +
               " sectors\n";
    case volume_found:
        break;
    }
    return "found\n";
}

// Counts the lines of text that begin with start. The text has to be empty or end with a newline:
// the step past the last newline then lands on text.size() and ends the loop.
std::size_t lines_beginning(const std::string &text, const std::string &start)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        count += text.compare(at, start.size(), start) == 0 ? 1U : 0U;
    }
    return count;
}

// A path of depth names, each name, below the root.
std::string deep_path(unsigned depth, const std::string &name)
{
    // Each level adds a slash and the name: 5 levels of 29 characters make 150, and "/a" after
    // them the 152 of a case below. A depth of 0 gives an empty path.
    std::string path;
    for (unsigned k = 0; k < depth; ++k) {
        path += "/" + name;
    }
    return path;
}

// The other 3 of an entry's 32 bytes hold the LSN of its descriptor.
constexpr char LONGEST_NAME[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012"; // 29 characters, as many as an entry holds

// Each case gives every finding of the check, in order, where the volume
// is found; and why not where it is not.
TEST(VolumeCheck, EachDamagedVolumeIsToldExactlyInBothOrders)
{
    const std::string deep = deep_path(5, LONGEST_NAME);
    // In the deep trees below, the shared sector is 2 x depth + 6: 16 for 5 levels, 558 for 276.
    // One level more would put it at 560, past the last sector of the disk, so 276 is as deep as
    // they go. A file's path then has 8,282 characters, and the finding has to give it uncut.
    const std::string deepest = deep_path(276, LONGEST_NAME);
    // Faults met in the tree come before those found by comparing it with the map, and the latter
    // go by rising sector, whatever their severity: with a segment moved to 558, the warning about
    // 17 to 19 stands before the damage at 558 and 559.
    const struct {
        const char *name;
        std::function<void(track_data *)> damage; // done to the test tree, or a volume made in its place
        // The findings where the volume is still found, or else the one line of diagnosis_of.
        // Empty where the check has nothing to tell.
        std::string told;
    } cases[] = {
        {"a used sector free in the map", [](track_data *v) { mark_in_map(v, 18, false); },
         "damage: sector 18 used by /CMDS/ed but free in the allocation map\n"},
        {"two files share sectors", [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 12, 3); },
         "damage: sectors 12 to 13 used by both /README and /CMDS/ed\n"
         "damage: sector 14 used by both /CMDS and /CMDS/ed\n"
         "warning: sectors 17 to 19 marked in use but used by no file (lost clusters)\n"},
        {"a segment past DD.TOT", [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 558, 3); },
         "damage: /CMDS/ed: a segment, sectors 558 to 560, runs outside the volume of 560 sectors\n"
         "warning: sectors 17 to 19 marked in use but used by no file (lost clusters)\n"
         "damage: sectors 558 to 559 used by /CMDS/ed but free in the allocation map\n"},
        {"a segment at sector 0", [](track_data *v) { put_big_endian(lsn(v, TREE_README) + 16, 0, 3); },
         "damage: sector 0 used by both the identification sector and /README\n"
         "damage: sector 1 used by both the allocation map and /README\n"
         "warning: sectors 12 to 13 marked in use but used by no file (lost clusters)\n"},
        {"a descriptor at sector 0", [](track_data *v) { put_big_endian(lsn(v, 15) + 64 + 29, 0, 3); },
         "damage: /CMDS/ed: its descriptor, sector 0, is also used by the identification sector\n"
         "warning: sectors 16 to 19 marked in use but used by no file (lost clusters)\n"},
        {"a descriptor in the allocation map", [](track_data *v) { put_big_endian(lsn(v, 15) + 64 + 29, 1, 3); },
         "damage: /CMDS/ed: its descriptor, sector 1, is also used by the allocation map\n"
         "warning: sectors 16 to 19 marked in use but used by no file (lost clusters)\n"},
        {"a directory cycle", [](track_data *v) { set_entry(v, 15, 2, "loop", TREE_ROOT); },
         "damage: /CMDS/loop leads back to /, already in the tree\n"
         "warning: sectors 16 to 19 marked in use but used by no file (lost clusters)\n"},
        {"an entry back into the tree", [](track_data *v) { set_entry(v, 15, 2, "again", TREE_README); },
         "damage: /CMDS/again leads back to /README, already in the tree\n"
         "warning: sectors 16 to 19 marked in use but used by no file (lost clusters)\n"},
        {"a size past the segments", [](track_data *v) { put_big_endian(lsn(v, TREE_README) + 9, 513, 4); },
         "damage: /README: its size, 513 bytes, runs past the 512 bytes its segments hold\n"},
        {"a root that is no directory", [](track_data *v) { lsn(v, TREE_ROOT)[0] = 0x3F; },
         "damage: the root descriptor, sector 2, is not a directory\n"
         "warning: sectors 11 to 19 marked in use but used by no file (lost clusters)\n"},
        {"no .. first", [](track_data *v) { lsn(v, 15)[1] = '.'; },
         "damage: /CMDS: does not begin with the entries \"..\" and \".\"\n"},
        {"a name with no end mark", [](track_data *v) { lsn(v, 15)[64 + 1] = 'd'; },
         "damage: /CMDS: entry 2 has no name end mark\n"
         "warning: sectors 16 to 19 marked in use but used by no file (lost clusters)\n"},
        {"a descriptor outside the volume", [](track_data *v) { set_entry(v, 15, 2, "far", 600); },
         "damage: /CMDS/far: its descriptor, sector 600, lies outside the volume\n"
         "warning: sectors 16 to 19 marked in use but used by no file (lost clusters)\n"},
        {"lost clusters", [](track_data *v) { mark_in_map(v, 30, true), mark_in_map(v, 31, true); },
         "warning: sectors 30 to 31 marked in use but used by no file (lost clusters)\n"},
        {"two entries of one name",
         [](track_data *v) {
             put_big_endian(lsn(v, TREE_ROOT) + 9, 5 * 32, 4);
             set_entry(v, 3, 4, "README", 20);
             set_descriptor(v, 20, false, 0, 0, 0);
             // With the descriptor at 20 marked in use, the repeated name is the only finding.
             mark_in_map(v, 20, true);
         },
         "damage: / holds two entries named \"README\"\n"},
        {"two names that differ only in case",
         [](track_data *v) {
             // /CMDS holds "..", "." and "ed"; the new size takes in entries 3 and 4 as well.
             put_big_endian(lsn(v, TREE_CMDS) + 9, 5 * 32, 4);
             // Three spellings of one name give two findings, not three: each later entry is told
             // once, against the spelling before it.
             set_entry(v, 15, 3, "Ed", 20);
             set_entry(v, 15, 4, "eD", 21);
             set_descriptor(v, 20, false, 0, 0, 0);
             set_descriptor(v, 21, false, 0, 0, 0);
             mark_in_map(v, 20, true), mark_in_map(v, 21, true);
         },
         "damage: /CMDS holds two entries named \"ed\" and \"Ed\", which OS-9 takes for one name\n"
         "damage: /CMDS holds two entries named \"Ed\" and \"eD\", which OS-9 takes for one name\n"},
        {"names that differ in more than case",
         [](track_data *v) {
             put_big_endian(lsn(v, TREE_CMDS) + 9, 5 * 32, 4);
             // The two characters are 0x40 and 0x60, and neither is a letter. A comparison that
             // merely ignored bit 0x20 would take these names for one, so the case expects no
             // finding.
             set_entry(v, 15, 3, "e@", 20);
             set_entry(v, 15, 4, "e`", 21); // '@' and '`' differ in the bit that case does
             set_descriptor(v, 20, false, 0, 0, 0);
             set_descriptor(v, 21, false, 0, 0, 0);
             mark_in_map(v, 20, true), mark_in_map(v, 21, true);
         },
         ""},
        {"a path of 152 characters", [](track_data *v) { build_deep_tree(v, 5, LONGEST_NAME); },
         "damage: sector 16 used by both " + deep + "/a and " + deep + "/b\n"},
        {"a path as deep as a sound tree on this disk goes",
         [](track_data *v) { build_deep_tree(v, 276, LONGEST_NAME); },
         "damage: sector 558 used by both " + deepest + "/a and " + deepest + "/b\n"},
        {"DD.TOT one more than the image holds", [](track_data *v) { put_big_endian(lsn(v, 0), 561, 3); },
         "volume \"TREE\": DD.TOT 561, more than the image's 560 sectors\n"},
        {"DD.TOT of a bigger disk", [](track_data *v) { put_big_endian(lsn(v, 0), 720, 3); },
         "volume \"TREE\": DD.TOT 720, more than the image's 560 sectors\n"},
        {"DD.TOT 0", [](track_data *v) { put_big_endian(lsn(v, 0), 0, 3); },
         "volume \"TREE\": DD.TOT 0, the image 560 sectors\n"},
        {"DD.TOT too big, and DD.DIR beyond the image",
         [](track_data *v) { put_big_endian(lsn(v, 0), 720, 3), put_big_endian(lsn(v, 0) + 8, 600, 3); },
         "LSN 0 is no identification sector\n"},
        {"DD.DIR beyond DD.TOT", [](track_data *v) { put_big_endian(lsn(v, 0) + 8, 600, 3); },
         "volume \"TREE\": DD.DIR 600 outside DD.TOT 560\n"},
        {"DD.DIR 0", [](track_data *v) { put_big_endian(lsn(v, 0) + 8, 0, 3); },
         "volume \"TREE\": DD.DIR 0 outside DD.TOT 560\n"},
        {"a root descriptor of zeros", [](track_data *v) { std::memset(lsn(v, TREE_ROOT), 0, 256); },
         "volume \"TREE\": root descriptor 2 all zeros\n"},
        {"DD.DIR at a file's descriptor", [](track_data *v) { put_big_endian(lsn(v, 0) + 8, TREE_README, 3); },
         "volume \"TREE\": root descriptor 11 no directory\n"},
        {"the root's segment past DD.TOT", [](track_data *v) { put_big_endian(lsn(v, TREE_ROOT) + 16, 555, 3); },
         "volume \"TREE\": root descriptor 2: directory at 555, 8 sectors, outside DD.TOT 560\n"},
        {"the root's segment empty", [](track_data *v) { put_big_endian(lsn(v, TREE_ROOT) + 19, 0, 2); },
         "volume \"TREE\": root descriptor 2: directory at 3, 0 sectors, outside DD.TOT 560\n"},
        {"the root without \"..\"", [](track_data *v) { lsn(v, 3)[1] = '.'; },
         "volume \"TREE\": root descriptor 2: directory at 3 without \"..\" and \".\"\n"},
        {"eighteen sectors per track", [](track_data *v) { lsn(v, 0)[3] = 18; }, "LSN 0 is no identification sector\n"},
    };
    for (const auto &c : cases) {
        auto image = new_image();
        build_test_tree(image->data);
        c.damage(image->data);
        // One damaged image serves both orders, so the text has to come out the same for each,
        // word for word.
        for (const bool apple : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (apple ? ", Apple order" : ", RBF order"));
            const std::string file = apple ? in_apple_order(file_bytes(*image)) : file_bytes(*image);
            const checked_volume &checked = check_file(file);
            // The text to expect hangs on the search: a DD.TOT of 561 makes it fail, while a used
            // sector left free, such as 18, does not.
            if (checked.facts.search == volume_present) {
                EXPECT_EQ(checked.facts.order, apple ? sectors_DOS : sectors_RBF);
                EXPECT_EQ(all_findings(checked.result), c.told);
            } else {
                // Read back into RBF order, as the form finder reads it.
                auto rbf = new_image();
                std::memcpy(rbf->data, (apple ? converted(file, true) : file).data(), TOTAL_BYTES);
                EXPECT_EQ(diagnosis_of(rbf->data), c.told);
                // A volume sound but for its size is one too large, not no volume.
                const bool larger = diagnose_volume(rbf->data).verdict == volume_larger;
                EXPECT_EQ(checked.facts.search, larger ? volume_too_large : volume_absent);
            }
            // A diagnosis begins with neither word, so for a volume not found both counts have to
            // be the zeros that check_file put there.
            EXPECT_EQ(checked.result.damage, lines_beginning(c.told, "damage: "));
            EXPECT_EQ(checked.result.notes, lines_beginning(c.told, "warning: "));
        }
    }
}

// A finding's record as the test states it: the entry's name as text.
struct record {
    finding_kind kind;
    finding_severity severity;
    // For a fault in an entry, first and last give the sector that holds the entry, 15 for those
    // of /CMDS, and not the descriptor the entry leads to.
    std::uint32_t first, last, owner, other;
    std::string entry;
    // Their meaning goes with the kind. lsn is the descriptor that an entry leads to; number is
    // the entry's number, or the size a descriptor claims; limit is the bound that was passed,
    // such as the 512 bytes of the segments against a size of 513, or the volume's 560 sectors.
    // Where a kind has no use for one, it is 0.
    std::uint32_t lsn, number, limit;

    // Compares member by member, so a case has to state even the fields its kind leaves at 0.
    friend bool operator==(const record &, const record &) = default;
    // googletest prints a record through this when a comparison fails; without it the output would
    // be raw bytes.
    friend std::ostream &operator<<(std::ostream &out, const record &r)
    {
        return out << "{kind " << unsigned{r.kind} << ", severity " << unsigned{r.severity} << ", sectors " << r.first
                   << " to " << r.last << ", owner " << r.owner << ", other " << r.other << ", entry \"" << r.entry
                   << "\", lsn " << r.lsn << ", number " << r.number << ", limit " << r.limit << "}";
    }
};

// The entry's name is taken by its length into a string, so records compare by the characters of
// the name and no closing zero byte is needed.
record record_of(const finding &found)
{
    return {found.kind,
            found.severity,
            found.first,
            found.last,
            found.owner,
            found.other,
            std::string(reinterpret_cast<const char *>(found.entry.bytes), found.entry.length),
            found.lsn,
            found.number,
            found.limit};
}

// Each kind of finding as a record: whom it names by descriptor (a place
// by its first sector), which sectors, and the numbers its words need.
TEST(VolumeCheck, EachKindOfFindingIsARecordOfWhoAndWhere)
{
    constexpr std::uint32_t NONE = NO_OWNER;
    const struct {
        const char *name;
        std::function<void(track_data *)> damage; // done to the test tree
        // The first finding the check keeps. Those after it, such as the lost clusters that a
        // moved segment leaves behind, are not compared here.
        record found;
    } cases[] = {
        {"two files share sectors",
         [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 12, 3); },
         {finding_cross_link, severity_damage, 12, 13, TREE_README, TREE_ED, "", 0, 0, 0}},
        {"a descriptor outside the volume",
         [](track_data *v) { set_entry(v, 15, 2, "far", 600); },
         {finding_descriptor_outside, severity_damage, 15, 15, TREE_CMDS, NONE, "far", 600, 2, 0}},
        {"a directory cycle",
         [](track_data *v) { set_entry(v, 15, 2, "loop", TREE_ROOT); },
         {finding_leads_back, severity_damage, 15, 15, TREE_CMDS, TREE_ROOT, "loop", TREE_ROOT, 2, 0}},
        {"a descriptor in the allocation map",
         [](track_data *v) { put_big_endian(lsn(v, 15) + 64 + 29, 1, 3); },
         {finding_descriptor_shared, severity_damage, 15, 15, TREE_CMDS, 1, "ed", 1, 2, 0}},
        {"a segment past DD.TOT",
         [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 558, 3); },
         {finding_segment_outside, severity_damage, 558, 560, TREE_ED, NONE, "", 0, 0, 560}},
        {"a size past the segments",
         [](track_data *v) { put_big_endian(lsn(v, TREE_README) + 9, 513, 4); },
         {finding_size_past_segments, severity_damage, TREE_README, TREE_README, TREE_README, NONE, "", 0, 513, 512}},
        {"a root that is no directory",
         [](track_data *v) { lsn(v, TREE_ROOT)[0] = 0x3F; },
         {finding_root_not_directory, severity_damage, TREE_ROOT, TREE_ROOT, TREE_ROOT, NONE, "", 0, 0, 0}},
        {"no .. first",
         [](track_data *v) { lsn(v, 15)[1] = '.'; },
         {finding_no_dot_entries, severity_damage, 15, 15, TREE_CMDS, NONE, "", 0, 0, 0}},
        {"a . that leads elsewhere",
         [](track_data *v) { put_big_endian(lsn(v, 15) + 32 + 29, 20, 3); },
         {finding_dot_elsewhere, severity_damage, 15, 15, TREE_CMDS, NONE, "", 20, 0, 0}},
        {"a name with no end mark",
         [](track_data *v) { lsn(v, 15)[64 + 1] = 'd'; },
         {finding_no_name_mark, severity_damage, 15, 15, TREE_CMDS, NONE, "", 0, 2, 0}},
        {"two entries of one name",
         [](track_data *v) {
             put_big_endian(lsn(v, TREE_ROOT) + 9, 5 * 32, 4);
             // The record names the file that had the name first as owner and the later one,
             // descriptor 20, as other. Its number is that of the later entry, 4, and its sector
             // is 3, where both entries lie.
             set_entry(v, 3, 4, "README", 20);
             set_descriptor(v, 20, false, 0, 0, 0);
             mark_in_map(v, 20, true);
         },
         {finding_same_name, severity_damage, 3, 3, TREE_README, 20, "", 0, 4, 0}},
        {"a used sector free in the map",
         [](track_data *v) { mark_in_map(v, 18, false); },
         {finding_unmarked, severity_damage, 18, 18, TREE_ED, NONE, "", 0, 0, 0}},
        {"lost clusters",
         [](track_data *v) { mark_in_map(v, 30, true), mark_in_map(v, 31, true); },
         {finding_lost_clusters, severity_note, 30, 31, NONE, NONE, "", 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto image = new_image();
        build_test_tree(image->data);
        c.damage(image->data);
        static check_result checked; // large: never on the stack
        check_volume(image->data, &checked);
        // Ends the test before findings[0] is read: with nothing kept, it would hold no finding of
        // this case.
        ASSERT_GE(checked.kept, 1U) << c.name;
        EXPECT_EQ(record_of(checked.findings[0]), c.found) << worded_findings(checked);
    }
}

TEST(VolumeCheck, FindingsBeyondTheListAreCounted)
{
    auto image = new_image();
    build_test_tree(image->data);
    // Every other sector is marked, so that no two join into one run: (400 - 100) / 2 = 150
    // findings.
    for (unsigned sector = 100; sector < 400; sector += 2) {
        mark_in_map(image->data, sector, true); // 150 runs of one lost sector
    }
    const checked_volume &checked = check_file(file_bytes(*image));
    EXPECT_EQ(checked.result.notes, 150U);
    EXPECT_EQ(checked.result.damage, 0U);
    // The list stops at its limit while the count in notes goes on.
    EXPECT_EQ(checked.result.kept, MOST_FINDINGS);
    static finding_text last;
    // The list keeps the first findings, not the latest: sector 226 belongs to run (226 - 100) / 2
    // = 63, counted from 0, so the list holds 64.
    word_finding(checked.result, checked.result.findings[MOST_FINDINGS - 1], last);
    EXPECT_STREQ(last, "sector 226 marked in use but used by no file (lost clusters)");
}

TEST(VolumeCheck, TheToolShedVolumeIsFoundAndSoundInEveryForm)
{
    const std::string rbf = read_fixture("toolshed-tools.rbf");
    // A fixture of another size ends the test here, since the forms below are all built from it as
    // one whole disk.
    ASSERT_EQ(rbf.size(), TOTAL_BYTES);
    const std::string dos = in_apple_order(rbf);
    // All five come from the same RBF image: DOS order is made from it, ProDOS order from the DOS
    // one, and the 2MG files wrap either, with 0 for DOS order and 1 for ProDOS order.
    const struct {
        const char *name;
        std::string file;
        disk_form form;
        sector_order order;
    } forms[] = {
        {"RBF", rbf, form_dsk, sectors_RBF},
        {"DOS", dos, form_dsk, sectors_DOS},
        {"ProDOS", in_prodos_order(dos), form_dsk, sectors_ProDOS},
        {"2MG DOS", two_mg(dos, 0), form_2mg, sectors_DOS},
        {"2MG ProDOS", two_mg(in_prodos_order(dos), 1), form_2mg, sectors_ProDOS},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(f.name);
        const checked_volume &checked = check_file(f.file);
        EXPECT_EQ(checked.facts.form, f.form);
        EXPECT_EQ(checked.facts.search, volume_present);
        EXPECT_EQ(checked.facts.order, f.order);
        EXPECT_STREQ(checked.facts.volume.name, "TOOLS");
        EXPECT_EQ(checked.result.damage + checked.result.notes, 0U) << all_findings(checked.result);
        // As ToolShed's own check counts them: 5 directories, the root among them, and 5 files.
        EXPECT_EQ(checked.result.directories, 5U);
        EXPECT_EQ(checked.result.files, 5U);
    }
}

TEST(VolumeCheck, OtherFormsAreToldApart)
{
    auto image = new_image();
    build_test_tree(image->data);
    const std::string dos = in_apple_order(file_bytes(*image));
    const struct {
        const char *name;
        std::string file;
        disk_form form;
        // volume_unread stands for data that are not read as a disk: one byte short, cut short, or
        // 800 KB in a 2MG. volume_absent means they were searched in vain; a bare file longer than
        // a disk, such as the one of 232,960 bytes, is searched too.
        volume_search search;
        // The order named by a 2MG whose disk is read, and sectors_DOS in the other cases, even
        // for the 800 KB disk, which names ProDOS order but is not read.
        sector_order file_order;
        // The order the volume was found in, or sectors_none without one. In the 2MG that names
        // the wrong order the contents decide: ProDOS is named, DOS is found.
        sector_order order;
    } cases[] = {
        {"the size of a .nib, sync bytes alone", std::string(232960, '\xff'), form_dsk, volume_absent, sectors_DOS,
         sectors_none},
        {".nb2", std::string(223440, '\xff'), form_dsk, volume_absent, sectors_DOS, sectors_none},
        {"2MG of noise", two_mg(std::string(TOTAL_BYTES, '\x5a'), 0), form_2mg, volume_absent, sectors_DOS,
         sectors_none},
        {"2MG of a 800 KB disk", two_mg(std::string(819200, '\0'), 1), form_2mg, volume_unread, sectors_DOS,
         sectors_none},
        {"2MG cut short", two_mg(dos, 0).substr(0, 100000), form_2mg, volume_unread, sectors_DOS, sectors_none},
        {"2MG naming the wrong order", two_mg(dos, 1), form_2mg, volume_present, sectors_ProDOS, sectors_DOS},
        {"noise", std::string(TOTAL_BYTES, '\x5a'), form_dsk, volume_absent, sectors_DOS, sectors_none},
        {"short", dos.substr(1), form_dsk, volume_unread, sectors_DOS, sectors_none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const checked_volume &checked = check_file(c.file);
        EXPECT_EQ(checked.facts.form, c.form);
        EXPECT_EQ(checked.facts.search, c.search);
        EXPECT_EQ(checked.facts.file_order, c.file_order);
        EXPECT_EQ(checked.facts.order, c.order);
    }
    // The search treats a file of this size as a bare image and finds nothing, so this flag is
    // what sets it apart from noise.
    EXPECT_TRUE(check_file(std::string(223440, '\xff')).facts.nb2_size);
}

} // namespace
