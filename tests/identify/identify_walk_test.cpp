// skewdisk-identify over many files: folders walked with -r, lists of
// names, and the members of archives made at test time with zip, tar and
// gzip, bombs and cut ones among them; and many runs at once on one pipe.
#include "image_conversion/image_conversion.h"
#include "json_value.h"
#include "test_forms.h"
#include "test_image.h"
#include "test_tree.h"
#include "test_volume.h"
#include "tool_harness.h"

#include <algorithm>
#include <set>

namespace {

class IdentifyWalk : public ScratchDirectory {
  protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        tools_ = in_apple_order(read_fixture("toolshed-tools.rbf"));
    }

    outcome run(const std::vector<std::string> &args) const
    {
        return run_program(identify_program(), args, {.environment = skewdisk_on_path()});
    }

    // Runs a shell command line in the scratch directory; skips where the
    // tools it needs are not there.
    bool shell(const std::string &command) const { return run_program({"", "/bin/sh"}, {"-c", command}).status == 0; }

    // The paths of a run's objects, and each one's status, in order.
    static std::vector<std::string> paths_of(const std::vector<json_value> &lines)
    {
        std::vector<std::string> paths;
        for (const json_value &line : lines) {
            paths.push_back(line["path"].string + " " + std::to_string(line["status"].count()));
        }
        return paths;
    }

    std::string tools_;
};

std::vector<std::string> strings_of_convert(const json_value &object)
{
    std::vector<std::string> words;
    for (const json_value &word : object["convert"].items) {
        words.push_back(word.string);
    }
    return words;
}

bool archives_read_here(const outcome &help)
{
    return help.out.find("This build reads no archives") == std::string::npos;
}

