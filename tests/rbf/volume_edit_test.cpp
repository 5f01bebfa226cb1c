// Changing a volume: files added, directories made, files and directories
// deleted, on volumes of clusters of 1, 2 and 4 sectors, on a disk that
// fills up, a directory that must grow and free space in pieces. After each
// change the volume is read back against what was put on it, checked by the
// project's own check and, where it is installed, by the RBF tool; a change
// refused leaves every byte as it was.
#include "image_conversion/salvage_marker.h"
#include "rbf/volume_check.h"
#include "rbf/volume_edit.h"
#include "test_check.h"
#include "test_files.h"
#include "test_forty_tracks.h"
#include "test_image.h"
#include "test_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr file_date WHEN{2027, 1, 4, 4, 0};

std::string random_bytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761U + 1;
    for (char &byte : bytes) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

// A new volume as an RBF tool formats it: the root's entries in 8 sectors
// and the rest of their last cluster.
std::unique_ptr<volume_40> blank_volume(unsigned per_cluster, const char *name = "BLANK")
{
    auto image = new_image();
    test_volume_layout layout;
    layout.per_cluster = per_cluster;
    layout.root_sectors = (3 + 8 + per_cluster - 1) / per_cluster * per_cluster - 3;
    build_test_volume(image->data, name, layout);
    put_path_options(image->data);
    lsn(image->data, TREE_ROOT)[8] = 1; // FD.LNK
    // The map's bits past the last cluster are set, as a formatter leaves them.
    const auto clusters = static_cast<unsigned>(TOTAL_SECTORS / per_cluster);
    for (unsigned bit = clusters; bit % 8 != 0; ++bit) {
        lsn(image->data, 1)[bit / 8] |= static_cast<unsigned char>(0x80U >> (bit % 8));
    }
    return volume_from(file_bytes(*image));
}

file_name name_of(const std::string &text)
{
    file_name name{};
    std::memcpy(name.bytes, text.data(), std::min(text.size(), ENTRY_NAME_BYTES));
    name.length = std::min(text.size(), ENTRY_NAME_BYTES);
    return name;
}

check_result checked; // large: never on the stack

std::string findings(const volume_40 &volume)
{
    check_volume(volume.data, &checked, volume.sectors);
    return checked.damage + checked.notes == 0 ? "" : worded_findings(checked, false) + "(damage and warnings)";
}

// A volume being changed, and what should be on it: each path's bytes, or
// nullopt for a directory.
struct session {
    std::unique_ptr<volume_40> volume;
    std::unique_ptr<volume_change> change = std::make_unique<volume_change>();
    std::map<std::string, std::optional<std::string>> files;
    sector_set descriptors; // those the changes made

    explicit session(std::unique_ptr<volume_40> from) : volume(std::move(from))
    {
        change->image = volume->data;
        change->image_sectors = volume->sectors;
        change->lost = nullptr;
        change->written = {};
        rbf_files read{};
        if (open_files(volume->data, volume->sectors, nullptr, read).kind != files_ok) {
            return;
        }
        static file_buffer bytes;
        for (const listed &item : list_tree(read)) {
            std::uint32_t size = 0;
            if (item.directory) {
                files[item.path] = std::nullopt;
            } else if (read_file(read, item.entry.descriptor, bytes, size).kind == files_ok) {
                files[item.path] = std::string(reinterpret_cast<const char *>(bytes), size);
            }
        }
    }

    std::uint32_t lsn_of(const std::string &path) const
    {
        std::uint32_t found = 0;
        EXPECT_EQ(find_path(open_volume(*volume), path.c_str(), found).kind, files_ok) << path;
        return found;
    }

