// Volumes made to do harm, and hosts with links planted: names with
// "../", '/', controls and a device's name, a directory that holds itself,
// segments past the disk, a size past the segments. Nothing is written
// outside the directory named, nothing loops, no link is followed, no file
// is written over, and every fault is a line that says what and where.
#include "files_cli.h"
#include "test_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr unsigned ROOT_ENTRIES = 3; // the root's entries' sector in the tests' tree

// The tests' tree (test_tree.h) with more entries in the root, each a
// file of README's bytes under a descriptor of its own from LSN 30 on.
std::string tree_with_names(const std::vector<std::string> &names)
{
    auto image = new_image();
    build_test_tree(image->data);
    unsigned slot = 4;
    unsigned descriptor = 30;
    for (const std::string &name : names) {
        unsigned char *entry = lsn(image->data, ROOT_ENTRIES) + slot * 32;
        std::memcpy(entry, name.data(), name.size());
        entry[name.size() - 1] |= 0x80;
        put_big_endian(entry + 29, descriptor, 3);
        std::memcpy(lsn(image->data, descriptor), lsn(image->data, TREE_README), BYTES_SECTOR);
        mark_in_map(image->data, descriptor, true);
        ++slot;
        ++descriptor;
    }
    put_big_endian(lsn(image->data, TREE_ROOT) + 9, slot * 32, 4);
    return file_bytes(*image);
}

class FilesHostile : public ScratchDirectory {
  protected:
    outcome files(const std::vector<std::string> &args) const { return as_read(run_program(files_program(), args)); }