// A folder of folders: each file read once, in the order of its name, a
// link inside the folder followed, one out of it not, and a link back up
// never walked twice; a folder named without -r refused, saying -r reads it.
TEST_F(IdentifyWalk, FoldersAreWalkedInOrderAndNeverOutOfTheTree)
{
    // The links are POSIX symbolic links, which a Windows build under Wine
    // sees through: there the tree is walked without them.
    const bool links = !windows_build();
    const std::string rbf = read_fixture("toolshed-tools.rbf");
    fs::create_directories(at("top/sub/deep"));
    fs::create_directories(at("elsewhere"));
    write_file(at("top/b.dsk"), tools_);
    write_file(at("top/sub/a.rbf"), rbf);
    write_file(at("top/sub/deep/c.woz"), in_form(tools_, form_woz));
    write_file(at("top/noise"), random_bytes(TOTAL_BYTES, 3));
    write_file(at("elsewhere/far.dsk"), tools_);
    if (links) {
        fs::create_symlink("sub/a.rbf", at("top/in-link.rbf"));
        fs::create_symlink("../elsewhere/far.dsk", at("top/out-link.dsk"));
        fs::create_symlink("../elsewhere", at("top/out-folder"));
        fs::create_symlink("..", at("top/sub/up"));
    }
    const std::string s(1, windows_build() ? '\\' : '/');
    std::vector<std::string> expected = {"top" + s + "b.dsk 0", "top" + s + "in-link.rbf 0", "top" + s + "noise 2",
                                         "top" + s + "sub" + s + "a.rbf 0",
                                         "top" + s + "sub" + s + "deep" + s + "c.woz 0"};
    if (!links) {
        expected.erase(expected.begin() + 1);
    }
    const outcome walked = run({"--json", "-r", "top"});
    EXPECT_EQ(walked.status, 2); // the noise
    EXPECT_EQ(walked.err, "");
    EXPECT_EQ(paths_of(json_lines(walked.out)), expected);
    // The text names the same files, in the same order; a folder named
    // with its separator gets no second one.
    const outcome text = run({"-r", "top" + s});
    EXPECT_EQ(text.status, 2);
    std::vector<std::string> text_names;
    for (const std::string &object : expected) {
        text_names.push_back(object.substr(0, object.size() - 2) + ": ");
    }
    std::size_t line = 0;
    for (const std::string &name : text_names) {
        EXPECT_EQ(text.out.compare(line, name.size(), name), 0) << name << "\n" << text.out;
        line = text.out.find('\n', line) + 1;
    }
    EXPECT_EQ(line, text.out.size());
    const outcome refused = run({"top"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, printed("top: cannot be read: Is a directory; -r reads the files in it\n"));
    const json_value object = json_lines(run({"--json", "top"}).out).at(0);
    EXPECT_EQ(object["findings"][0]["kind"].string, "folder_not_read");
    EXPECT_EQ(object["status"].count(), 1U);
    if (!links) {
        return;
    }
    // A link out of the folder that the user names is followed.
    const json_value named = json_lines(run({"--json", "-r", "top/out-folder"}).out).at(0);
    EXPECT_EQ(named["path"].string, "top/out-folder/far.dsk");
    EXPECT_EQ(named["status"].count(), 0U);
}

// Names from a list, a line or a NUL-ended name each, from a file or from
// standard input, each read as if named on the command line.
TEST_F(IdentifyWalk, ListsOfNamesAreReadAsNames)
{
    write_file(at("one.dsk"), tools_);
    // A name that holds a line feed, which only a list of NUL-ended names
    // can give, where the system has such names.
    const std::string two = windows_build() ? "two lines.dsk" : "two\nlines.dsk";
    write_file(at(two), tools_);
    write_file(at("lines"), "one.dsk\n\nmissing.dsk\n");
    write_file(at("ended"), two + std::string(1, '\0') + "one.dsk" + std::string(1, '\0'));
    const outcome lines = run({"--json", "--files-from", "lines"});
    EXPECT_EQ(paths_of(json_lines(lines.out)), (std::vector<std::string>{"one.dsk 0", "missing.dsk 1"}));
    EXPECT_EQ(lines.status, 1);
    EXPECT_EQ(lines.err, "");
    const outcome nul = run({"--json", "-0", "--files-from=ended", "one.dsk"});
    EXPECT_EQ(paths_of(json_lines(nul.out)), (std::vector<std::string>{"one.dsk 0", two + " 0", "one.dsk 0"}));
    EXPECT_EQ(nul.status, 0);
    const outcome no_list = run({"--files-from", "absent"});
    EXPECT_EQ(no_list.status, 1);
    EXPECT_EQ(no_list.err, printed("absent: cannot be read: No such file or directory\n"));
    if (!native()) {
        GTEST_SKIP() << through_runner() << ", and standard input comes through /bin/sh here";
    }
    const std::string &exe = identify_program().exe;
    ASSERT_TRUE(shell("cd '" + dir_.string() + "' && printf 'one.dsk\\n' | '" + exe + "' --files-from - > from-stdin"));
    EXPECT_EQ(read_file(at("from-stdin")).rfind("one.dsk: Apple ][ \"The Mill\" order", 0), 0U);
}

// Archives made as users make them: the members of each read as files of
// their own, named archive!member in the text and apart in the JSON, an
// archive inside one read too, and one deeper refused; a bomb and a cut
// archive are findings, the members read before the cut still counted.
TEST_F(IdentifyWalk, TheMembersOfArchivesAreReadWithinBounds)
{
    if (!archives_read_here(run({"--help"}))) {
        GTEST_SKIP() << "this build reads no archives (made without libarchive)";
    }
    const std::string d = "cd '" + dir_.string() + "' && ";
    if (!shell("command -v zip && command -v tar && command -v gzip")) {
        GTEST_SKIP() << "zip, tar and gzip make the archives: install them (Debian: zip, tar, gzip)";
    }
    fs::create_directories(at("disks/sub"));
    write_file(at("disks/tools.dsk"), tools_);
    write_file(at("disks/sub/tools.nib"), in_form(tools_, form_nib));
    write_file(at("disks/noise"), random_bytes(300000, 9));
    write_file(at("single.dsk"), tools_);
    ASSERT_TRUE(shell(d + "zip -q disks.zip disks/noise disks/sub/tools.nib disks/tools.dsk && tar czf disks.tar.gz "
                          "disks/tools.dsk disks/sub &&"
                          " gzip -k single.dsk && zip -q outer.zip disks.zip single.dsk.gz &&"
                          " zip -q deeper.zip outer.zip &&"
                          " head -c 3000000 /dev/zero > zeros.dsk && gzip -k zeros.dsk &&"
                          " head -c 70000000 /dev/zero | gzip > huge.gz &&"
                          " tar czf cut.tar.gz disks/tools.dsk disks/noise disks/sub"));
    // Cut in the middle of the noise, which does not compress.
    const std::string whole = read_file(at("cut.tar.gz"));
    write_file(at("cut.tar.gz"), whole.substr(0, whole.size() / 2));
    write_file(at("empty.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));

    const outcome text = run({"disks.zip", "single.dsk.gz"});
    EXPECT_EQ(text.status, 2); // the noise
    EXPECT_NE(text.out.find(printed("disks.zip!disks/tools.dsk: Apple ][ \"The Mill\" order, OS-9 volume \"TOOLS\", "
                                    "560 sectors; taken out of the archive, convert it with: skewdisk " +
                                    quoted_name("disks/tools.dsk") + " OUT.rbf -o\n")),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(printed("single.dsk.gz!single.dsk: Apple ][")), std::string::npos) << text.out;

    const struct {
        const char *file;
        int status;
        std::vector<std::string> objects; // "path status kind...", each
    } cases[] = {
        {"disks.zip", 2, {"disks.zip!disks/noise 2", "disks.zip!disks/sub/tools.nib 0", "disks.zip!disks/tools.dsk 0"}},
        {"disks.tar.gz", 0, {"disks.tar.gz!disks/tools.dsk 0", "disks.tar.gz!disks/sub/tools.nib 0"}},
        {"single.dsk.gz", 0, {"single.dsk.gz!single.dsk 0"}},
        {"outer.zip",
         2,
         {"outer.zip!disks.zip!disks/noise 2", "outer.zip!disks.zip!disks/sub/tools.nib 0",
          "outer.zip!disks.zip!disks/tools.dsk 0", "outer.zip!single.dsk.gz!single.dsk 0"}},
        {"deeper.zip",
         1,
         {"deeper.zip!outer.zip!disks.zip 1 archive_too_deep",
          "deeper.zip!outer.zip!single.dsk.gz 1 archive_too_deep"}},
        {"zeros.dsk.gz", 1, {"zeros.dsk.gz!zeros.dsk 1 member_too_large"}},
        {"huge.gz", 1, {"huge.gz!huge 1 member_too_large", "huge.gz 1 archive_too_large"}},
        {"cut.tar.gz", 1, {"cut.tar.gz!disks/tools.dsk 0", "cut.tar.gz 1 archive_damaged"}},
        {"empty.zip", 2, {"empty.zip 2 empty_archive"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const outcome told = run({"--json", c.file});
        EXPECT_EQ(told.status, c.status);
        EXPECT_EQ(told.err, "");
        std::vector<std::string> objects;
        for (const json_value &line : json_lines(told.out)) {
            std::string object = line["path"].string + " " + std::to_string(line["status"].count());
            for (const json_value &found : line["findings"].items) {
                object += " " + found["kind"].string;
            }
            objects.push_back(object);
            // The archive as named, and the member apart, which make the path.
            if (!line["member"].is_null()) {
                EXPECT_EQ(line["archive"].string, c.file);
                const std::string inner = line["inner_member"].is_null() ? "" : "!" + line["inner_member"].string;
                EXPECT_EQ(line["path"].string, line["archive"].string + "!" + line["member"].string + inner);
            }
        }
        EXPECT_EQ(objects, c.objects) << told.out;
    }
    // What a member's command names is the member as it is once taken out.
    const json_value member = json_lines(run({"--json", "disks.tar.gz"}).out).at(0);
    EXPECT_EQ(strings_of_convert(member), (std::vector<std::string>{"skewdisk", "disks/tools.dsk", "OUT.rbf", "-o"}));
    const outcome cut = run({"cut.tar.gz"});
    EXPECT_EQ(
        cut.err.rfind(printed("cut.tar.gz: cannot be read: the archive is damaged or cut short, after 1 file: "), 0),
        0U)
        << cut.err;
}

// Sixteen runs at once over one folder, on one pipe, as xargs -P makes
// them: every line is whole and parses, and each is a line one run alone
// writes.
TEST_F(IdentifyWalk, TheObjectsOfRunsSideBySideStayWhole)
{
    constexpr int RUNS = 16;
    fs::create_directories(at("many"));
    auto tree = new_image();
    build_test_tree(tree->data);
    mark_in_map(tree->data, 18, false);
    for (int i = 0; i < 20; ++i) {
        const std::string name = "many/" + std::string(100, static_cast<char>('a' + i));
        write_file(at(name + ".dsk"), i % 2 == 0 ? tools_ : in_apple_order(file_bytes(*tree)));
        write_file(at(name + ".nib"), in_form(tools_, form_nib));
    }
    const outcome alone = run({"--json", "--check", "--map", "-r", "many"});
    ASSERT_EQ(json_lines(alone.out).size(), 40U);
    std::set<std::string> lines_alone;
    for (std::size_t at = 0; at < alone.out.size();) {
        const std::size_t end = alone.out.find('\n', at);
        lines_alone.insert(alone.out.substr(at, end - at));
        at = end + 1;
    }
    std::string command = "cd '" + dir_.string() + "' && for i in $(seq " + std::to_string(RUNS) + "); do ";
    if (!identify_program().runner.empty()) {
        command += identify_program().runner + " ";
    }
    command += "'" + identify_program().exe + "' --json --check --map -r many & done; wait";
    const outcome together = run_program({"", "/bin/sh"}, {"-c", command});
    const std::vector<json_value> parsed = json_lines(together.out);
    EXPECT_EQ(parsed.size(), static_cast<std::size_t>(RUNS) * 40);
    std::size_t known = 0;
    for (std::size_t at = 0; at < together.out.size();) {
        const std::size_t end = together.out.find('\n', at);
        known += lines_alone.count(together.out.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(known, parsed.size());
}

} // namespace
