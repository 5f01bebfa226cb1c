// End-to-end tests of what skewdisk-identify tells of the images skewdisk's
// newer turns make (40-track images, nibble images in RBF order, volumes
// damaged where the quick test looks), and of its commands run as printed:
// with skewdisk on PATH, and with nothing installed, as right after a build,
// when they name the skewdisk beside skewdisk-identify by its path.
#include "image_conversion/image_conversion.h"
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "test_image.h"
#include "test_tree.h"
#include "tool_harness.h"

#include <algorithm>
#include <functional>

namespace {

class IdentifyCommand : public ScratchDirectory {
  protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        rbf_ = read_fixture("toolshed-tools.rbf");
        write_file(at("tools.dsk"), in_apple_order(rbf_));
    }

    outcome identify(const std::vector<std::string> &args, const std::vector<std::string> &environment) const
    {
        return run_program(identify_program(), args, {.environment = environment});
    }

    // The command at the end of the line that skewdisk-identify printed,
    // run by sh with the same PATH.
    outcome run_printed(const outcome &told, const std::string &path) const
    {
        const std::size_t with = told.out.find("with: ");
        EXPECT_NE(with, std::string::npos) << told.out;
        const std::string command = told.out.substr(with + 6, told.out.find('\n', with) - with - 6);
        return run_program({"", "/bin/sh"}, {"-c", command}, {.environment = {"PATH=" + path}});
    }

    bytes rbf_;
};

constexpr char SYSTEM_PATH[] = "/usr/bin:/bin";

std::string tools_line(const std::string &skewdisk)
{
    return "tools.dsk: Apple ][ \"The Mill\" order, OS-9 volume \"TOOLS\", 560 sectors; convert it with: " + skewdisk +
           " " + quoted_name("tools.dsk") + " OUT.rbf -o\n";
}