    // Runs one change: made, it must have written every sector it changed;
    // refused, it must have changed nothing.
    files_fault run(const std::function<files_fault(std::uint32_t &)> &one)
    {
        const std::string before = image_bytes(*volume);
        const sector_set written = change->written;
        change->written = {};
        std::uint32_t made = 0;
        const files_fault told = one(made);
        const std::string after = image_bytes(*volume);
        if (told.kind != files_ok) {
            EXPECT_EQ(after, before) << "refused, yet changed";
            EXPECT_FALSE(any_sector(change->written));
        }
        for (std::size_t n = 0; n < volume->sectors; ++n) {
            if (after.compare(n * BYTES_SECTOR, BYTES_SECTOR, before, n * BYTES_SECTOR, BYTES_SECTOR) != 0) {
                EXPECT_TRUE(holds_sector(change->written, n)) << "sector " << n << " changed but not said";
            }
        }
        for (std::size_t n = 0; n < FILES_MOST_SECTORS; ++n) {
            if (holds_sector(written, n)) {
                add_sector(change->written, n);
            }
        }
        if (told.kind == files_ok && made != 0) {
            add_sector(descriptors, made);
        }
        return told;
    }

    // Each change to the directory at a path, or at a descriptor named as
    // that path.
    files_fault add(const std::string &directory, const std::string &name, const std::string &bytes)
    {
        return add_into(lsn_of(directory), directory, name, bytes);
    }

    files_fault add_into(std::uint32_t into, const std::string &directory, const std::string &name,
                         const std::string &bytes)
    {
        new_entry entry{};
        entry.name = reinterpret_cast<const unsigned char *>(name.data());
        entry.name_length = name.size();
        entry.date = WHEN;
        const files_fault told = run([&](std::uint32_t &made) {
            return add_file(*change, into, entry, reinterpret_cast<const unsigned char *>(bytes.data()),
                            static_cast<std::uint32_t>(bytes.size()), made);
        });
        if (told.kind == files_ok) {
            files[path_in(directory, name)] = bytes;
        }
        return told;
    }

    files_fault mkdir(const std::string &directory, const std::string &name)
    {
        return mkdir_in(lsn_of(directory), directory, name);
    }

    files_fault mkdir_in(std::uint32_t into, const std::string &directory, const std::string &name)
    {
        new_entry entry{};
        entry.name = reinterpret_cast<const unsigned char *>(name.data());
        entry.name_length = name.size();
        entry.date = WHEN;
        const files_fault told = run([&](std::uint32_t &made) { return make_directory(*change, into, entry, made); });
        if (told.kind == files_ok) {
            files[path_in(directory, name)] = std::nullopt;
        }
        return told;
    }

    files_fault remove(const std::string &directory, const std::string &name, bool recursive = false)
    {
        return remove_from(lsn_of(directory), directory, name, recursive);
    }

    files_fault remove_from(std::uint32_t from, const std::string &directory, const std::string &name,
                            bool recursive = false)
    {
        const files_fault told =
            run([&](std::uint32_t &) { return delete_entry(*change, from, name_of(name), recursive); });
        if (told.kind == files_ok) {
            const std::string path = path_in(directory, name);
            std::erase_if(files, [&](const auto &file) {
                return file.first == path || file.first.compare(0, path.size() + 1, path + "/") == 0;
            });
        }
        return told;
    }

    static std::string path_in(const std::string &directory, const std::string &name)
    {
        return (directory == "/" ? "" : directory) + "/" + name;
    }

    // The volume holds what was put on it, and nothing is wrong with it.
    void expect_sound() const
    {
        EXPECT_EQ(findings(*volume), "");
        const rbf_files read = open_volume(*volume);
        std::map<std::string, std::optional<std::string>> found;
        for (const listed &item : list_tree(read)) {
            EXPECT_EQ(item.entry.fault.kind, files_ok) << item.path;
            found[item.path] = item.directory ? std::nullopt : std::optional(file_text(read, item.entry.descriptor));
        }
        EXPECT_EQ(found.size(), files.size());
        for (const auto &[path, bytes] : files) {
            ASSERT_TRUE(found.count(path) == 1) << path << " is missing";
            EXPECT_EQ(found[path], bytes) << path;
        }
    }
};

