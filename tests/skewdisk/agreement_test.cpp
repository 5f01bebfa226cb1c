// skewdisk's refusals and skewdisk-identify's lines, over many volumes made
// by the project's own writer and by ToolShed's os9 (where it is found), in
// the forms users hold them in: the call that identify prints converts, the
// calls it does not print are refused, every destination written without
// --force holds the source's volume, and identify's command for it gives
// the source back; with --force every call converts, and identify's
// command undoes a conversion made once too often.
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "test_tree.h"
#include "tool_harness.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

struct volume_made {
    std::string name; // what the tests call it
    bytes rbf;        // the volume in RBF order
    std::string line; // identify's words for it: "OS-9 volume "NAME", N sectors"
};

// The words of the command that identify's line ends with, "skewdisk"
// left out; the file names the tests use need no quotes but the
// source's, which is one word in single quotes.
std::vector<std::string> command_words(const std::string &line)
{
    const std::size_t with = line.find("with: skewdisk ");
    if (with == std::string::npos) {
        return {};
    }
    std::istringstream words(line.substr(with + 15, line.find('\n') - with - 15));
    std::vector<std::string> result;
    std::string word;
    while (words >> word) {
        if (word.size() > 1 && word.front() == '\'' && word.back() == '\'') {
            word = word.substr(1, word.size() - 2);
        }
        result.push_back(word);
    }
    return result;
}

class Agreement : public ScratchDirectory {
  protected:
    outcome skewdisk(const std::vector<std::string> &args) const
    {
        return run_program(skewdisk_program(), args, {.environment = skewdisk_on_path()});
    }

    outcome identify(const std::string &file) const
    {
        return run_program(identify_program(), {file}, {.environment = skewdisk_on_path()});
    }

    // The volumes of the project's writer: the tests' tree, a volume of a
    // few sectors, one of 40 tracks, a deep tree filling the disk.
    static std::vector<volume_made> written_volumes()
    {
        std::vector<volume_made> made;
        auto image = new_image();
        build_test_tree(image->data, "TREE");
        made.push_back({"a tree", file_bytes(*image), "OS-9 volume \"TREE\", 560 sectors"});
        test_volume_layout small;
        small.total_sectors = 35;
        small.root_descriptor = 9;
        small.root_directory = 10;
        small.root_sectors = 25;
        build_test_volume(image->data, "SMALL", small);
        made.push_back({"35 sectors", file_bytes(*image), "OS-9 volume \"SMALL\", 35 sectors"});
        build_deep_tree(image->data, 200, "D");
        made.push_back({"a deep tree", file_bytes(*image), "OS-9 volume \"DEEP\", 560 sectors"});
        made.push_back({"40 tracks", forty_track_volume("FORTY"), "OS-9 volume \"FORTY\", 640 sectors"});
        made.push_back(
            {"ToolShed's fixture", read_fixture("toolshed-tools.rbf"), "OS-9 volume \"TOOLS\", 560 sectors"});
        return made;
    }

    // Volumes that os9 formats and fills, each of its own cluster size.
    std::vector<volume_made> tool_volumes(const std::string &tool) const
    {
        std::vector<volume_made> made;
        write_file(at("host.txt"), std::string(3000, 'x') + "\n");
        const struct {
            const char *cluster;
            const char *tracks;
            const char *sectors;
        } kinds[] = {{"1", "35", "560"}, {"2", "35", "560"}, {"4", "35", "560"}, {"1", "40", "640"}};
        for (const auto &kind : kinds) {
            const std::string name = std::string("C") + kind.cluster + "T" + kind.tracks;
            const std::string volume = at("made.rbf").string();
            fs::remove(volume);
            for (const std::vector<std::string> &args :
                 std::vector<std::vector<std::string>>{{"format", "-q", "-e", std::string("-t") + kind.tracks, "-st16",
                                                        "-sz16", std::string("-c") + kind.cluster, "-n" + name, volume},
                                                       {"makdir", volume + ",CMDS"},
                                                       {"copy", at("host.txt").string(), volume + ",CMDS/text"},
                                                       {"copy", at("host.txt").string(), volume + ",README"}}) {
                const outcome done = run_program({"", tool}, args);
                EXPECT_EQ(done.status, 0) << args[0] << ": " << done.out << done.err;
            }
            made.push_back({"os9, cluster " + std::string(kind.cluster) + ", " + kind.tracks + " tracks",
                            read_file(volume), "OS-9 volume \"" + name + "\", " + kind.sectors + " sectors"});
        }
        return made;
    }