TEST_F(IdentifyCommand, TheCommandRunsAsPrintedWithOrWithoutSkewdiskOnPath)
{
    if (!native()) {
        GTEST_SKIP() << "runs the POSIX shell command that it prints";
    }
    const fs::path built = fs::canonical(skewdisk_program().exe);
    const std::string on_path = built.parent_path().string() + ":" + SYSTEM_PATH;
    // A copy of both programs in a folder whose name sh must have quoted.
    const fs::path odd = base_ / "my tools" / "it's";
    fs::create_directories(odd);
    fs::copy_file(built, odd / "skewdisk");
    fs::copy_file(fs::canonical(identify_program().exe), odd / "skewdisk-identify");
    // And skewdisk-identify alone, with no skewdisk beside it.
    const fs::path alone = base_ / "alone";
    fs::create_directories(alone);
    fs::copy_file(fs::canonical(identify_program().exe), alone / "skewdisk-identify");
    const std::string odd_quoted = "'" + base_.string() + "/my tools/it'\\''s/skewdisk'";
    const struct {
        const char *name;
        std::string identify;
        std::string path;
        std::string line;
        bool runs; // the command converts the image
    } cases[] = {
        {"nothing installed", identify_program().exe, SYSTEM_PATH, tools_line(built.string()), true},
        {"skewdisk on PATH", identify_program().exe, on_path, tools_line("skewdisk"), true},
        {"a folder sh must quote", (odd / "skewdisk-identify").string(), SYSTEM_PATH, tools_line(odd_quoted), true},
        // Nothing better to name: the command is as it was.
        {"no skewdisk anywhere", (alone / "skewdisk-identify").string(), SYSTEM_PATH, tools_line("skewdisk"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(at("OUT.rbf"));
        const outcome told = run_program({"", c.identify}, {"tools.dsk"}, {.environment = {"PATH=" + c.path}});
        EXPECT_EQ(told.status, 0);
        EXPECT_EQ(told.out, c.line);
        EXPECT_EQ(told.err, "");
        const outcome taken = run_printed(told, c.path);
        EXPECT_EQ(taken.status, c.runs ? 0 : 127) << taken.out << taken.err;
        if (c.runs) {
            EXPECT_EQ(read_file(at("OUT.rbf")), rbf_);
        } else {
            EXPECT_FALSE(fs::exists(at("OUT.rbf")));
        }
    }
}

// The Windows path of a file here, as Wine shows it to a Windows program.
std::string windows_path(const fs::path &file)
{
    std::string path = "Z:" + fs::absolute(file).string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Under Wine the program is a Windows one, found on the Windows PATH, or
// beside it by its Windows path. Its commands are for cmd.exe: each runs
// there as printed, and converts the image, whatever its name holds.
TEST_F(IdentifyCommand, AWindowsBuildsCommandsRunInCmdAsPrinted)
{
    if (!windows_build()) {
        GTEST_SKIP() << "for the Windows build: tests/platform/run_under_wine.sh runs it against one";
    }
    // The programs again, in a folder whose name cmd needs quoted.
    const fs::path odd = base_ / "my tools (2)";
    fs::create_directories(odd);
    fs::copy_file(skewdisk_program().exe, odd / "skewdisk.exe");
    fs::copy_file(identify_program().exe, odd / "skewdisk-identify.exe");
    const bytes image = in_apple_order(rbf_);
    const struct {
        const char *name;
        std::string shown;  // at the head of the line
        std::string quoted; // in the command
        std::string identify;
        std::vector<std::string> environment;
        std::string skewdisk;
    } cases[] = {
        {"tools.dsk", "tools.dsk", "\"tools.dsk\"", identify_program().exe, skewdisk_on_path(), "skewdisk"},
        {"tools.dsk", "tools.dsk", "\"tools.dsk\"", identify_program().exe, {}, windows_path(skewdisk_program().exe)},
        {"tools.dsk",
         "tools.dsk",
         "\"tools.dsk\"",
         (odd / "skewdisk-identify.exe").string(),
         {},
         "\"" + windows_path(odd / "skewdisk.exe") + "\""},
        // Within the quotes cmd takes these as they are.
        {"p&q (1) ^x.dsk", "p&q (1) ^x.dsk", "\"p&q (1) ^x.dsk\"", identify_program().exe, skewdisk_on_path(),
         "skewdisk"},
        {"-dash.dsk", "-dash.dsk", "\".\\-dash.dsk\"", identify_program().exe, skewdisk_on_path(), "skewdisk"},
        // What cmd or PowerShell would expand even within quotes, and a
        // control, is left to the program's wildcards, outside them.
        {"100%PATH%!$`.dsk", "100%PATH%!$`.dsk", "\"100\"?\"PATH\"?\"\"?\"\"?\"\"?\".dsk\"", identify_program().exe,
         skewdisk_on_path(), "skewdisk"},
        {"a\xc2\x85"
         "b.dsk",
         "a?b.dsk", "\"a\"?\"b.dsk\"", identify_program().exe, skewdisk_on_path(), "skewdisk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + (" by " + c.skewdisk));
        write_file(at(c.name), image);
        fs::remove(at("OUT.rbf"));
        const outcome told =
            run_program({skewdisk_program().runner, c.identify}, {"--", c.name}, {.environment = c.environment});
        const std::string command = c.skewdisk + " " + c.quoted + " OUT.rbf -o";
        EXPECT_EQ(told.status, 0);
        EXPECT_EQ(told.out, printed(c.shown +
                                    ": Apple ][ \"The Mill\" order, OS-9 volume \"TOOLS\", 560 sectors; convert "
                                    "it with: " +
                                    command + "\n"));
        // Wine cannot hand cmd a command line as it stands, so cmd /c
        // takes it from a variable: its quotes, carets and & are then read
        // as typed, its % signs not expanded again, which the command
        // never leaves to cmd anyway.
        std::vector<std::string> environment = c.environment;
        environment.push_back("SKEWDISK_LINE=" + command);
        const outcome ran =
            run_program({skewdisk_program().runner, "cmd"}, {"/c", "%SKEWDISK_LINE%"}, {.environment = environment});
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_EQ(read_file(at("OUT.rbf")), rbf_);
        fs::remove(at(c.name));
    }
}

std::string tree_with(const std::function<void(track_data *)> &change)
{
    auto image = new_image();
    build_test_tree(image->data);
    change(image->data);
    return file_bytes(*image);
}

TEST_F(IdentifyCommand, NewerImagesAreToldAsTheyAre)
{
    const bytes forty = forty_track_volume("FORTY");
    bytes small_in_forty = tree_with([](track_data *) {}) + bytes(TOTAL_BYTES_40 - TOTAL_BYTES, '\0');
    const bytes claims_forty = tree_with([](track_data *d) { put_big_endian(lsn(d, 0), TOTAL_SECTORS_40, 3); });
    const struct {
        const char *name;
        bytes file;
        std::vector<std::string> options;
        int status;
        std::string out;
        bytes converted_to; // by the command printed; empty where none is
    } cases[] = {
        {"forty.dsk",
         forty,
         {"--check"},
         0,
         "forty.dsk: 40-track image, RBF order, OS-9 volume \"FORTY\", 640 sectors; convert it with: skewdisk " +
             quoted_name("forty.dsk") +
             " OUT.dsk -a\n"
             "forty.dsk: volume sound, 1 directory and 0 files\n",
         converted_40(forty, false)},
        {"forty-apple.dsk",
         converted_40(forty, false),
         {},
         0,
         "forty-apple.dsk: 40-track image, Apple ][ \"The Mill\" order, OS-9 volume \"FORTY\", 640 sectors; convert "
         "it with: skewdisk " +
             quoted_name("forty-apple.dsk") + " OUT.rbf -o\n",
         forty},
        {"small.dsk",
         small_in_forty,
         {"--check"},
         0,
         "small.dsk: 40-track image, RBF order, OS-9 volume \"TREE\", 560 sectors; convert it with: skewdisk " +
             quoted_name("small.dsk") +
             " OUT.dsk -a\n"
             "small.dsk: volume sound, 2 directories and 2 files\n",
         converted_40(small_in_forty, false)},
        {"noise.dsk",
         random_bytes(TOTAL_BYTES_40, 31),
         {},
         2,
         "noise.dsk: 40-track image, not recognised as an OS-9 disk\n",
         ""},
        {"claims.dsk",
         claims_forty,
         {},
         3,
         "claims.dsk: RBF order, OS-9 volume \"TREE\", 640 sectors (DD.TOT), but the image holds 560 sectors; "
         "skewdisk cannot convert it whole\n",
         ""},
        {"map.dsk",
         tree_with([](track_data *d) { mark_in_map(d, 1, false); }),
         {},
         4,
         "map.dsk: RBF order, damaged OS-9 volume \"TREE\", 560 sectors: its allocation map holds free what it must "
         "hold in use, the identification sector and the map itself, sectors 0 to 1\n",
         ""},
        {"names.dsk",
         tree_with([](track_data *d) { put_big_endian(lsn(d, 3) + 29, 9, 3); }),
         {},
         4,
         "names.dsk: RBF order, damaged OS-9 volume \"TREE\", 560 sectors: the root directory's \"..\" and \".\", at "
         "sector 3, do not both lead to its descriptor, sector 2\n",
         ""},
        {"rbf.woz",
         in_form(rbf_, form_woz),
         {},
         0,
         "rbf.woz: WOZ 2 file, its sectors in RBF order, not DOS order, OS-9 volume \"TOOLS\", 560 sectors; take its "
         "sectors out with: skewdisk --from woz --to dsk " +
             quoted_name("rbf.woz") + " OUT.rbf -a\n",
         rbf_},
        {"rbf.2mg",
         two_mg(in_form(rbf_, form_nib), 2),
         {},
         0,
         "rbf.2mg: 2MG file of nibbles, its sectors in RBF order, not DOS order, OS-9 volume \"TOOLS\", 560 sectors; "
         "take its sectors out with: skewdisk --from 2mg --to dsk " +
             quoted_name("rbf.2mg") + " OUT.rbf -a\n",
         rbf_},
    };
    const std::vector<std::string> on_path = skewdisk_on_path();
    const std::string path = on_path[0].substr(std::string("PATH=").size());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(at(c.name), c.file);
        std::vector<std::string> args = c.options;
        args.push_back(c.name);
        const outcome result = identify(args, on_path);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, printed(c.out));
        EXPECT_EQ(result.err, "");
        if (native() && !c.converted_to.empty()) {
            const char *out = c.out.find("OUT.rbf") != std::string::npos ? "OUT.rbf" : "OUT.dsk";
            fs::remove(at(out));
            const outcome taken = run_printed(result, path);
            EXPECT_EQ(taken.status, 0) << taken.out << taken.err;
            EXPECT_EQ(read_file(at(out)), c.converted_to);
        }
    }
}

} // namespace