// The changes that made ToolShed's fixture volume, and more: a file of no
// bytes, files of a sector and of a byte more, a directory made again where
// one was deleted.
void run_sequence(session &s, unsigned)
{
    const std::string f1 = random_bytes(5000, 1);
    const std::string f2 = random_bytes(20000, 2);
    const std::function<files_fault()> steps[] = {
        [&] { return s.mkdir("/", "CMDS"); },
        [&] { return s.mkdir("/", "SYS"); },
        [&] { return s.mkdir("/", "SRC"); },
        [&] { return s.mkdir("/SRC", "LIB"); },
        [&] { return s.add("/CMDS", "ed", f1); },
        [&] { return s.add("/CMDS", "asm", f2); },
        [&] { return s.add("/", "README", "Read me.\r\r"); },
        [&] { return s.add("/SRC/LIB", "a.a", f1); },
        [&] { return s.remove("/CMDS", "ed"); },
        [&] { return s.add("/SRC", "big", f2); },
        [&] { return s.add("/SYS", "errmsg", f1); },
        [&] { return s.add("/", "EMPTY", ""); },
        [&] { return s.add("/CMDS", "one", random_bytes(256, 3)); },
        [&] { return s.add("/CMDS", "more", random_bytes(257, 4)); },
        [&] { return s.remove("/", "SRC", true); },
        [&] { return s.mkdir("/", "SRC"); },
        [&] { return s.add("/SRC", "again", f2); },
        [&] { return s.remove("/CMDS", "one"); },
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        ASSERT_EQ(steps[i]().kind, files_ok);
        s.expect_sound();
    }
}

// What the RBF tool writes, sector for sector, for the same changes on the
// same new volume: ours differ only in the dates, which are the tool's
// clock. The sequence keeps clear of where we choose otherwise than the
// tool, each for a reason:
// - free space in pieces: the tool takes the holes of 8 sectors or more in
//   the order they come, even where a later run would hold the whole file;
//   we take a run that holds the whole file where there is one, the fewest
//   segments;
// - a file of no bytes, in clusters of a sector: the tool gives it no
//   sector, we give it one, as every other file has;
// - a new directory in clusters of 2 or more: the tool gives it only the
//   rest of its descriptor's cluster, we give it 8 sectors as in clusters
//   of one;
// - the tool leaves in a new directory's sectors, in the sectors a
//   directory grows by and past a file's last byte whatever they held (a
//   deleted file's bytes, or a formatter's filler); we write zeros. Here
//   the volume is new and zero-filled, so they agree;
// - a deleted directory's descriptor: the tool clears its attribute d and
//   cuts its first segment to one sector; we leave it but for FD.LNK, as
//   of a deleted file.
TEST(VolumeEdit, TheSameChangesWriteTheSameSectorsAsTheRbfTool)
{
    if (rbf_tool().empty()) {
        GTEST_SKIP() << no_rbf_tool();
    }
    const tool_directory scratch;
    const std::string theirs = scratch.at("theirs.rbf");
    // Without -e the tool writes only the sectors it fills: the rest are
    // zeros, which is what we write past what a file or directory fills.
    ASSERT_EQ(run_rbf_tool("format -q -t35 -st16 -sz16 -nSAME '" + theirs + "'").status, 0);
    std::string formatted = read_whole(theirs);
    formatted.resize(TOTAL_BYTES, '\0');
    write_whole(theirs, formatted);
    session ours(volume_from(formatted));

    const std::string f1 = random_bytes(5000, 1);
    const std::string f2 = random_bytes(20000, 2);
    write_whole(scratch.at("f1"), f1);
    write_whole(scratch.at("f2"), f2);
    write_whole(scratch.at("small"), random_bytes(100, 3));
    const auto tool = [&](const std::string &command, const std::string &path) {
        const tool_run run = run_rbf_tool(command + " '" + theirs + "," + path + "'");
        EXPECT_EQ(run.status, 0) << command << " " << path << ": " << run.out;
    };
    const auto copy = [&](const std::string &file, const std::string &path) {
        const tool_run run = run_rbf_tool("copy '" + scratch.at(file) + "' '" + theirs + "," + path + "'");
        EXPECT_EQ(run.status, 0) << path << ": " << run.out;
    };
    tool("makdir", "CMDS");
    ASSERT_EQ(ours.mkdir("/", "CMDS").kind, files_ok);
    tool("makdir", "SYS");
    ASSERT_EQ(ours.mkdir("/", "SYS").kind, files_ok);
    tool("makdir", "SRC");
    ASSERT_EQ(ours.mkdir("/", "SRC").kind, files_ok);
    tool("makdir", "SRC/LIB");
    ASSERT_EQ(ours.mkdir("/SRC", "LIB").kind, files_ok);
    copy("f1", "CMDS/ed");
    ASSERT_EQ(ours.add("/CMDS", "ed", f1).kind, files_ok);
    copy("f2", "CMDS/asm");
    ASSERT_EQ(ours.add("/CMDS", "asm", f2).kind, files_ok);
    copy("f1", "SRC/LIB/a.a");
    ASSERT_EQ(ours.add("/SRC/LIB", "a.a", f1).kind, files_ok);
    tool("del", "CMDS/ed");
    ASSERT_EQ(ours.remove("/CMDS", "ed").kind, files_ok);
    copy("f1", "SYS/errmsg"); // in the hole ed left, which it fills
    ASSERT_EQ(ours.add("/SYS", "errmsg", f1).kind, files_ok);
    copy("f2", "SRC/big");
    ASSERT_EQ(ours.add("/SRC", "big", f2).kind, files_ok);
    for (int i = 1; i <= 70; ++i) { // SYS grows, twice
        copy("small", "SYS/F" + std::to_string(i));
        ASSERT_EQ(ours.add("/SYS", "F" + std::to_string(i), random_bytes(100, 3)).kind, files_ok);
    }
    tool("del", "SYS/F5");
    ASSERT_EQ(ours.remove("/SYS", "F5").kind, files_ok);
    copy("f1", "SYS/F5again"); // in F5's entry
    ASSERT_EQ(ours.add("/SYS", "F5again", f1).kind, files_ok);
    tool("del", "CMDS/asm"); // its entry, descriptor and map bits left as they are deleted
    ASSERT_EQ(ours.remove("/CMDS", "asm").kind, files_ok);

    std::string tool_bytes = read_whole(theirs);
    std::string our_bytes = image_bytes(*ours.volume);
    ASSERT_EQ(tool_bytes.size(), our_bytes.size());
    add_sector(ours.descriptors, TREE_ROOT);
    for (std::size_t n = 0; n < TOTAL_SECTORS; ++n) {
        if (holds_sector(ours.descriptors, n)) {
            for (std::string *bytes : {&tool_bytes, &our_bytes}) {
                bytes->replace(n * BYTES_SECTOR + FD_DAT, 5, 5, '\0');
                bytes->replace(n * BYTES_SECTOR + FD_CREAT, 3, 3, '\0');
            }
        }
        EXPECT_EQ(tool_bytes.substr(n * BYTES_SECTOR, BYTES_SECTOR), our_bytes.substr(n * BYTES_SECTOR, BYTES_SECTOR))
            << "sector " << n;
    }
}

