// Reading the files of a volume: each volume of the table, made by the
// project's own writers or by an RBF tool, lists and reads as what was put
// on it (and as the RBF tool lists and copies it, where it is installed);
// paths, lost sectors, and hostile volumes, whose every fault is a value.
#include "image_conversion/image_conversion.h"
#include "image_conversion/salvage_marker.h"
#include "test_files.h"
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "test_image.h"
#include "test_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Bytes that tell one place of a file from another.
std::string pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The step of 7 modulo 251 repeats every 251 bytes, out of step with the 256-byte sectors,
        // so sectors read in the wrong order show. With seed 1, byte 0 is 1 and byte 256 is (1792
        // + 1) % 251 = 36.
        bytes[i] = static_cast<char>((i * 7 + seed) % 251);
    }
    return bytes;
}

// The bytes run on through consecutive LSNs with no bounds check, so the caller must name a start
// from which they all fit in the image.
void put_bytes(track_data *image, unsigned first_sector, const std::string &bytes)
{
    std::memcpy(lsn(image, first_sector), bytes.data(), bytes.size());
}

// The tests' tree, its files' bytes filled in.
std::unique_ptr<volume_40> test_tree()
{
    auto image = new_image();
    build_test_tree(image->data);
    put_path_options(image->data);
    // 300 bytes take LSN 12 and the first 44 bytes of LSN 13. The 700 bytes put at 17 reach into
    // LSN 19. Later tests damage these sectors by number.
    put_bytes(image->data, 12, pattern(300, 1));
    put_bytes(image->data, 17, pattern(700, 2));
    return volume_from(file_bytes(*image));
}

// What one entry should list as. A directory's size is the bytes of its entries, 32 each, with its
// own two dot entries counted: /CMDS with one file is 3 * 32 = 96.
struct known {
    std::string path;
    bool directory;
    std::uint32_t size;
};

struct volume_case {
    const char *name;
    // A maker rather than a volume, so that each test gets a fresh image and no change carries
    // over to another.
    std::function<std::unique_ptr<volume_40>()> make;
    // In the order the walk gives them, each directory before what it holds, because the test
    // compares the two lists index by index.
    std::vector<known> tree;
    std::map<std::string, std::string> bytes;              // of the files whose bytes are known
    std::vector<std::pair<std::string, std::string>> same; // files with the same bytes
};

const std::vector<volume_case> &volume_cases()
{
    static const std::vector<volume_case> cases = {
        {"the tests' tree",
         test_tree,
         {{"/README", false, 300}, {"/CMDS", true, 96}, {"/CMDS/ed", false, 700}},
         {{"/README", pattern(300, 1)}, {"/CMDS/ed", pattern(700, 2)}},
         {}},
        {"the example volume",
         [] { return volume_from(converted(read_fixture("../../examples/os9-example.dsk"), true)); },
         {{"/README", false, 61}, {"/CMDS", true, 96}, {"/CMDS/ed", false, 700}},
         {{"/README", "An OS-9 volume made by skewdisk's tests, to try skewdisk on.\r"},
          {"/CMDS/ed", std::string(700, '\0')}},
         {}},
        {"a volume ToolShed made",
         [] { return volume_from(read_fixture("toolshed-tools.rbf")); },
         {{"/CMDS", true, 128}, // ed's entry, deleted, still counted
          {"/CMDS/asm", false, 20000},
          {"/SYS", true, 96},
          {"/SYS/errmsg", false, 5000},
          {"/SRC", true, 128},
          {"/SRC/LIB", true, 96},
          {"/SRC/LIB/a.a", false, 5000},
          {"/SRC/big", false, 20000},
          {"/README", false, 10}},
         {},
         {{"/SYS/errmsg", "/SRC/LIB/a.a"}, {"/CMDS/asm", "/SRC/big"}}},
        {"a 40-track volume, a file in its last tracks",
         [] {
             auto volume = volume_from(forty_track_volume("FORTY"));
             put_path_options(volume->data);
             // Three entries: the two dot entries and FAR, which goes in at index 2 of LSN 3.
             // Without the larger size the new entry would lie past the directory's end.
             put_big_endian(lsn(volume->data, TREE_ROOT) + 9, 3 * 32, 4);
             set_entry(volume->data, 3, 2, "FAR", 600);
             // The descriptor is at LSN 600 and its one segment covers 601 to 639, the last sector
             // of the volume. 9000 bytes need 36 of those 39 sectors, so the segment is longer
             // than the file.
             set_descriptor(volume->data, 600, false, 9000, 601, 39);
             put_bytes(volume->data, 601, pattern(9000, 3));
             // Marks the descriptor and its whole segment, LSNs 600 to 639, so that the map agrees
             // with what the descriptor claims.
             for (unsigned n = 600; n < 640; ++n) {
                 mark_in_map(volume->data, n, true);
             }
             return volume;
         },
         {{"/FAR", false, 9000}},
         {{"/FAR", pattern(9000, 3)}},
         {}},
    };
    return cases;
}

