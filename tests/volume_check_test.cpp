// The volume check, one fault to a case, each volume in RBF and in Apple
// ("The Mill") order; and every form a user may have, on a real volume
// made by another program.
#include "image_forms.h"
#include "test_forms.h"
#include "test_image.h"
#include "test_tree.h"
#include "volume_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// What one image file yielded: how it was identified, and what the check of its volume found. The
// result means something only when facts.search is volume_present; otherwise it stays empty, and
// its zero counts do not speak for a sound volume.
struct checked_volume {
    image_facts facts;
    check_result result;
};

// Finds the volume in the file's bytes as skewdisk-identify does, and
// checks it.
checked_volume check_file(const std::string &file)
{
    // Both statics are reused by each call. The caller gets a copy of checked, so a result it
    // holds survives the next call, but two calls must not overlap.
    static identify_work work;
    static checked_volume checked;
    checked.facts = identify_image(reinterpret_cast<const unsigned char *>(file.data()), file.size(), true, work);
    // Clears what an earlier call left. When no volume is found, check_volume does not run, and
    // old findings would otherwise be returned as this file's.
    checked.result = {};
    if (checked.facts.search == volume_present) {
        // Reads the volume from work.rbf, which identify_image has to fill first.
        check_volume(work.rbf, &checked.result);
    }
    return checked;
}

std::string all_findings(const check_result &result)
{
    std::string text;
    for (std::size_t i = 0; i < result.kept; ++i) {
        text += std::string(result.findings[i].kind == finding_damage ? "damage: " : "warning: ") +
                result.findings[i].text + "\n";
    }
    return text;
}

TEST(VolumeCheck, ASoundTreeIsSoundInBothOrders)
{
    auto image = new_image();
    build_test_tree(image->data);
    for (const bool apple : {false, true}) {
        SCOPED_TRACE(apple ? "Apple order" : "RBF order");
        // The tree is built in RBF order, so only the Apple pass has to rearrange the bytes.
        const std::string file = apple ? in_apple_order(file_bytes(*image)) : file_bytes(*image);
        const checked_volume checked = check_file(file);
        EXPECT_EQ(checked.facts.form, form_dsk);
        EXPECT_EQ(checked.facts.order, apple ? sectors_DOS : sectors_RBF);
        EXPECT_EQ(checked.result.damage + checked.result.warnings, 0U) << all_findings(checked.result);
        // The root and /CMDS are the directories; /README and /CMDS/ed are the files.
        EXPECT_EQ(checked.result.directories, 2U);
        EXPECT_EQ(checked.result.files, 2U);
    }
}

TEST(VolumeCheck, EachFaultIsFoundInBothOrders)
{
    // The numbers sit right at the edge of each rule. Moving the segment of ed to sector 12
    // overlaps the two sectors of /README, 12 and 13. A segment of three sectors from 558 ends at
    // 560, one past the last sector, 559. A size of 513 is one byte more than two sectors of 256
    // hold. Directory entries take 32 bytes, so offset 64 + 1 is the second letter of entry 2,
    // whose high bit marks the name's end.
    const struct {
        const char *name;
        // Works on the image in RBF order, before any rearranging, so that one edit serves both
        // orders.
        std::function<void(track_data *)> damage;
        finding_kind kind;
        // The text without its "damage: " or "warning: " prefix, which the search below adds from
        // kind.
        const char *finding;
    } cases[] = {
        {"a used sector free in the map", [](track_data *v) { mark_in_map(v, 18, false); }, finding_damage,
         "sector 18 used by /CMDS/ed but free in the allocation map"},
        {"two files share sectors", [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 12, 3); }, finding_damage,
         "sectors 12 to 13 used by both /README and /CMDS/ed"},
        {"a segment past DD.TOT", [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 558, 3); }, finding_damage,
         "/CMDS/ed: a segment, sectors 558 to 560, runs outside the volume of 560 sectors"},
        {"a directory cycle", [](track_data *v) { set_entry(v, 15, 2, "loop", TREE_ROOT); }, finding_damage,
         "/CMDS/loop leads back to /, already in the tree"},
        {"an entry back into the tree", [](track_data *v) { set_entry(v, 15, 2, "again", TREE_README); },
         finding_damage, "/CMDS/again leads back to /README, already in the tree"},
        {"a size past the segments", [](track_data *v) { put_big_endian(lsn(v, TREE_README) + 9, 513, 4); },
         finding_damage, "/README: its size, 513 bytes, runs past the 512 bytes its segments hold"},
        {"a root that is no directory", [](track_data *v) { lsn(v, TREE_ROOT)[0] = 0x3F; }, finding_damage,
         "the root descriptor, sector 2, is not a directory"},
        {"no .. first", [](track_data *v) { lsn(v, 15)[1] = '.'; }, finding_damage,
         "/CMDS: does not begin with the entries \"..\" and \".\""},
        {"a name with no end mark", [](track_data *v) { lsn(v, 15)[64 + 1] = 'd'; }, finding_damage,
         "/CMDS: entry 2 has no name end mark"},
        {"a descriptor outside the volume", [](track_data *v) { set_entry(v, 15, 2, "far", 600); }, finding_damage,
         "/CMDS/far: its descriptor, sector 600, lies outside the volume"},
        {"lost clusters", [](track_data *v) { mark_in_map(v, 30, true), mark_in_map(v, 31, true); }, finding_warning,
         "sectors 30 to 31 marked in use but used by no file (lost clusters)"},
    };
    for (const auto &c : cases) {
        // Each fault gets a fresh tree, so that no damage carries over from the case before.
        auto image = new_image();
        build_test_tree(image->data);
        c.damage(image->data);
        for (const bool apple : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (apple ? ", Apple order" : ", RBF order"));
            const checked_volume checked = check_file(apple ? in_apple_order(file_bytes(*image)) : file_bytes(*image));
            ASSERT_EQ(checked.facts.form, form_dsk);
            const std::string findings = all_findings(checked.result);
            // Searches for the finding among all of them, since one fault may bring others:
            // putting "loop" in entry 2 of /CMDS also drops the entry for ed, whose sectors then
            // belong to no file.
            EXPECT_NE(findings.find(std::string(c.kind == finding_damage ? "damage: " : "warning: ") + c.finding),
                      std::string::npos)
                << findings;
            // Holds both ways: a damage case must count damage, and lost clusters must count none.
            // Warnings beside damage are allowed.
            EXPECT_EQ(checked.result.damage > 0, c.kind == finding_damage) << findings;
        }
    }
}