// The sectors free in the volume's map, counted here from its bits.
std::uint32_t free_sectors(const volume_40 &volume, unsigned per_cluster)
{
    std::uint32_t free = 0;
    for (unsigned cluster = 0; cluster < TOTAL_SECTORS / per_cluster; ++cluster) {
        free += (volume.data[0][1][cluster / 8] & (0x80U >> (cluster % 8))) == 0 ? 1U : 0U;
    }
    return free * per_cluster;
}

// The disk is filled to its last sector; what does not fit is refused.
void fill_up(session &s, unsigned per_cluster)
{
    {
        const std::string big = random_bytes(20000, 5);
        files_fault told{};
        int added = 0;
        while ((told = s.add("/", "F" + std::to_string(added), big)).kind == files_ok) {
            ++added;
        }
        EXPECT_EQ(added, 6);
        EXPECT_EQ(told.kind, files_disk_full);
        EXPECT_EQ(told.limit, free_sectors(*s.volume, per_cluster));
        EXPECT_EQ(told.number, (1 + 79 + per_cluster - 1) / per_cluster * per_cluster); // a descriptor and 79 sectors
        // What is left, to the last sector: a descriptor and the rest.
        ASSERT_EQ(s.add("/", "LAST", random_bytes((told.limit - 1) * BYTES_SECTOR, 6)).kind, files_ok);
        EXPECT_EQ(free_sectors(*s.volume, per_cluster), 0U);
        EXPECT_EQ(s.add("/", "EMPTY", "").kind, files_disk_full);
        EXPECT_EQ(s.mkdir("/", "DIR").kind, files_disk_full);
        s.expect_sound();
        ASSERT_EQ(s.remove("/", "F3").kind, files_ok);
        ASSERT_EQ(s.add("/", "AGAIN", big).kind, files_ok);
        s.expect_sound();
    }
}