TEST(VolumeFiles, EachVolumeListsAndReadsWhatWasPutOnIt)
{
    for (const volume_case &c : volume_cases()) {
        SCOPED_TRACE(c.name);
        const auto volume = c.make();
        const rbf_files files = open_volume(*volume);
        std::vector<known> tree;
        std::map<std::string, std::string> read;
        for (const listed &item : list_tree(files)) {
            EXPECT_EQ(item.entry.fault.kind, files_ok) << item.path;
            tree.push_back({item.path, item.directory, item.entry.fields.size});
            if (!item.directory) {
                // Kept by path, so that the checks after the walk can look up a file's bytes, or
                // set two files side by side, without reading again.
                read[item.path] = file_text(files, item.entry.descriptor);
                EXPECT_EQ(read[item.path].size(), item.entry.fields.size) << item.path;
            }
        }
        // Fatal, unlike the checks around it: the loop below indexes both lists by one counter and
        // would run off the shorter one.
        ASSERT_EQ(tree.size(), c.tree.size());
        for (std::size_t i = 0; i < tree.size(); ++i) {
            EXPECT_EQ(tree[i].path, c.tree[i].path);
            EXPECT_EQ(tree[i].directory, c.tree[i].directory) << tree[i].path;
            EXPECT_EQ(tree[i].size, c.tree[i].size) << tree[i].path;
        }
        for (const auto &[path, bytes] : c.bytes) {
            EXPECT_EQ(read[path], bytes) << path;
        }
        for (const auto &[one, other] : c.same) {
            EXPECT_EQ(read[one], read[other]) << one << " and " << other;
        }
    }
}

TEST(VolumeFiles, EachVolumeIsListedAndCopiedAsTheRbfToolDoes)
{
    if (rbf_tool().empty()) {
        GTEST_SKIP() << no_rbf_tool();
    }
    for (const volume_case &c : volume_cases()) {
        SCOPED_TRACE(c.name);
        expect_tool_agrees(*c.make());
    }
}

TEST(VolumeFiles, TheFixtureHoldsWhatToolShedWroteOfEachFile)
{
    const auto volume = volume_from(read_fixture("toolshed-tools.rbf"));
    const rbf_files files = open_volume(*volume);
    std::uint32_t asm_lsn = 0;
    // Fatal, because the descriptor read next is looked for at the LSN this call fills in.
    ASSERT_EQ(find_path(files, "/CMDS/asm", asm_lsn).kind, files_ok);
    file_fields fields{};
    ASSERT_EQ(read_descriptor(files, asm_lsn, fields).kind, files_ok);
    // As `os9 copy` leaves a file: pr w r, one link, owner 0, the year
    // less 1900 in the descriptor.
    EXPECT_EQ(fields.attributes, 0x0B);
    EXPECT_EQ(fields.links, 1U);
    EXPECT_EQ(fields.owner, 0U);
    // A stored year of 124 must come back as 2024, so this fails if the 1900 is not added again.
    EXPECT_GE(fields.modified.year, 2000U);
    EXPECT_EQ(fields.created.year, fields.modified.year);
    // The creation stamp holds a date without a time, so both fields must read as 0. Their sum is
    // 0 only when each is.
    EXPECT_EQ(fields.created.hour + fields.created.minute, 0U);
}