    // Everything under the scratch directory, as paths from it.
    std::vector<std::string> everything() const
    {
        std::vector<std::string> found;
        for (const auto &entry : fs::recursive_directory_iterator(dir_)) {
            found.push_back(fs::relative(entry.path(), dir_).string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(FilesHostile, NamesThatWouldLeaveTheDirectoryOrSayTooMuchAreMadeSafe)
{
    // In Apple order, as most users hold it.
    write_file(at("disk.dsk"), in_apple_order(tree_with_names({"../evil", "a/b", "x\x1b[31mred", "..", "CON"})));
    fs::create_directory(at("out"));
    const outcome result = files({"extract", "-r", "disk.dsk", "-C", "out"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Windows takes neither controls nor a device's name.
    const bool windows = windows_build();
    const std::string control = windows ? "x_[31mred" : "x\x1b[31mred";
    const std::string device = windows ? "_CON" : "CON";
    std::vector<std::string> written = {"disk.dsk",   "out",    "out/.._evil", "out/CMDS",       "out/CMDS/ed",
                                        "out/README", "out/__", "out/a_b",     "out/" + control, "out/" + device};
    std::sort(written.begin(), written.end());
    EXPECT_EQ(everything(), written);
    EXPECT_EQ(result.err,
              std::string("skewdisk-files: disk.dsk: /../evil: written as .._evil, a name the host can hold\n"
                          "skewdisk-files: disk.dsk: /a/b: written as a_b, a name the host can hold\n") +
                  (windows ? "skewdisk-files: disk.dsk: /x?[31mred: written as x_[31mred, a name the host "
                             "can hold\n"
                           : "") +
                  "skewdisk-files: disk.dsk: /..: written as __, a name the host can hold\n" +
                  (windows ? "skewdisk-files: disk.dsk: /CON: written as _CON, a name the host can hold\n" : ""));
    EXPECT_EQ(read_file(at("out/__")), read_file(at("out/README")));

    const outcome listed = files({"list", "disk.dsk"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out.find('\x1b'), std::string::npos) << "a control reached the terminal";
    EXPECT_NE(listed.out.find("  x?[31mred\n"), std::string::npos) << listed.out;
}

TEST_F(FilesHostile, TwoNamesThatBecomeOneAreNotWrittenOverEachOther)
{
    write_file(at("disk.rbf"), tree_with_names({"a/b", "a_b", "readme"}));
    fs::create_directory(at("out"));
    for (const char *overwrite : {"", "--overwrite"}) {
        std::vector<std::string> args = {"extract", "disk.rbf", "-C", "out"};
        if (*overwrite != '\0') {
            args.emplace_back(overwrite);
        }
        fs::remove_all(at("out"));
        fs::create_directory(at("out"));
        const outcome result = files(args);
        EXPECT_EQ(result.status, 1) << overwrite;
        EXPECT_NE(result.err.find("/a_b: not written: an entry before it in its directory has that name on the host\n"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("/readme: not written: an entry before it"), std::string::npos) << result.err;
        EXPECT_EQ(everything(), (std::vector<std::string>{"disk.rbf", "out", "out/README", "out/a_b"}));
    }
}

TEST_F(FilesHostile, ATreeThatLeadsBackIsWalkedOnceAndEachFaultIsALine)
{
    auto image = new_image();
    build_test_tree(image->data);
    // CMDS holds the root, and itself; ed's segments run past the disk;
    // README says it holds more than its segments do.
    put_big_endian(lsn(image->data, TREE_CMDS) + 9, 5 * 32, 4);
    set_entry(image->data, 15, 3, "up", TREE_ROOT);
    set_entry(image->data, 15, 4, "self", TREE_CMDS);
    put_big_endian(lsn(image->data, TREE_ED) + 16, 600, 3);
    put_big_endian(lsn(image->data, TREE_README) + 9, 2000, 4);
    write_file(at("disk.rbf"), file_bytes(*image));

    const outcome listed = files({"list", "-r", "disk.rbf"});
    EXPECT_EQ(listed.status, 2);
    EXPECT_EQ(listed.err,
              "skewdisk-files: disk.rbf: /README: its descriptor, LSN 11, gives it 2000 bytes, but its segments hold "
              "512\n"
              "skewdisk-files: disk.rbf: /CMDS/ed: its descriptor, LSN 16, gives it sectors 600 to 602, past the "
              "volume's last, 559\n"
              "skewdisk-files: disk.rbf: /CMDS/up: it leads to LSN 2, a descriptor already met in the tree: not "
              "followed\n"
              "skewdisk-files: disk.rbf: /CMDS/self: it leads to LSN 14, a descriptor already met in the tree: not "
              "followed\n");

    fs::create_directory(at("out"));
    const outcome extracted = files({"extract", "-r", "disk.rbf", "-C", "out"});
    EXPECT_EQ(extracted.status, 2);
    EXPECT_EQ(extracted.err, listed.err);
    EXPECT_EQ(everything(), (std::vector<std::string>{"disk.rbf", "out", "out/CMDS"}));

    const outcome json = files({"list", "-r", "--json", "disk.rbf"});
    EXPECT_EQ(json.status, 2);
    EXPECT_EQ(json.err, "") << "the faults go in the JSON";
    EXPECT_NE(json.out.find(R"("path":"/CMDS/self",)"), std::string::npos);
    EXPECT_NE(json.out.find(R"("fault":"it leads to LSN 14, a descriptor already met in the tree: not followed"})"),
              std::string::npos)
        << json.out;
}

TEST_F(FilesHostile, NoLinkOnTheHostIsFollowedAndNoFileIsWrittenOverUnasked)
{
    if (!native()) {
        GTEST_SKIP() << through_runner() << ", which shows a program a link of the host as the file it leads to";
    }
    auto image = new_image();
    build_test_tree(image->data);
    write_file(at("disk.rbf"), file_bytes(*image));
    fs::create_directory(at("elsewhere"));
    fs::create_directory(at("out"));
    fs::create_directory_symlink("../elsewhere", at("out/CMDS"));
    fs::create_symlink("../elsewhere/target", at("out/README"));

    const outcome result = files({"extract", "-r", "disk.rbf", "-C", "out"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "skewdisk-files: disk.rbf: /README: not written: a file of its name is there already "
                          "(--overwrite replaces it)\n"
                          "skewdisk-files: disk.rbf: /CMDS: cannot be made: a symbolic link of that name is there, "
                          "and no link is followed\n");
    EXPECT_TRUE(fs::is_empty(at("elsewhere")));

    // Asked to, the link itself is replaced, and what it led to stays as it was.
    const outcome replaced = files({"extract", "disk.rbf", "README", "-C", "out", "--overwrite"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_FALSE(fs::is_symlink(at("out/README")));
    EXPECT_EQ(fs::file_size(at("out/README")), 300U);
    EXPECT_TRUE(fs::is_empty(at("elsewhere")));
    EXPECT_EQ(files({"extract", "disk.rbf", "CMDS/ed", "-C", "out", "--overwrite"}).status, 1);
    EXPECT_TRUE(fs::is_empty(at("elsewhere")));

    // A file there stays unless asked; a directory is never replaced.
    write_file(at("out/README"), "mine");
    EXPECT_EQ(files({"extract", "disk.rbf", "README", "-C", "out"}).status, 1);
    EXPECT_EQ(read_file(at("out/README")), "mine");
    fs::remove(at("out/README"));
    fs::create_directory(at("out/README"));
    const outcome directory = files({"extract", "disk.rbf", "README", "-C", "out", "--overwrite"});
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.err,
              "skewdisk-files: disk.rbf: /README: cannot be written: a directory of that name is there\n");
}

} // namespace