std::uint32_t descriptor_size(const volume_40 &volume, std::uint32_t descriptor)
{
    file_fields fields{};
    EXPECT_EQ(read_descriptor(open_volume(volume), descriptor, fields).kind, files_ok);
    return fields.size;
}

std::size_t segment_count(const volume_40 &volume, std::uint32_t descriptor)
{
    file_segments segments{};
    read_segments(volume.data[descriptor / SECTORS][descriptor % SECTORS], segments);
    return segments.count;
}

// A full directory grows; a free entry is taken before it grows again.
void grow_directory(session &s, unsigned per_cluster)
{
    {
        ASSERT_EQ(s.mkdir("/", "D").kind, files_ok);
        const std::uint32_t d = s.lsn_of("/D");
        // The entries its sectors hold, but ".." and ".": 8 sectors, and
        // the rest of the last cluster.
        const std::uint32_t held = (1 + 8 + per_cluster - 1) / per_cluster * per_cluster - 1;
        for (unsigned i = 1; i <= 100; ++i) {
            ASSERT_EQ(s.add("/D", "F" + std::to_string(i), random_bytes(100, i)).kind, files_ok);
            EXPECT_EQ(descriptor_size(*s.volume, d), 32 * (i + 2));
            EXPECT_EQ(segment_count(*s.volume, d), i + 2 <= held * 8 ? 1U : 2U) << "file " << i;
        }
        // Deleted entries are counted too.
        ASSERT_EQ(s.remove("/D", "F10").kind, files_ok);
        EXPECT_EQ(descriptor_size(*s.volume, d), 32 * 102U);
        ASSERT_EQ(s.add("/D", "NEW", "new").kind, files_ok);
        EXPECT_EQ(descriptor_size(*s.volume, d), 32 * 102U);
        const std::vector<std::string> lines = listing_lines(open_volume(*s.volume), d);
        ASSERT_EQ(lines.size(), 100U);
        EXPECT_NE(lines[9].find(" NEW"), std::string::npos) << lines[9];
        s.expect_sound();
    }
}

// Free space in pieces, each a small file's: a file takes as many as it
// needs, up to the segments a descriptor holds, and one that needs more is
// refused.
void fragments(session &s, unsigned per_cluster)
{
    const std::string small = random_bytes(100, 7);
    unsigned added = 0;
    while (s.add("/", "S" + std::to_string(added), small).kind == files_ok) {
        ++added;
    }
    unsigned pieces = 0;
    for (unsigned i = 0; i < added; i += 2, ++pieces) {
        ASSERT_EQ(s.remove("/", "S" + std::to_string(i)).kind, files_ok);
    }
    const std::uint32_t piece = free_sectors(*s.volume, per_cluster) / pieces;
    ASSERT_EQ(piece, per_cluster == 1 ? 2 : per_cluster);
    ASSERT_EQ(s.add("/", "SPREAD", random_bytes(10 * piece * BYTES_SECTOR, 8)).kind, files_ok);
    EXPECT_GE(segment_count(*s.volume, s.lsn_of("/SPREAD")), 10U);
    s.expect_sound();
    // There is room for it, but not in 48 segments.
    ASSERT_GT(pieces - 11, 50U);
    const files_fault told = s.add("/", "TOO", random_bytes(50 * piece * BYTES_SECTOR, 9));
    EXPECT_EQ(told.kind, files_too_many_segments);
    EXPECT_GT(told.number, FD_SEGMENTS);
    EXPECT_EQ(told.limit, FD_SEGMENTS);
    s.expect_sound();
}

const struct {
    const char *name;
    void (*run)(session &, unsigned per_cluster);
} SCENARIOS[] = {
    {"a sequence of changes", run_sequence},
    {"a disk that fills up", fill_up},
    {"a directory that grows", grow_directory},
    {"free space in pieces", fragments},
};

TEST(VolumeEdit, EachScenarioLeavesASoundVolumeInClustersOfEachSize)
{
    for (const auto &scenario : SCENARIOS) {
        for (const unsigned per_cluster : {1U, 2U, 4U}) {
            SCOPED_TRACE(std::string(scenario.name) + ", clusters of " + std::to_string(per_cluster));
            session s(blank_volume(per_cluster));
            scenario.run(s, per_cluster);
        }
    }
}