TEST(VolumeFiles, APathLeadsToItsDescriptorInAnyCase)
{
    const auto volume = test_tree();
    const rbf_files files = open_volume(*volume);
    // Letter case, doubled slashes and a trailing slash make no difference, and an empty path is
    // the root. A failed search names the directory in which the name was missing, so /CMDS/ed2
    // gives CMDS and not the root; a file used as a directory is itself named.
    const struct {
        const char *path;
        files_fault_kind kind;
        std::uint32_t lsn; // the descriptor found, or where the fault lies
    } cases[] = {
        {"/CMDS/ed", files_ok, TREE_ED},
        {"cmds/ED", files_ok, TREE_ED},
        {"CMDS//ed/", files_ok, TREE_ED},
        {"/", files_ok, TREE_ROOT},
        {"", files_ok, TREE_ROOT},
        {"/CMDS", files_ok, TREE_CMDS},
        {"/nope", files_not_found, TREE_ROOT},
        {"/CMDS/ed2", files_not_found, TREE_CMDS},
        {"/README/x", files_not_directory, TREE_README},
        {"/ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", files_not_found, TREE_ROOT}, // 30 characters: no name is so long
    };
    for (const auto &c : cases) {
        std::uint32_t found = 0;
        const files_fault told = find_path(files, c.path, found);
        EXPECT_EQ(told.kind, c.kind) << c.path;
        // One column serves both outcomes: on success it is checked against the LSN found, on
        // failure against the LSN inside the fault.
        EXPECT_EQ(c.kind == files_ok ? found : told.lsn, c.lsn) << c.path;
    }
}

// The marker a salvage leaves at LSN n, as if its sector had been lost.
void mark_lost(track_data *image, unsigned n)
{
    // The marker records a track and a sector, so the LSN is split by the sectors in a track: the
    // quotient is the track, the remainder the sector.
    write_salvage_marker(lsn(image, n), {n / SECTORS, n % SECTORS});
}

// A set of sectors holds each that was added, and none beside it, at the
// edges of its words and of the largest volume alike.
TEST(SectorSet, HoldsWhatWasAddedAndNothingElse)
{
    // 63 and 64 are the last bit of one 64-bit word and the first of the next, where a wrong shift
    // or index would show. 0 and the last sector are the ends of the set.
    for (const std::size_t n :
         {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{FILES_MOST_SECTORS - 1}}) {
        sector_set set;
        EXPECT_FALSE(any_sector(set)) << n;
        add_sector(set, n);
        for (std::size_t other = 0; other < FILES_MOST_SECTORS; ++other) {
            EXPECT_EQ(holds_sector(set, other), other == n) << n << " added, " << other << " asked";
        }
        EXPECT_TRUE(any_sector(set)) << n;
        // Adds a neighbour before dropping n, to show that a drop clears one sector alone. The
        // last sector has none after it and takes the one before. For 63 the neighbour is 64, in
        // the next word.
        add_sector(set, n + 1 < FILES_MOST_SECTORS ? n + 1 : n - 1);
        drop_sector(set, n);
        EXPECT_FALSE(holds_sector(set, n)) << n;
        EXPECT_TRUE(any_sector(set)) << n;
    }
}

TEST(VolumeFiles, ASectorLostIsNamedWithTheFileItHeld)
{
    auto volume = test_tree();
    // A sector can be lost in two ways, and both must be reported: by a marker in the image
    // itself, as here, or by the set the caller hands to open_volume, as for LSN 18 below.
    mark_lost(volume->data, 13); // README's second sector
    sector_set lost;
    add_sector(lost, 18); // ed's second, which the caller could not read
    const rbf_files files = open_volume(*volume, &lost);
    const struct {
        unsigned descriptor;
        std::vector<unsigned> lost;
    } cases[] = {
        {TREE_README, {13}},
        {TREE_ED, {18}},
        {TREE_CMDS, {}},
    };
    for (const auto &c : cases) {
        sector_set found;
        std::uint32_t count = 0;
        ASSERT_EQ(lost_sectors(files, c.descriptor, found, count).kind, files_ok);
        EXPECT_EQ(count, c.lost.size()) << c.descriptor;
        for (unsigned n : c.lost) {
            EXPECT_TRUE(holds_sector(found, n)) << c.descriptor;
        }
    }
    // The bytes are read as they stand: the marker where the sector was.
    const std::string readme = file_text(files, TREE_README);
    // README's byte 256 is the first of its second sector, LSN 13, where the marker was written
    // over the pattern.
    EXPECT_EQ(readme.substr(256, 17), "UNREADABLE track ");

    // A descriptor lost is the file's one sector known lost.
    mark_lost(volume->data, TREE_ED);
    sector_set found;
    std::uint32_t count = 0;
    ASSERT_EQ(lost_sectors(files, TREE_ED, found, count).kind, files_ok);
    EXPECT_EQ(count, 1U);
    EXPECT_TRUE(holds_sector(found, TREE_ED));
    std::uint32_t size = 0;
    // Static, so that the buffer does not take up stack.
    static file_buffer bytes;
    EXPECT_EQ(read_file(files, TREE_ED, bytes, size).kind, files_descriptor_unreadable);
}