TEST(VolumeCheck, FindingsBeyondTheListAreCounted)
{
    auto image = new_image();
    build_test_tree(image->data);
    // Sectors 100, 102 and so on to 398 make 150 runs. The free sector between each pair keeps
    // them from being joined into one finding, as 30 and 31 are above.
    for (unsigned sector = 100; sector < 400; sector += 2) {
        mark_in_map(image->data, sector, true); // 150 runs of one lost sector
    }
    const checked_volume checked = check_file(file_bytes(*image));
    EXPECT_EQ(checked.result.warnings, 150U);
    EXPECT_EQ(checked.result.damage, 0U);
    EXPECT_EQ(checked.result.kept, MOST_FINDINGS);
    // The runs are reported in rising order and the first ones are kept. Sector 226 is 100 + 2 *
    // 63, the 64th run, so this text must change along with MOST_FINDINGS.
    EXPECT_STREQ(checked.result.findings[MOST_FINDINGS - 1].text,
                 "sector 226 marked in use but used by no file (lost clusters)");
}

TEST(VolumeCheck, TheToolShedVolumeIsFoundAndSoundInEveryForm)
{
    const std::string rbf = read_fixture("toolshed-tools.rbf");
    // Stops the test at once if the fixture has the wrong size, before the other forms are derived
    // from it.
    ASSERT_EQ(rbf.size(), TOTAL_BYTES);
    const std::string dos = in_apple_order(rbf);
    // Each form is made from the same bytes. in_prodos_order starts from the DOS order, not from
    // RBF, and the second argument of two_mg is the order its header names: 0 for DOS, 1 for
    // ProDOS.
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
        const checked_volume checked = check_file(f.file);
        EXPECT_EQ(checked.facts.form, f.form);
        EXPECT_EQ(checked.facts.search, volume_present);
        EXPECT_EQ(checked.facts.order, f.order);
        EXPECT_STREQ(checked.facts.volume.name, "TOOLS");
        EXPECT_EQ(checked.result.damage + checked.result.warnings, 0U) << all_findings(checked.result);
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
    // A volume is absent when the data was searched in vain, and unread when the size ruled a
    // search out, as with an image just one byte short.
    const struct {
        const char *name;
        std::string file;
        disk_form form;
        volume_search search;
        // The order the file itself claims, against the order the volume was really found in,
        // which is sectors_none without a volume. They differ where a 2MG header names ProDOS over
        // DOS data: the contents decide.
        sector_order file_order;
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
        const checked_volume checked = check_file(c.file);
        EXPECT_EQ(checked.facts.form, c.form);
        EXPECT_EQ(checked.facts.search, c.search);
        EXPECT_EQ(checked.facts.file_order, c.file_order);
        EXPECT_EQ(checked.facts.order, c.order);
    }
    // The table has no column for this flag, so the .nb2 size is checked once more by itself.
    EXPECT_TRUE(check_file(std::string(223440, '\xff')).facts.nb2_size);
}

} // namespace