// A whole volume as the RBF tool formats it, its free sectors filled.
std::unique_ptr<volume_40> tool_volume(unsigned per_cluster)
{
    const tool_directory scratch;
    const std::string image = scratch.at("new.rbf");
    const tool_run run =
        run_rbf_tool("format -q -e -t35 -st16 -sz16 -c" + std::to_string(per_cluster) + " -nNEW '" + image + "'");
    EXPECT_EQ(run.status, 0) << run.out;
    return volume_from(read_whole(image));
}

// Each scenario on our own new volumes and on the tool's.
TEST(VolumeEdit, TheRbfToolFindsEachScenariosVolumeSoundAndReadsItAsWeDo)
{
    if (rbf_tool().empty()) {
        GTEST_SKIP() << no_rbf_tool();
    }
    for (const auto &scenario : SCENARIOS) {
        for (const unsigned per_cluster : {1U, 2U, 4U}) {
            for (const bool formatted_by_tool : {false, true}) {
                SCOPED_TRACE(std::string(scenario.name) + ", clusters of " + std::to_string(per_cluster) +
                             (formatted_by_tool ? ", formatted by the tool" : ""));
                session s(formatted_by_tool ? tool_volume(per_cluster) : blank_volume(per_cluster));
                scenario.run(s, per_cluster);
                expect_tool_agrees(*s.volume);
            }
        }
    }
}

// The tests' tree, in a session.
session tree_session()
{
    auto image = new_image();
    build_test_tree(image->data);
    return session(volume_from(file_bytes(*image)));
}

void mark_lost(track_data *image, unsigned n)
{
    write_salvage_marker(lsn(image, n), {n / SECTORS, n % SECTORS});
}