// Writes an entry whose name is any bytes, the last one marked.
void set_raw_entry(track_data *image, unsigned sector, unsigned index, const std::string &name, unsigned descriptor)
{
    // An entry is 32 bytes: 29 for the name, then the descriptor's LSN in 3, high byte first. The
    // name must hold 1 to 29 bytes: an empty one has no last byte to mark, and a longer one would
    // be overwritten by the LSN.
    unsigned char *entry = lsn(image, sector) + index * 32;
    std::memcpy(entry, name.data(), name.size());
    entry[name.size() - 1] |= 0x80;
    put_big_endian(entry + 29, descriptor, 3);
}

// Gives CMDS a third entry.
void add_to_cmds(track_data *v, const std::string &name, unsigned descriptor)
{
    // CMDS has three entries, the two dot entries and ed, so a size of 4 * 32 brings index 3 into
    // use. A second call would overwrite the same entry.
    put_big_endian(lsn(v, TREE_CMDS) + 9, 4 * 32, 4);
    set_raw_entry(v, 15, 3, name, descriptor);
}

struct seen {
    std::string path;
    files_fault fault;
};

// Each hostile volume's walk ends, and gives each entry as it stands, its
// fault named by what and where.
TEST(VolumeFiles, AHostileVolumeIsWalkedToItsEndEveryFaultAValue)
{
    const files_fault ok{};
    const struct {
        const char *name;
        std::function<void(track_data *)> damage; // done to the test tree
        std::vector<seen> tree;
    } cases[] = {
        {"names that are paths, or hold a control character",
         [](track_data *v) {
             // Room for indexes 3 to 6. The names must come out byte for byte, neither resolved
             // nor cleaned. Even the ".." at index 6 is listed, while the directory's own dot
             // entries at the front are not.
             put_big_endian(lsn(v, TREE_CMDS) + 9, 7 * 32, 4);
             set_raw_entry(v, 15, 3, "../x", 20);
             set_raw_entry(v, 15, 4, "a/b", 21);
             set_raw_entry(v, 15, 5, "\x1b[2J", 22);
             set_raw_entry(v, 15, 6, "..", 23);
             // Gives each odd name a valid empty file, so that the names are the one unusual thing
             // here and every entry is expected without a fault.
             for (unsigned n = 20; n <= 23; ++n) {
                 set_descriptor(v, n, false, 0, 0, 0);
             }
         },
         {{"/README", ok},
          {"/CMDS", ok},
          {"/CMDS/ed", ok},
          {"/CMDS/../x", ok},
          {"/CMDS/a/b", ok},
          {"/CMDS/\x1b[2J", ok},
          {"/CMDS/..", ok}}},
        {"a directory that holds itself",
         [](track_data *v) { add_to_cmds(v, "loop", TREE_CMDS); },
         {{"/README", ok}, {"/CMDS", ok}, {"/CMDS/ed", ok}, {"/CMDS/loop", {files_leads_back, TREE_CMDS}}}},
        {"the root held below itself",
         [](track_data *v) { add_to_cmds(v, "up", TREE_ROOT); },
         {{"/README", ok}, {"/CMDS", ok}, {"/CMDS/ed", ok}, {"/CMDS/up", {files_leads_back, TREE_ROOT}}}},
        {"two directories that hold each other",
         [](track_data *v) {
             // SUB's descriptor is at LSN 20 and its entries at 21. Its ".." also points to CMDS
             // but is not listed; "back" is an ordinary entry, so it is listed with the fault and
             // not entered again.
             add_to_cmds(v, "SUB", 20);
             set_descriptor(v, 20, true, 3 * 32, 21, 1);
             set_entry(v, 21, 0, "..", TREE_CMDS);
             set_entry(v, 21, 1, ".", 20);
             set_entry(v, 21, 2, "back", TREE_CMDS);
         },
         {{"/README", ok},
          {"/CMDS", ok},
          {"/CMDS/ed", ok},
          {"/CMDS/SUB", ok},
          {"/CMDS/SUB/back", {files_leads_back, TREE_CMDS}}}},
        {"a directory whose segment runs off the disk",
         [](track_data *v) { put_big_endian(lsn(v, TREE_CMDS) + 16, 600, 3); },
         {{"/README", ok}, {"/CMDS", {files_segment_outside, TREE_CMDS, 600, 600, 560}}}},
        {"a directory of more bytes than the volume, in segments that overlap",
         [](track_data *v) {
             // Fills all 48 segment slots, 5 bytes each from offset 16 to the sector's end, with
             // LSN 3 and 557 sectors. Since 3 + 557 = 560, each segment ends exactly at the
             // volume's end and is valid alone.
             for (unsigned i = 0; i < 48; ++i) {
                 put_big_endian(lsn(v, TREE_CMDS) + 16 + 5 * i, 3, 3);
                 put_big_endian(lsn(v, TREE_CMDS) + 19 + 5 * i, 557, 2);
             }
             // The segments do cover this size, 26736 sectors, so just the comparison with the
             // volume's 560 sectors can refuse it.
             put_big_endian(lsn(v, TREE_CMDS) + 9, 48 * 557 * 256, 4);
         },
         {{"/README", ok}, {"/CMDS", {files_size_past_volume, TREE_CMDS, 48 * 557 * 256, 0, 560 * 256}}}},
        {"an entry with no end mark, one whose descriptor is outside, one in a lost sector",
         [](track_data *v) {
             // Makes indexes 4 and 5 of the root live, for the two bad entries written next.
             put_big_endian(lsn(v, TREE_ROOT) + 9, 6 * 32, 4);
             std::memcpy(lsn(v, 3) + 4 * 32, "NOMARK", 6);
             set_entry(v, 3, 5, "FAR", 600);
             // LSN 15 holds the entries of CMDS. CMDS is therefore expected twice, once as a sound
             // entry and once for its unreadable sector, and the walk must then go on with the
             // rest of the root.
             mark_lost(v, 15);
         },
         {{"/README", ok},
          {"/CMDS", ok},
          {"/CMDS", {files_entries_unreadable, TREE_CMDS, 15}},
          {"", {files_no_name_mark, TREE_ROOT, 4}},
          {"/FAR", {files_descriptor_outside, 600}}}},
        {"a descriptor lost",
         [](track_data *v) { mark_lost(v, TREE_CMDS); },
         {{"/README", ok}, {"/CMDS", {files_descriptor_unreadable, TREE_CMDS}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that one case's damage cannot add to the next.
        auto volume = test_tree();
        c.damage(volume->data);
        const rbf_files files = open_volume(*volume);
        const std::vector<listed> tree = list_tree(files);
        ASSERT_EQ(tree.size(), c.tree.size());
        for (std::size_t i = 0; i < tree.size(); ++i) {
            EXPECT_EQ(tree[i].path, c.tree[i].path);
            // Compares the whole fault, numbers included. For a segment outside the volume these
            // are its first LSN, its last LSN and the volume's sector count, as in 600, 600, 560.
            EXPECT_EQ(tree[i].entry.fault, c.tree[i].fault) << tree[i].path;
        }
    }
}

// A file's bytes are read only where its descriptor holds together.
TEST(VolumeFiles, AFileThatDoesNotHoldTogetherIsNotRead)
{
    // ed has one segment of three sectors. Moved to 558 it ends at 560, one past the last LSN,
    // 559. Moved to 0xFFFFFF it ends at 0x1000001, which no longer fits in 24 bits and must not
    // wrap to a low LSN. Its 768 bytes cannot hold a size of 1000.
    const struct {
        const char *name;
        std::function<void(track_data *)> damage; // done to /CMDS/ed
        files_fault fault;
    } cases[] = {
        {"a segment past DD.TOT",
         [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 558, 3); },
         {files_segment_outside, TREE_ED, 558, 560, 560}},
        {"a segment past the image, and DD.TOT too",
         [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 0xFFFFFF, 3); },
         {files_segment_outside, TREE_ED, 0xFFFFFF, 0xFFFFFF + 2, 560}},
        {"a size past its segments",
         [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 9, 1000, 4); },
         {files_size_past_segments, TREE_ED, 1000, 0, 768}},
        {"a second segment past DD.TOT",
         [](track_data *v) {
             // The second segment slot, at 16 + 5 = 21, gets LSNs 555 to 564. ed's 700 bytes fit
             // in the first segment, yet the file is refused: every segment in use is checked, not
             // just those the size needs.
             put_big_endian(lsn(v, TREE_ED) + 21, 555, 3);
             put_big_endian(lsn(v, TREE_ED) + 24, 10, 2);
         },
         {files_segment_outside, TREE_ED, 555, 564, 560}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto volume = test_tree();
        c.damage(volume->data);
        const rbf_files files = open_volume(*volume);
        static file_buffer bytes;
        std::uint32_t size = 0;
        EXPECT_EQ(read_file(files, TREE_ED, bytes, size), c.fault);
        sector_set lost;
        std::uint32_t count = 0;
        // The search for lost sectors must refuse the same descriptor with the same fault as the
        // read, so a caller gets one answer from both.
        EXPECT_EQ(lost_sectors(files, TREE_ED, lost, count), c.fault);
    }
}

// The longest path a disk can hold is walked whole.
TEST(VolumeFiles, TheDeepestTreeIsWalkedWhole)
{
    auto image = new_image();
    // Each level adds a slash and a 29-character name, the longest an entry holds, so 276 levels
    // make a path of 8280 characters.
    build_deep_tree(image->data, 276, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012");
    const auto volume = volume_from(file_bytes(*image));
    const std::vector<listed> tree = list_tree(open_volume(*volume));
    // The 276 directories and two entries more. Fatal, because back() below needs a list that is
    // not empty.
    ASSERT_EQ(tree.size(), 278U);
    EXPECT_EQ(tree.back().path.size(), 276U * 30 + 2);
    EXPECT_EQ(tree.back().path.substr(276 * 30), "/b");
}

TEST(VolumeFiles, AnImageThatHoldsNoVolumeIsRefused)
{
    // Each case spoils one thing in LSN 0 of a sound volume, so each check must refuse by itself.
    // The limits are tried one step over: 561 sectors in an image of 560, and a root at LSN 560
    // where the last is 559.
    const struct {
        const char *name;
        std::function<void(track_data *)> damage;
    } cases[] = {
        {"DD.TOT 0", [](track_data *v) { put_big_endian(lsn(v, 0), 0, 3); }},
        {"DD.TOT past the image", [](track_data *v) { put_big_endian(lsn(v, 0), 561, 3); }},
        {"DD.BIT 3", [](track_data *v) { put_big_endian(lsn(v, 0) + 6, 3, 2); }},
        {"DD.MAP 0", [](track_data *v) { put_big_endian(lsn(v, 0) + 4, 0, 2); }},
        {"DD.DIR 0", [](track_data *v) { put_big_endian(lsn(v, 0) + 8, 0, 3); }},
        {"DD.DIR past DD.TOT", [](track_data *v) { put_big_endian(lsn(v, 0) + 8, 560, 3); }},
        {"LSN 0 lost", [](track_data *v) { mark_lost(v, 0); }},
    };
    for (const auto &c : cases) {
        auto volume = test_tree();
        c.damage(volume->data);
        rbf_files files{};
        // Calls open_files directly, with no set of lost sectors, because the fault it returns is
        // what is under test.
        EXPECT_EQ(open_files(volume->data, volume->sectors, nullptr, files).kind, files_not_volume) << c.name;
    }
}

} // namespace
