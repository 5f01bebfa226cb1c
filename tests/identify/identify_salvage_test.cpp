// End-to-end tests of what skewdisk-identify tells of a damaged disk: with
// --check, each sector that could not be read, or that skewdisk --salvage
// marked, named with its LSN and what it held; with --map, the volume's
// sectors drawn by track.
#include "test_damage.h"
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "test_image.h"
#include "test_salvage.h"
#include "test_tree.h"
#include "test_volume.h"
#include "tool_harness.h"

#include <functional>
#include <map>

namespace {

const std::string TOOLS = "OS-9 volume \"TOOLS\", 560 sectors";
const std::string LEGEND = ": map, LSN = 16 * track + column, 1 sector to a cluster: # in use, . free, X could not "
                           "be read, ! damaged, ? not known, - outside the volume\n";
// Where the map holds a sector that could not be read but held nothing.
const std::string HARMLESS_LEGEND =
    ": map, LSN = 16 * track + column, 1 sector to a cluster: # in use, . free, X could "
    "not be read, x could not be read but held nothing, ! damaged, ? not known, - "
    "outside the volume\n";

// The rows of a map: every track as filler gives, but those given.
std::string map_rows(const std::map<std::size_t, std::string> &rows,
                     const std::function<std::string(std::size_t)> &filler)
{
    std::string text = "track 0123456789ABCDEF\n";
    for (std::size_t track = 0; track < TRACKS; ++track) {
        const auto given = rows.find(track);
        std::string number = std::to_string(track);
        text += std::string(5 - number.size(), ' ') + number + " " +
                (given != rows.end() ? given->second : filler(track)) + "\n";
    }
    return text;
}

// The ToolShed volume uses LSN 0 to 250, and the rest is free.
std::string tools_map(const std::map<std::size_t, std::string> &rows)
{
    return map_rows(rows, [](std::size_t track) {
        return track < 15 ? std::string(16, '#') : track == 15 ? "###########....." : std::string(16, '.');
    });
}

std::string damage(unsigned n, const std::string &what)
{
    const disk_place at = place_of_lsn(n);
    return "damage: LSN " + std::to_string(n) + " (track " + std::to_string(at.track) + ", sector " +
           std::to_string(at.sector) + ") could not be read: " + what + "\n";
}

// Each line of text with the file's name before it.
std::string lines_of(const std::string &file, const std::string &text)
{
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        result += file + ": " + text.substr(at, end - at + 1);
        at = end + 1;
    }
    return result;
}

class IdentifySalvage : public ScratchDirectory {
  protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        rbf_ = read_fixture("toolshed-tools.rbf");
        nib_ = in_form(in_apple_order(rbf_), form_nib);
    }

    // With skewdisk on PATH, so that the commands name it as a user's would.
    outcome identify(const std::vector<std::string> &args) const
    {
        return run_program(identify_program(), args, {.environment = skewdisk_on_path()});
    }

    // A .nib of the volume with these LSNs spoiled, as name, and what
    // skewdisk --salvage makes of it, as name.rbf.
    void worn(const std::string &name, const std::vector<unsigned> &lost) const
    {
        bytes nib = nib_;
        for (const unsigned n : lost) {
            spoil_nib(nib, place_of_lsn(n), spoil_data);
        }
        write_file(at(name), nib);
        EXPECT_EQ(run_program(skewdisk_program(), {"--salvage", name, name + ".rbf", "-o"}).status, 2);
    }

    bytes rbf_, nib_;
};