// Each change refused, for what it is, with what and where; none of them
// changes a byte (session::run checks that).
TEST(VolumeEdit, EachChangeRefusedIsNamedAndChangesNothing)
{
    const std::string longest(29, 'N');
    const struct {
        const char *name;
        std::function<void(track_data *)> damage; // done to the test tree first
        std::function<files_fault(session &)> change;
        files_fault told;
    } cases[] = {
        {"an empty name", nullptr, [](session &s) { return s.add("/", "", "x"); }, {files_name_empty}},
        {"a name of 30 characters",
         nullptr,
         [&](session &s) { return s.add("/", longest + "N", "x"); },
         {files_name_too_long, 0, 30, 0, 29}},
        {"\".\"", nullptr, [](session &s) { return s.mkdir("/", "."); }, {files_name_dots}},
        {"\"..\"", nullptr, [](session &s) { return s.add("/", "..", "x"); }, {files_name_dots}},
        {"a '/'", nullptr, [](session &s) { return s.add("/", "a/b", "x"); }, {files_name_byte, 0, 1}},
        {"a control character", nullptr, [](session &s) { return s.add("/", "ab\x1b", "x"); }, {files_name_byte, 0, 2}},
        {"DEL", nullptr, [](session &s) { return s.add("/", "\x7f", "x"); }, {files_name_byte, 0, 0}},
        {"a byte past ASCII",
         nullptr,
         [](session &s) { return s.add("/", "caf\xc3\xa9", "x"); },
         {files_name_byte, 0, 3}},
        {"a name there in another case",
         nullptr,
         [](session &s) { return s.add("/", "readme", "x"); },
         {files_name_taken, TREE_README}},
        {"a directory's name there",
         nullptr,
         [](session &s) { return s.mkdir("/", "Cmds"); },
         {files_name_taken, TREE_CMDS}},
        {"a parent that is a file",
         nullptr,
         [](session &s) { return s.add("/README", "x", "x"); },
         {files_not_directory, TREE_README}},
        {"a date past what a descriptor holds",
         nullptr,
         [](session &s) {
             new_entry entry{};
             entry.name = reinterpret_cast<const unsigned char *>("LATE");
             entry.name_length = 4;
             entry.date = {2156, 1, 1, 0, 0};
             return s.run([&](std::uint32_t &made) { return add_file(*s.change, TREE_ROOT, entry, nullptr, 0, made); });
         },
         {files_bad_date}},
        {"a file with the attribute d",
         nullptr,
         [](session &s) {
             new_entry entry{};
             entry.name = reinterpret_cast<const unsigned char *>("D");
             entry.name_length = 1;
             entry.attributes = 0x8B;
             entry.date = WHEN;
             return s.run([&](std::uint32_t &made) { return add_file(*s.change, TREE_ROOT, entry, nullptr, 0, made); });
         },
         {files_bad_attributes, 0, 0x8B}},
        {"a file bigger than the disk",
         nullptr,
         [](session &s) { return s.add("/", "HUGE", std::string(TOTAL_BYTES, 'x')); },
         {files_disk_full, 0, 561, 0, 560 - 20}},
        {"the map's sector lost",
         [](track_data *v) { mark_lost(v, 1); },
         [](session &s) { return s.add("/", "x", "x"); },
         {files_map_unreadable, 0, 1}},
        {"the parent's descriptor lost",
         [](track_data *v) { mark_lost(v, TREE_CMDS); },
         [](session &s) { return s.add_into(TREE_CMDS, "/CMDS", "x", "x"); },
         {files_descriptor_unreadable, TREE_CMDS}},
        {"a sector of the parent's entries lost",
         [](track_data *v) { mark_lost(v, 15); },
         [](session &s) { return s.add("/CMDS", "x", "x"); },
         {files_entries_unreadable, TREE_CMDS, 15}},
        {"the parent's segment off the volume",
         [](track_data *v) { put_big_endian(lsn(v, TREE_CMDS) + 16, 600, 3); },
         [](session &s) { return s.mkdir("/CMDS", "x"); },
         {files_segment_outside, TREE_CMDS, 600, 600, 560}},
        {"deleting a name not there",
         nullptr,
         [](session &s) { return s.remove("/", "nope"); },
         {files_not_found, TREE_ROOT}},
        {"deleting \"..\"", nullptr, [](session &s) { return s.remove("/CMDS", ".."); }, {files_not_found, TREE_CMDS}},
        {"deleting a directory not empty",
         nullptr,
         [](session &s) { return s.remove("/", "CMDS"); },
         {files_not_empty, TREE_CMDS, 1}},
        {"deleting a file whose segment runs off the volume",
         [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 559, 3); },
         [](session &s) { return s.remove("/CMDS", "ed"); },
         {files_segment_outside, TREE_ED, 559, 561, 560}},
        {"deleting a directory whose file's descriptor is lost",
         [](track_data *v) { mark_lost(v, TREE_ED); },
         [](session &s) { return s.remove("/", "CMDS", true); },
         {files_descriptor_unreadable, TREE_ED}},
        {"deleting a directory that holds itself",
         [](track_data *v) {
             put_big_endian(lsn(v, TREE_CMDS) + 9, 4 * 32, 4);
             set_entry(v, 15, 3, "loop", TREE_CMDS);
         },
         [](session &s) { return s.remove("/", "CMDS", true); },
         {files_leads_back, TREE_CMDS}},
        {"deleting the entry by which a directory holds itself",
         [](track_data *v) {
             put_big_endian(lsn(v, TREE_CMDS) + 9, 4 * 32, 4);
             set_entry(v, 15, 3, "loop", TREE_CMDS);
         },
         [](session &s) { return s.remove("/CMDS", "loop"); },
         {files_leads_back, TREE_CMDS}},
        {"deleting an entry that leads to the root",
         [](track_data *v) {
             put_big_endian(lsn(v, TREE_CMDS) + 9, 4 * 32, 4);
             set_entry(v, 15, 3, "up", TREE_ROOT);
         },
         [](session &s) { return s.remove("/CMDS", "up", true); },
         {files_leads_back, TREE_ROOT}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto image = new_image();
        build_test_tree(image->data);
        if (c.damage) {
            c.damage(image->data);
        }
        session s(volume_from(file_bytes(*image)));
        EXPECT_EQ(c.change(s), c.told);
    }
}