    // One source: identify's command converts it, the plain calls that
    // command is not are refused, each destination holds the volume, and
    // identify's command for a destination gives the source back.
    void check(const volume_made &volume, const std::string &form, const bytes &source) const
    {
        SCOPED_TRACE(volume.name + ", " + form);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write_file(at("src"), source);
        const outcome told = identify("src");
        ASSERT_EQ(told.status, 0) << told.out;
        EXPECT_NE(told.out.find(volume.line), std::string::npos) << told.out;
        const std::vector<std::string> command = command_words(told.out);
        ASSERT_GE(command.size(), 3U) << told.out;
        const std::string fitting = command.back();
        const bool plain = command.size() == 3; // no --from: a plain -o or -a
        for (const char *option : {"-o", "-a"}) {
            const outcome refused_or_not = skewdisk({"src", "plain.out", option});
            const bool fits = plain && fitting == option;
            EXPECT_EQ(refused_or_not.status, fits ? 0 : 1) << option << ": " << refused_or_not.out;
            EXPECT_EQ(fs::exists(at("plain.out")), fits) << option;
            if (fits) {
                holds_volume_and_comes_back("plain.out", volume, source);
            }
            // With --force every call converts, but -a of a form, which
            // takes only a bare image; and a turn too many is undone.
            const bool bare = form.rfind("in ", 0) == 0;
            const outcome forced = skewdisk({"--force", "src", "forced.out", option});
            EXPECT_EQ(forced.status, bare || std::string(option) == "-o" ? 0 : 1) << option << ": " << forced.out;
            if (refused_or_not.out.find("is already in") != std::string::npos) {
                comes_back("forced.out", volume, source);
            }
            fs::remove(at("plain.out"));
            fs::remove(at("forced.out"));
        }
        std::vector<std::string> args(command.begin(), command.end());
        const outcome taken = skewdisk(args);
        EXPECT_EQ(taken.status, 0) << taken.out;
        const std::string &written = args[args.size() - 2];
        holds_volume_and_comes_back(written, volume, source);
        // The same call again, on the bare image it wrote, is a turn too
        // many (a form named by --from is no longer what it names).
        if (std::find(args.begin(), args.end(), "--to") == args.end()) {
            args[args.size() - 3] = written;
            args[args.size() - 2] = "again";
            const outcome again = skewdisk(args);
            EXPECT_EQ(again.status, 1) << again.out;
            EXPECT_EQ(again.out.rfind("\nERROR! Source File is", 0), 0U) << again.out;
            EXPECT_FALSE(fs::exists(at("again")));
        }
    }

    // file holds the volume as identify tells it, and identify's command
    // for it, which undoes a conversion, gives source's sectors back.
    void holds_volume_and_comes_back(const std::string &file, const volume_made &volume, const bytes &source) const
    {
        const outcome told = identify(file);
        EXPECT_EQ(told.status, 0) << told.out;
        EXPECT_NE(told.out.find(volume.line), std::string::npos) << told.out;
        comes_back(file, volume, source);
    }

    // identify's command for file gives source back, where source is a bare
    // image; its sectors, where it is a form.
    void comes_back(const std::string &file, const volume_made &volume, const bytes &source) const
    {
        const outcome told = identify(file);
        std::vector<std::string> back = command_words(told.out);
        ASSERT_GE(back.size(), 3U) << file << ": " << told.out;
        fs::remove(at(back[back.size() - 2]));
        const outcome undone = skewdisk(back);
        EXPECT_EQ(undone.status, 0) << file << ": " << undone.out;
        const bytes returned = read_file(at(back[back.size() - 2]));
        const bool bare = source.size() == volume.rbf.size();
        const bool in_rbf_order = returned == volume.rbf;
        EXPECT_TRUE(in_rbf_order || (bare && returned == source) ||
                    (volume.rbf.size() == TOTAL_BYTES && returned == in_apple_order(volume.rbf)))
            << file << " back through: " << told.out;
    }
};

TEST_F(Agreement, SkewdiskRefusesWhatIdentifyDoesNotPrintAndNoRunWithoutForceLosesTheVolume)
{
    std::vector<volume_made> volumes = written_volumes();
    const char *from_environment = std::getenv("RBF_TOOL");
    const std::string tool = from_environment != nullptr ? from_environment : SOURCE_DIR "/../shared/tools/os9";
    const bool have_tool = fs::exists(tool);
    if (have_tool) {
        const std::vector<volume_made> more = tool_volumes(tool);
        volumes.insert(volumes.end(), more.begin(), more.end());
    }
    for (const volume_made &volume : volumes) {
        const bool forty = volume.rbf.size() == TOTAL_BYTES_40;
        check(volume, "in RBF order", volume.rbf);
        check(volume, "in Apple order", forty ? converted_40(volume.rbf, false) : in_apple_order(volume.rbf));
        if (forty) {
            continue; // only a bare image holds 40 tracks
        }
        const bytes dos = in_apple_order(volume.rbf);
        check(volume, "in ProDOS order", in_prodos_order(dos));
        check(volume, "a 2MG", two_mg(dos, 0));
        check(volume, "a WOZ", in_form(dos, form_woz));
        check(volume, "a WOZ of RBF sectors", in_form(volume.rbf, form_woz));
    }
    if (!have_tool) {
        GTEST_SKIP() << "the volumes of ToolShed's os9 were not made: no " << tool
                     << " (RBF_TOOL names another), and the project's own were checked";
    }
}

} // namespace