TEST_F(IdentifySalvage, CheckNamesEachLostSectorInADamagedFormAndInItsSalvage)
{
    worn("worn.nib", {86, 38});
    const std::string named =
        damage(38, "it held the descriptor of /SRC/LIB, so its sectors, and all below it if it is a directory, cannot "
                   "be found") +
        damage(86, "it held bytes 4352 to 4607 of /CMDS/asm") +
        "warning: sectors 39 to 46 marked in use but used by no file (lost clusters)\n"
        "warning: sectors 150 to 170 marked in use but used by no file (lost clusters)\n"
        "volume damaged, 2 findings of damage\n";
    const std::string why = sector_fault_text(sector_data_checksum);
    const struct {
        const char *file;
        std::string out;
    } cases[] = {
        {"worn.nib", "worn.nib: .nib nibble image, " + TOOLS + "; 2 sectors cannot be read, so skewdisk refuses it\n" +
                         lines_of("worn.nib", "damage: track 2, sector 2: " + why +
                                                  "\ndamage: track 5, sector 2: " + why + "\n" + named)},
        {"worn.nib.rbf", "worn.nib.rbf: RBF order, " + TOOLS + "; convert it with: skewdisk " +
                             quoted_name("worn.nib.rbf") + " OUT.dsk -a\n" + lines_of("worn.nib.rbf", named)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const outcome result = identify({"--check", c.file});
        EXPECT_EQ(result.status, 4);
        EXPECT_EQ(result.out, printed(c.out));
        EXPECT_EQ(result.err, "");
    }
    // Without --check the salvage is a volume that skewdisk converts.
    EXPECT_EQ(identify({"worn.nib.rbf"}).status, 0);
}

TEST_F(IdentifySalvage, MapDrawsTheVolumeByTrack)
{
    worn("worn.nib", {86, 38});
    const std::string drawn = tools_map({{2, "######X#########"}, {5, "######X#########"}});
    for (const char *file : {"worn.nib", "worn.nib.rbf"}) {
        SCOPED_TRACE(file);
        const outcome result = identify({"--map", file});
        EXPECT_EQ(result.status, 4);
        const std::string line = identify({file}).out;
        EXPECT_EQ(result.out, line + printed(file + LEGEND + drawn));
        // After the check's own lines.
        const outcome both = identify({"--check", "--map", file});
        EXPECT_EQ(both.out, identify({"--check", file}).out + printed(file + LEGEND + drawn));
    }
    write_file(at("tools.rbf"), rbf_);
    const outcome sound = identify({"--map", "tools.rbf"});
    EXPECT_EQ(sound.status, 0);
    EXPECT_EQ(sound.out,
              printed("tools.rbf: RBF order, " + TOOLS + "; convert it with: skewdisk " + quoted_name("tools.rbf") +
                      " OUT.dsk -a\n"
                      "tools.rbf" +
                      LEGEND + tools_map({})));
}

// A sector read two ways that differ, in one capture (its flux and its
// bits) or in two (--also), is named as doubtful and drawn ~; the disk
// that captures make whole is sound, and says where each sector came from.
TEST_F(IdentifySalvage, DoubtAndCapturesAreNamedAndDrawn)
{
    const bytes dos = in_apple_order(rbf_);
    write_file(at("worn.woz"), forged_woz(dos, true));
    bytes a = nib_;
    spoil_nib(a, place_of_lsn(86), spoil_data);
    write_file(at("a.nib"), a);
    bytes forged = nib_;
    spoil_nib(forged, place_of_lsn(149), forge_data);
    write_file(at("forged.nib"), forged);
    bytes b = nib_;
    spoil_nib(b, place_of_lsn(147), spoil_data);
    write_file(at("b.nib"), b);
    const std::string doubtful_legend =
        ": map, LSN = 16 * track + column, 1 sector to a cluster: # in use, . free, X could not be read, ~ read two "
        "ways that differ, ! damaged, ? not known, - outside the volume\n";
    const std::string doubt = "read two ways, and the readings differ";
    const struct {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {"flux and bits that differ",
         {"--check", "--map", "worn.woz"},
         4,
         "worn.woz: WOZ 2 file with 35 flux tracks, " + TOOLS + "; 1 sector cannot be read, so skewdisk refuses it\n" +
             lines_of("worn.woz", "damage: " + lost_line(place_of_lsn(231), doubt.c_str()) +
                                      "damage: " + held(231, "it held bytes 0 to 255 of /SYS/errmsg", true) +
                                      "volume damaged, 1 finding of damage\n") +
             "worn.woz" + doubtful_legend + tools_map({{14, "#######~########"}})},
        {"two .nib that differ",
         {"--check", "--map", "--also", "forged.nib", "a.nib"},
         4,
         "a.nib: .nib nibble image, " + TOOLS + "; 1 sector cannot be read, so skewdisk refuses it\n" +
             lines_of("a.nib", lost_line(place_of_lsn(86), "read from forged.nib") +
                                   "damage: " + lost_line(place_of_lsn(149), doubt.c_str()) +
                                   "damage: " + held(149, "it held bytes 0 to 9 of /README", true) +
                                   "volume damaged, 1 finding of damage\n") +
             "a.nib" + doubtful_legend + tools_map({{9, "#####~##########"}})},
        {"two .nib that make the disk whole",
         {"--also=b.nib", "--check", "a.nib"},
         0,
         "a.nib: .nib nibble image, " + TOOLS + "; convert it with: skewdisk --also " + quoted_name("b.nib") + " " +
             quoted_name("a.nib") + " OUT.rbf -o\n" +
             lines_of("a.nib",
                      lost_line(place_of_lsn(86), "read from b.nib") + "volume sound, 5 directories and 5 files\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const outcome result = identify(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, printed(c.out));
        EXPECT_EQ(result.err, "");
    }
    // Refused: --also without --check or --map, or with two images; a
    // capture that cannot be read, or is of another disk.
    write_file(at("tools.rbf"), rbf_);
    const struct {
        std::vector<std::string> args;
        std::string err; // its first line
    } refused[] = {
        {{"--also", "b.nib", "a.nib"}, "skewdisk-identify: --also goes with --check or --map, and one IMAGE\n"},
        {{"--check", "--also", "b.nib", "a.nib", "b.nib"},
         "skewdisk-identify: --also goes with --check or --map, and one IMAGE\n"},
        {{"--check", "--also"}, "skewdisk-identify: --also needs a file\n"},
        {{"--check", "--also", "gone.nib", "a.nib"}, "gone.nib: cannot be read: No such file or directory\n"},
        {{"--check", "--also", "tools.rbf", "a.nib"},
         "tools.rbf: not a capture of the same disk as a.nib: its identification sector, LSN 0, differs\n"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        const outcome result = identify(r.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), printed(r.err));
    }
}

// A small volume of clusters of two: what is damaged, lost, free, past
// the volume, and unknown once the map itself is lost.
TEST_F(IdentifySalvage, MapCellsTellEachStateOfASector)
{
    auto image = new_image();
    build_test_tree(image->data);
    put_big_endian(lsn(image->data, 0), 400, 3);    // DD.TOT
    put_big_endian(lsn(image->data, 0) + 4, 25, 2); // DD.MAP: 200 clusters
    put_big_endian(lsn(image->data, 0) + 6, 2, 2);  // DD.BIT
    std::memset(lsn(image->data, 1), 0, 256);
    for (unsigned cluster = 0; cluster < 10; ++cluster) { // sectors 0 to 19
        mark_in_map(image->data, cluster, true);
    }
    mark_in_map(image->data, 15, true);                        // sectors 30 and 31: lost clusters
    put_big_endian(lsn(image->data, TREE_README) + 9, 513, 4); // past its segments: damage
    const auto mark = [&image](unsigned n) {
        const std::string marker = marker_text(place_of_lsn(n));
        std::memcpy(lsn(image->data, n), marker.data(), BYTES_SECTOR);
    };
    mark(17); // /CMDS/ed could not be read
    write_file(at("small.rbf"), file_bytes(*image));
    const std::string legend =
        LEGEND.substr(0, LEGEND.find("1 sector")) + "2 sectors" + LEGEND.substr(LEGEND.find("1 sector") + 8);
    const auto small_map = [](const std::map<std::size_t, std::string> &rows) {
        return map_rows(rows, [](std::size_t track) { return std::string(16, track < 25 ? '.' : '-'); });
    };
    const outcome result = identify({"--check", "--map", "small.rbf"});
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.out,
              printed("small.rbf: RBF order, OS-9 volume \"TREE\", 400 sectors; convert it with: skewdisk " +
                      quoted_name("small.rbf") +
                      " "
                      "OUT.dsk -a\n"
                      "small.rbf: damage: LSN 17 (track 1, sector 6) could not be read: it held bytes 0 to 255 of "
                      "/CMDS/ed\n"
                      "small.rbf: damage: /README: its size, 513 bytes, runs past the 512 bytes its segments hold\n"
                      "small.rbf: warning: sectors 30 to 31 marked in use but used by no file (lost clusters)\n"
                      "small.rbf: volume damaged, 2 findings of damage\n"
                      "small.rbf" +
                      legend + small_map({{0, "###########!####"}, {1, "#X##..........##"}})));

    // The allocation map lost: what the walk found in use stands in for it.
    mark(1);
    write_file(at("no-map.rbf"), file_bytes(*image));
    const outcome unknown = identify({"--map", "no-map.rbf"});
    EXPECT_EQ(unknown.status, 4);
    EXPECT_EQ(unknown.out.substr(unknown.out.find("track 0123")),
              printed(small_map({{0, "#X#########!####"},    {1, "#X##????????????"},    {2, std::string(16, '?')},
                                 {3, std::string(16, '?')},  {4, std::string(16, '?')},  {5, std::string(16, '?')},
                                 {6, std::string(16, '?')},  {7, std::string(16, '?')},  {8, std::string(16, '?')},
                                 {9, std::string(16, '?')},  {10, std::string(16, '?')}, {11, std::string(16, '?')},
                                 {12, std::string(16, '?')}, {13, std::string(16, '?')}, {14, std::string(16, '?')},
                                 {15, std::string(16, '?')}, {16, std::string(16, '?')}, {17, std::string(16, '?')},
                                 {18, std::string(16, '?')}, {19, std::string(16, '?')}, {20, std::string(16, '?')},
                                 {21, std::string(16, '?')}, {22, std::string(16, '?')}, {23, std::string(16, '?')},
                                 {24, std::string(16, '?')}})));
}

TEST_F(IdentifySalvage, ALostRootOrIdentificationSectorIsToldForWhatCanStillBeTold)
{
    worn("root.nib", {2, 86});
    worn("id.nib", {0, 86});
    const std::string why = sector_fault_text(sector_data_checksum);
    const std::string root_lost = "damaged " + TOOLS + ": the root directory's descriptor, sector 2, could not be read";
    const std::string root_named =
        damage(2, "it held the root directory's descriptor, so no file can be named") +
        damage(86, "no file that can be reached uses it, though the allocation map has it in use") +
        "warning: sectors 3 to 250 marked in use but used by no file (lost clusters)\n"
        "volume damaged, 2 findings of damage\n";
    const struct {
        const char *file;
        int status;
        std::string out;
    } cases[] = {
        {"root.nib", 4,
         "root.nib: .nib nibble image, Apple ][ \"The Mill\" order, " + root_lost +
             "; 2 sectors cannot be read, so skewdisk refuses it\n" +
             lines_of("root.nib", "damage: track 0, sector 11: " + why + "\ndamage: track 5, sector 2: " + why + "\n" +
                                      root_named)},
        {"root.nib.rbf", 4, "root.nib.rbf: RBF order, " + root_lost + "\n" + lines_of("root.nib.rbf", root_named)},
        {"id.nib.rbf", 4,
         "id.nib.rbf: not recognised as an OS-9 disk: its identification sector, LSN 0 in RBF order, could not be "
         "read\n"
         "id.nib.rbf: no map: no OS-9 volume was found to map\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const outcome result = identify({"--check", "--map", c.file});
        EXPECT_EQ(result.status, c.status);
        const std::size_t map = result.out.find(printed(c.file + LEGEND));
        EXPECT_EQ(result.out.substr(0, map), printed(c.out));
        EXPECT_EQ(result.err, "");
    }
}

// A lost sector that held nothing in use, free in the map and used by no
// file, is harmless: every line about it says so, and it alone damages
// nothing; a lost sector that a file used is damage as ever.
TEST_F(IdentifySalvage, ALostSectorThatHeldNothingIsHarmless)
{
    worn("free.nib", {400});
    worn("both.nib", {86, 400});
    const std::string why = sector_fault_text(sector_data_checksum);
    const disk_place free_place = place_of_lsn(400);
    const std::string read_fault = "track " + std::to_string(free_place.track) + ", sector " +
                                   std::to_string(free_place.sector) + ": " + why + "\n";
    const std::string free_line =
        "harmless: " +
        damage(400, "it is free in the allocation map: nothing was lost").substr(std::string("damage: ").size());
    const std::string sound = "volume sound but for harmless damage, 5 directories and 5 files\n";
    const std::string used_line = damage(86, "it held bytes 4352 to 4607 of /CMDS/asm");
    // The nibble images are refused as ever, for skewdisk cannot read them
    // whole; what --salvage made of them converts where only the free
    // sector was lost.
    const struct {
        const char *file;
        int status;
        bool used_lost;       // LSN 86, which a file used, is lost too
        std::string findings; // after the image's line
    } cases[] = {
        {"free.nib", 4, false, "harmless: " + read_fault + free_line + sound},
        {"free.nib.rbf", 0, false, free_line + sound},
        {"both.nib", 4, true,
         "damage: track 5, sector 2: " + why + "\nharmless: " + read_fault + used_line + free_line +
             "volume damaged, 1 finding of damage\n"},
        {"both.nib.rbf", 4, true, used_line + free_line + "volume damaged, 1 finding of damage\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string line = identify({c.file}).out;
        const outcome checked = identify({"--check", c.file});
        EXPECT_EQ(checked.status, c.status);
        EXPECT_EQ(checked.out, line + printed(lines_of(c.file, c.findings)));
        const outcome mapped = identify({"--map", c.file});
        EXPECT_EQ(mapped.status, c.status);
        const std::string row_5 = c.used_lost ? "######X#########" : std::string(16, '#');
        std::string row_25(16, '.');
        row_25[free_place.sector] = 'x';
        EXPECT_EQ(mapped.out, line + printed(c.file + HARMLESS_LEGEND + tools_map({{5, row_5}, {25, row_25}})));
    }
    // Unchecked, the same.
    EXPECT_EQ(identify({"free.nib"}).status, 4);
    EXPECT_EQ(identify({"free.nib.rbf"}).status, 0);
}

// A 40-track image's volume of 640 sectors is drawn in 40 rows.
TEST_F(IdentifySalvage, MapOfAFortyTrackVolumeHasFortyRows)
{
    std::string image = forty_track_volume("FORTY");
    const disk_place at{39, 2}; // where LSN 630 lies: RBF sector 6 of track 39
    image.replace(630 * BYTES_SECTOR, BYTES_SECTOR, marker_text(at));
    write_file(this->at("forty.rbf"), image);
    const outcome result = identify({"--check", "--map", "forty.rbf"});
    EXPECT_EQ(result.status, 0);
    std::string rows = "track 0123456789ABCDEF\n    0 ###########.....\n";
    for (std::size_t track = 1; track < TRACKS_40; ++track) {
        const std::string number = std::to_string(track);
        rows += std::string(5 - number.size(), ' ') + number + " " +
                (track == 39 ? "......x........." : std::string(16, '.')) + "\n";
    }
    EXPECT_EQ(result.out,
              printed("forty.rbf: 40-track image, RBF order, OS-9 volume \"FORTY\", 640 sectors; convert it "
                      "with: skewdisk " +
                      quoted_name("forty.rbf") +
                      " OUT.dsk -a\n"
                      "forty.rbf: harmless: LSN 630 (track 39, sector 2) could not be read: it is free in the "
                      "allocation map: nothing was lost\n"
                      "forty.rbf: volume sound but for harmless damage, 1 directory and 0 files\n"
                      "forty.rbf" +
                      HARMLESS_LEGEND + rows));
}

TEST_F(IdentifySalvage, AFileWithNoOneVolumeHasNoMap)
{
    // The identification sector at block 0 and at block 15, and the map at
    // block 1 and block 12, where each order looks; the root's sectors 2
    // and 4 stay put in both.
    test_volume_layout fixed;
    fixed.root_directory = 4;
    fixed.root_sectors = 1;
    auto both = new_image();
    build_test_volume(both->data, "TWICE", fixed);
    std::memcpy(lsn(both->data, 15), lsn(both->data, 0), BYTES_SECTOR);
    std::memcpy(lsn(both->data, 12), lsn(both->data, 1), BYTES_SECTOR);
    write_file(at("twice.dsk"), file_bytes(*both));
    write_file(at("noise.dsk"), random_bytes(TOTAL_BYTES, 21));
    const struct {
        const char *file;
        std::string out;
    } cases[] = {
        {"noise.dsk",
         "noise.dsk: not recognised as an OS-9 disk\nnoise.dsk: no map: no OS-9 volume was found to map\n"},
        {"twice.dsk", "twice.dsk: ambiguous, an OS-9 volume in more than one order\n"
                      "twice.dsk: no map: a volume was found in more than one order\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const outcome result = identify({"--map", c.file});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, printed(c.out));
        EXPECT_EQ(result.err, "");
    }
}

} // namespace