// A sector the caller could not read is as lost as one that holds a marker.
TEST(VolumeEdit, ASectorTheCallerCouldNotReadIsNotReadNorWritten)
{
    session s = tree_session();
    sector_set lost;
    add_sector(lost, 15); // CMDS's entries
    s.change->lost = &lost;
    EXPECT_EQ(s.add("/CMDS", "x", "x"), (files_fault{files_entries_unreadable, TREE_CMDS, 15}));
    EXPECT_EQ(s.remove("/CMDS", "ed"), (files_fault{files_entries_unreadable, TREE_CMDS, 15}));
    ASSERT_EQ(s.add("/", "x", "x").kind, files_ok);
}

TEST(VolumeEdit, ADeletedFileLeavesItsEntryButTheFirstByteAndGivesBackItsClusters)
{
    session s = tree_session();
    const std::string before = image_bytes(*s.volume);
    ASSERT_EQ(s.remove("/", "README").kind, files_ok);
    const std::string after = image_bytes(*s.volume);
    const std::size_t entry = 3 * BYTES_SECTOR + 2 * 32;
    EXPECT_EQ(after[entry], '\0');
    EXPECT_EQ(after.substr(entry + 1, 31), before.substr(entry + 1, 31));
    EXPECT_EQ(after[TREE_README * BYTES_SECTOR + 8], '\0'); // FD.LNK
    EXPECT_EQ(free_sectors(*s.volume, 1), 560 - 20 + 3U);
    s.expect_sound();
    // A directory, with all it holds.
    ASSERT_EQ(s.remove("/", "CMDS", true).kind, files_ok);
    EXPECT_EQ(free_sectors(*s.volume, 1), 560 - 11U);
    s.expect_sound();
}

TEST(VolumeEdit, AWholeDeepTreeIsDeleted)
{
    auto image = new_image();
    build_deep_tree(image->data, 100, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012");
    put_big_endian(lsn(image->data, deep_tree_shared_sector(100) - 1) + 16, deep_tree_shared_sector(100) + 1, 3);
    mark_in_map(image->data, deep_tree_shared_sector(100) + 1, true); // "b" in a sector of its own
    session s(volume_from(file_bytes(*image)));
    s.expect_sound();
    ASSERT_EQ(s.remove("/", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012", true).kind, files_ok);
    EXPECT_EQ(free_sectors(*s.volume, 1), 560 - 4U);
    s.expect_sound();
}

// Where the map holds free a sector that a file uses, a new file is put
// elsewhere, and the file is left whole; the map is not mended.
TEST(VolumeEdit, AFileTheMapForgetsIsNotWrittenOver)
{
    session s = tree_session();
    for (unsigned n = 12; n <= 19; ++n) {
        mark_in_map(s.volume->data, n, false); // README, CMDS and ed
    }
    const std::string ed = s.files["/CMDS/ed"].value();
    std::uint32_t made = 0;
    new_entry entry{};
    entry.name = reinterpret_cast<const unsigned char *>("NEW");
    entry.name_length = 3;
    entry.date = WHEN;
    const std::string bytes = random_bytes(3000, 10);
    ASSERT_EQ(
        add_file(*s.change, TREE_ROOT, entry, reinterpret_cast<const unsigned char *>(bytes.data()), 3000, made).kind,
        files_ok);
    EXPECT_EQ(made, 20U);
    EXPECT_EQ(file_text(open_volume(*s.volume), TREE_ED), ed);
    EXPECT_EQ(file_text(open_volume(*s.volume), made), bytes);
}

// A 40-track volume's last five tracks are as much the volume's as the rest.
TEST(VolumeEdit, AFortyTrackVolumeIsFilledToItsLastSector)
{
    auto volume = volume_from(forty_track_volume("FORTY"));
    session s(std::move(volume));
    const std::string all = random_bytes((TOTAL_SECTORS_40 - 11 - 1) * BYTES_SECTOR, 11);
    ASSERT_EQ(s.add("/", "ALL", all).kind, files_ok);
    EXPECT_EQ(s.add("/", "MORE", "").kind, files_disk_full);
    s.expect_sound();
    file_segments segments{};
    read_segments(lsn(s.volume->data, 11), segments);
    ASSERT_EQ(segments.count, 1U);
    EXPECT_EQ(segments.list[0].start + segments.list[0].count, TOTAL_SECTORS_40);
}

} // namespace
