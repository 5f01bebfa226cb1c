// End-to-end tests of skewdisk-identify: its lines, streams and exit status.
#include "gcr/track_codec.h"
#include "identify/fault_words.h"
#include "image_conversion/image_conversion.h"
#include "test_flux.h"
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "test_image.h"
#include "test_tree.h"
#include "test_volume.h"
#include "tool_harness.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Fixture whose scratch directory holds one volume in both sector orders, beside two files that
// are no volume. A test names the files by their bare names, and the program prints those names
// back, so the expected lines need no path.
class Identify : public ScratchDirectory {
  protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        auto rbf = new_image();
        auto apple = new_image();
        // The volume is built once in RBF order and then converted, so rbf.dsk and apple.dsk hold
        // the same sectors and must be reported with the same name and size; the order and the
        // command may differ.
        build_test_volume(rbf->data, "SKEWTEST");
        convert_to_apple(rbf->data, apple->data, APPLE_INTERLEAVE_VALUES);
        write_file(at("rbf.dsk"), file_bytes(*rbf));
        write_file(at("apple.dsk"), file_bytes(*apple));
        // noise.dsk is of the full size, so it passes the size check and is turned down for its
        // contents, with status 2. short.dsk lacks a single byte and fails earlier, with status 1
        // and a message on standard error.
        write_file(at("noise.dsk"), random_bytes(TOTAL_BYTES, 21));
        write_file(at("short.dsk"), random_bytes(TOTAL_BYTES - 1, 22));
    }

    // With the skewdisk under test on PATH, as once it is installed, so that
    // each command names it as "skewdisk" (identify_command_test.cpp runs it
    // without).
    outcome run(const std::vector<std::string> &args) const
    {
        return run_program(identify_program(), args, {.environment = skewdisk_on_path()});
    }
};

// The command differs with the order found: an RBF image is offered -a and an OUT.dsk, an Apple
// one -o and an OUT.rbf. Each constant ends in its newline, so the tests can join them in the
// order of the arguments.
const std::string RBF_LINE = "rbf.dsk: RBF order, OS-9 volume \"SKEWTEST\", 560 sectors; convert it with: skewdisk " +
                             quoted_name("rbf.dsk") + " OUT.dsk -a\n";
const std::string APPLE_LINE = "apple.dsk: Apple ][ \"The Mill\" order, OS-9 volume \"SKEWTEST\", 560 sectors; "
                               "convert it with: skewdisk " +
                               quoted_name("apple.dsk") + " OUT.rbf -o\n";
const std::string NOISE_LINE = "noise.dsk: not recognised as an OS-9 disk\n";

// The ToolShed volume in every form, and a damaged tree.
class IdentifyForms : public Identify {
  protected:
    void SetUp() override
    {
        // The base images are made too, because the tests of this fixture that use --check also
        // name noise.dsk and short.dsk.
        Identify::SetUp();
        const std::string rbf = read_fixture("toolshed-tools.rbf");
        const std::string dos = in_apple_order(rbf);
        write_file(at("tools.rbf"), rbf);
        write_file(at("tools.dsk"), dos);
        write_file(at("tools.po"), in_prodos_order(dos));
        // The second argument of two_mg is the order its header declares: 0 for DOS order, 1 for
        // ProDOS. wrong.2mg below declares 0 over ProDOS data, so its header contradicts what it
        // holds.
        write_file(at("tools.2mg"), two_mg(dos, 0));
        // The text added after the data makes the file longer than its header and sectors, and
        // must not keep the image from being recognised.
        write_file(at("tools-po.2mg"), two_mg(in_prodos_order(dos), 1) + "a comment");
        write_file(at("wrong.2mg"), two_mg(in_prodos_order(dos), 0));
        write_file(at("tools.nib"), in_form(dos, form_nib));
        write_file(at("tools.woz"), in_form(dos, form_woz));
        write_file(at("flux.woz"), flux_woz_of(dos));
        // 232,960 bytes are 35 tracks of 6,656, the right size for a .nib, so this file is refused
        // for having no sectors in it and ends with status 2, not with the status 4 of cut.nib.
        write_file(at("sync.nib"), std::string(232960, '\xff'));
        write_file(at("forty.woz"), in_form(converted_40(forty_track_volume("FORTY"), false), form_woz));
        // 200,000 bytes are 30 tracks of 6,656 and 320 bytes over, so the length fits no whole
        // number of tracks and the fault reported is the size.
        write_file(at("cut.nib"), in_form(dos, form_nib).substr(0, 200000));
        std::string magic = rbf;
        // The bytes go in at offset 3,840, in sector 15 of the RBF order. Once reordered, the file
        // opens like a 2MG without being one, and it must still be named as a plain image in Apple
        // order.
        magic.replace(15 * 256, 4, "2IMG"); // the first bytes of its Apple order
        write_file(at("magic.dsk"), in_apple_order(magic));
        auto tree = new_image();
        build_test_tree(tree->data);
        // Sector 18 belongs to /CMDS/ed, so clearing its bit in the map leaves a sector in use but
        // marked free: the one finding of damage that --check must report.
        mark_in_map(tree->data, 18, false);
        write_file(at("damaged.dsk"), in_apple_order(file_bytes(*tree)));
        // This must follow the writing of damaged.dsk, which keeps its true total of 560.
        // larger.dsk claims 720 sectors in the three-byte total at the start of sector 0, and also
        // inherits the freed sector 18.
        put_big_endian(lsn(tree->data, 0), 720, 3);
        write_file(at("larger.dsk"), file_bytes(*tree));
    }
};

const std::string TOOLS = "OS-9 volume \"TOOLS\", 560 sectors";

TEST_F(IdentifyForms, EveryFormIsNamedWithWhatToDo)
{
    const std::string as_dos = "; convert it with: skewdisk ";
    // A bare image in ProDOS order needs --from po in its command, while a 2MG with the same data
    // does not. A wrong header is told on the line but costs nothing in status: wrong.2mg still
    // ends with 0.
    const struct {
        const char *file;
        int status;
        std::string line;
    } cases[] = {
        {"tools.rbf", 0, "tools.rbf: RBF order, " + TOOLS + as_dos + quoted_name("tools.rbf") + " OUT.dsk -a"},
        {"tools.dsk", 0,
         "tools.dsk: Apple ][ \"The Mill\" order, " + TOOLS + as_dos + quoted_name("tools.dsk") + " OUT.rbf -o"},
        {"tools.po", 0,
         "tools.po: ProDOS order, " + TOOLS + as_dos + "--from po " + quoted_name("tools.po") + " OUT.rbf -o"},
        {"tools.2mg", 0,
         "tools.2mg: 2MG file, its data in Apple ][ \"The Mill\" order, " + TOOLS + as_dos + quoted_name("tools.2mg") +
             " OUT.rbf -o"},
        {"tools-po.2mg", 0,
         "tools-po.2mg: 2MG file, its data in ProDOS order, " + TOOLS + as_dos + quoted_name("tools-po.2mg") +
             " OUT.rbf -o"},
        {"wrong.2mg", 0,
         "wrong.2mg: 2MG file whose header says DOS order, wrongly, its data in ProDOS order, " + TOOLS + as_dos +
             quoted_name("wrong.2mg") + " OUT.rbf -o"},
        {"tools.nib", 0, "tools.nib: .nib nibble image, " + TOOLS + as_dos + quoted_name("tools.nib") + " OUT.rbf -o"},
        {"tools.woz", 0, "tools.woz: WOZ 2 file, " + TOOLS + as_dos + quoted_name("tools.woz") + " OUT.rbf -o"},
        {"flux.woz", 0,
         "flux.woz: WOZ 2 file with 35 flux tracks, " + TOOLS + as_dos + quoted_name("flux.woz") + " OUT.rbf -o"},
        {"sync.nib", 2, "sync.nib: not recognised as an OS-9 disk"},
        {"magic.dsk", 0,
         "magic.dsk: Apple ][ \"The Mill\" order, " + TOOLS + as_dos + quoted_name("magic.dsk") + " OUT.rbf -o"},
        {"cut.nib", 4,
         "cut.nib: .nib nibble image, not readable: the .nib file is of the wrong size, 200,000 bytes: a .nib holds 35 "
         "to 40 tracks of 6,656 bytes (232,960 bytes for 35)"},
        {"forty.woz", 0,
         "forty.woz: 40-track WOZ 2 file, OS-9 volume \"FORTY\", 640 sectors" + as_dos + quoted_name("forty.woz") +
             " OUT.rbf -o"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const outcome result = run({c.file});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, printed(c.line + "\n"));
        // Refusals count as answers here: even for sync.nib and cut.nib the line goes to standard
        // output and nothing to standard error.
        EXPECT_EQ(result.err, "");
    }
}

// Each line ends with a command for sh; run as printed, whatever the
// file is called, it makes the RBF image (or, from one, the Apple one).
TEST_F(IdentifyForms, TheCommandPrintedConvertsTheImage)
{
    if (!native()) {
        GTEST_SKIP() << through_runner() << ", and /bin/sh cannot run the skewdisk of the command printed";
    }
    const std::string rbf = read_fixture("toolshed-tools.rbf");
    const std::string dos = in_apple_order(rbf);
    // One name joins a leading dash, an apostrophe, a space and a newline, and the next could be
    // taken for an option. The printed command has to cope with all of these by its own quoting.
    fs::rename(at("tools.woz"), at("-it's a\nwoz"));
    fs::rename(at("tools-po.2mg"), at("--po.2mg"));
    // The printed command calls a bare "skewdisk", so the directory of the one under test comes
    // first on PATH, ahead of any that the system has installed.
    const std::string path = fs::path(skewdisk_program().exe).parent_path().string() + ":/usr/bin:/bin";
    const struct {
        const char *file;
        const char *out;
        const std::string &expected;
    } cases[] = {
        {"tools.rbf", "OUT.dsk", dos}, {"tools.dsk", "OUT.rbf", rbf},    {"tools.po", "OUT.rbf", rbf},
        {"tools.2mg", "OUT.rbf", rbf}, {"--po.2mg", "OUT.rbf", rbf},     {"wrong.2mg", "OUT.rbf", rbf},
        {"tools.nib", "OUT.rbf", rbf}, {"-it's a\nwoz", "OUT.rbf", rbf}, {"flux.woz", "OUT.rbf", rbf},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // Most cases write the same OUT.rbf. Without this, the file left by the case before would
        // satisfy the comparison even if the command had written nothing.
        fs::remove(at(c.out));
        const outcome told = run({"--", c.file});
        const std::size_t with = told.out.find("with: ");
        ASSERT_NE(with, std::string::npos) << told.out;
        // "with: " is 6 characters long and the line ends in one newline, hence 6 and 7. With the
        // match at 50 in a text of 90 characters, 33 are taken from 56 on, up to 88, and the
        // newline at 89 is left out.
        const std::string command = told.out.substr(with + 6, told.out.size() - with - 7);
        // The newline in the renamed WOZ must not reach the printed line, or the command would be
        // broken in two for whoever copies it.
        EXPECT_EQ(command.find('\n'), std::string::npos);
        const outcome taken = run_program({"", "/bin/sh"}, {"-c", command}, {.environment = {"PATH=" + path}});
        EXPECT_EQ(taken.status, 0) << command << "\n" << taken.out << taken.err;
        EXPECT_EQ(read_file(at(c.out)), c.expected) << command;
    }
}

// A sector of a nibble image that cannot be read is damage: counted on
// the line, named by --check, and never passed off as read.
// A WOZ written of a WOZ keeps what it said of the disk: its title, here.
TEST_F(IdentifyForms, AWozWrittenOfAWozKeepsItsTitle)
{
    write_file(at("capture.woz"), woz_capture(in_apple_order(read_fixture("toolshed-tools.rbf"))));
    // An assertion, not an expectation: if the conversion fails there is no kept.woz, and the
    // checks below would say nothing about the title.
    ASSERT_EQ(run_program(skewdisk_program(), {"--from", "woz", "--to", "woz", "capture.woz", "kept.woz", "-a"}).status,
              0);
    const outcome told = run({"kept.woz"});
    EXPECT_EQ(told.status, 0);
    EXPECT_EQ(told.out, printed("kept.woz: WOZ 2 file \"" + std::string(WOZ_TITLE) + "\", " + TOOLS +
                                "; convert it with: skewdisk " + quoted_name("kept.woz") + " OUT.rbf -o\n"));
}

// A sector that cannot be read is damage where it held what was in use;
// where it held nothing, --check finds it harmless, and so no damage.
TEST_F(IdentifyForms, SectorsThatCannotBeReadAreDamage)
{
    const struct {
        std::size_t track; // 5 holds /CMDS/asm; 17 is free
        bool harmless;
    } cases[] = {{5, false}, {17, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.track);
        bytes nib = read_file(at("tools.nib"));
        // The first data field of the track: its first nibble changed.
        const std::size_t data = fields(nib, c.track, 0xAD).at(0);
        // The data field does not hold its own sector number, so it is read from the first address
        // field of the track. This relies on the first field of each kind belonging to the same
        // sector.
        const unsigned sector = sector_named(nib, fields(nib, c.track, 0x96).at(0));
        // The nibble lies just past the three bytes that open the field. 0x96 and 0x97 are both
        // valid disk nibbles, so the sector still decodes and fails on its checksum, which is the
        // fault expected below. Choosing between the two makes sure the byte really changes.
        nib[data + 3] = static_cast<char>(nib[data + 3] == '\x96' ? '\x97' : '\x96');
        write_file(at("bad.nib"), nib);

        const outcome told = run({"bad.nib"});
        EXPECT_EQ(told.status, 4);
        EXPECT_EQ(told.out, printed("bad.nib: .nib nibble image, " + TOOLS +
                                    "; 1 sector cannot be read, so skewdisk refuses it\n"));
        // Refused whatever the sector held: skewdisk cannot read the disk whole.
        const outcome checked = run({"--check", "bad.nib"});
        EXPECT_EQ(checked.status, 4);
        const std::string severity = c.harmless ? "harmless" : "damage";
        const std::string lost = "bad.nib: " + severity + ": track " + std::to_string(c.track) + ", sector " +
                                 std::to_string(sector) + ": " + sector_fault_text(sector_data_checksum) + "\n";
        // With --check the output starts with the same line as without it, and the lost sector
        // comes right after. The rest is searched, not compared, so its exact findings stay open.
        EXPECT_EQ(checked.out.substr(0, told.out.size() + printed(lost).size()), told.out + printed(lost));
        const std::string lsn_line = "bad.nib: " + severity + ": LSN ";
        EXPECT_NE(checked.out.find(printed(lsn_line)), std::string::npos) << checked.out;
        // The damaged verdict stops before its count of findings, which this test does not fix;
        // the harmless one is given in full.
        const std::string verdict = c.harmless
                                        ? "bad.nib: volume sound but for harmless damage, 5 directories and 5 files\n"
                                        : "bad.nib: volume damaged, ";
        EXPECT_NE(checked.out.find(printed(verdict)), std::string::npos) << checked.out;
    }
}

TEST_F(IdentifyForms, CheckReportsEachVolumeAndTheGravestStatusWins)
{
    // The gravest status is not the highest number. Of these cases, 1 (cannot be read) wins over 4
    // (damaged), 4 over 2 (not recognised), and 2 over 3 (larger than its image): noise.dsk with
    // larger.dsk gives 2.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--check", "tools.rbf", "larger.dsk"}, 3},  {{"tools.dsk", "--check", "damaged.dsk"}, 4},
        {{"--check", "damaged.dsk", "noise.dsk"}, 4}, {{"--check", "--", "noise.dsk", "larger.dsk"}, 2},
        {{"--check", "short.dsk", "damaged.dsk"}, 1}, {{"damaged.dsk"}, 0}, // not checked, only identified
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(run(c.args).status, c.status);
    }
    const outcome sound = run({"--check", "tools.dsk"});
    EXPECT_EQ(sound.out, printed("tools.dsk: Apple ][ \"The Mill\" order, " + TOOLS + "; convert it with: skewdisk " +
                                 quoted_name("tools.dsk") +
                                 " OUT.rbf -o\n"
                                 "tools.dsk: volume sound, 5 directories and 5 files\n"));
    const outcome damaged = run({"--check", "damaged.dsk"});
    EXPECT_EQ(damaged.out, printed("damaged.dsk: Apple ][ \"The Mill\" order, OS-9 volume \"TREE\", 560 sectors; "
                                   "convert it with: skewdisk " +
                                   quoted_name("damaged.dsk") +
                                   " OUT.rbf -o\n"
                                   "damaged.dsk: damage: sector 18 used by /CMDS/ed but free in the allocation map\n"
                                   "damaged.dsk: volume damaged, 1 finding of damage\n"));
}

TEST_F(IdentifyForms, TheBundledOS9ExampleIsRecognisedAndSound)
{
    const outcome result = run({"--check", EXAMPLE_VOLUME});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, printed(std::string(EXAMPLE_VOLUME) +
                                  ": Apple ][ \"The Mill\" order, OS-9 volume \"EXAMPLE\", 560 sectors; convert it "
                                  "with: skewdisk " +
                                  quoted_name(EXAMPLE_VOLUME) + " OUT.rbf -o\n" + EXAMPLE_VOLUME +
                                  ": volume sound, 2 directories and 2 files\n"));
}

TEST_F(IdentifyForms, AReportThatCannotBeWrittenFails)
{
    if (!native()) {
        GTEST_SKIP() << through_runner() << ", and /bin/sh runs the program itself here, its report sent to /dev/full";
    }
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "this system has no /dev/full, whose every write fails";
    }
    const outcome result =
        run_program({"", "/bin/sh"}, {"-c", "\"$0\" --check tools.rbf > /dev/full", identify_program().exe});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "skewdisk-identify: cannot write the report: No space left on device\n");
}

TEST_F(Identify, OneLinePerImageAndTheGravestStatus)
{
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        // Only the start is given because the reason after "cannot be read: " for a missing file
        // comes from the system.
        std::string err_start; // what standard error begins with
    } cases[] = {
        {{"rbf.dsk", "apple.dsk"}, 0, RBF_LINE + APPLE_LINE, ""},
        {{"apple.dsk", "noise.dsk", "rbf.dsk"}, 2, APPLE_LINE + NOISE_LINE + RBF_LINE, ""},
        {{"rbf.dsk", "short.dsk"}, 1, RBF_LINE, "short.dsk: cannot be read: not a 143,360-byte image\n"},
        {{"missing.dsk", "noise.dsk"}, 1, NOISE_LINE, "missing.dsk: cannot be read: "},
        {{"--", "rbf.dsk"}, 0, RBF_LINE, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const outcome result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, printed(c.out));
        EXPECT_EQ(result.err.substr(0, printed(c.err_start).size()), printed(c.err_start));
        // An empty err_start matches the start of any text, so the comparison above would pass
        // whatever was printed. This line demands silence where none was expected to be said.
        EXPECT_EQ(result.err.empty(), c.err_start.empty()) << result.err;
    }
}

TEST_F(Identify, TheBundledExampleIsNoOS9Disk)
{
    // A disk of another kind is an answer, not an error: it is told on standard output with status
    // 2.
    const outcome result = run({EXAMPLE_IMAGE});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, printed(std::string(EXAMPLE_IMAGE) + ": not recognised as an OS-9 disk\n"));
}

// Damaged volumes and awkward names: the one line each must print, and the
// exit status.
TEST_F(Identify, DamageAndNamesAreToldAsTheyAre)
{
    // Builds a new tree for each case, so that one case's damage is not carried into the next, and
    // returns it in RBF order.
    const auto rbf_with = [](const std::function<void(track_data *)> &change) {
        auto image = new_image();
        build_test_tree(image->data);
        change(image->data);
        return file_bytes(*image);
    };
    const struct {
        // The last name holds an ESC and a newline. Each is shown as a question mark, and in the
        // command that mark stands outside the quotes, where sh takes it as a pattern for any one
        // character, so the command still finds the file.
        const char *name;
        // 561 is the smallest total that exceeds the 560 sectors of the image. Directory entries
        // take 32 bytes: clearing 64 bytes of sector 3 removes the ".." and "." entries, while
        // clearing 32 from offset 96 removes the fourth entry and strands the sectors it led to.
        std::string file;
        std::vector<std::string> options;
        int status;
        // In zero.dsk, the start of the first segment of /README, at offset 16 of its descriptor,
        // becomes 0. The segment is two sectors long, so it now covers 0 and 1, both already in
        // use, and leaves 12 and 13 lost. The warning is not counted: two findings of damage.
        std::string out;
    } cases[] = {
        {"total.dsk",
         rbf_with([](track_data *d) { put_big_endian(lsn(d, 0), 720, 3); }),
         {},
         3,
         "total.dsk: RBF order, OS-9 volume \"TREE\", 720 sectors (DD.TOT), but the image holds 560 sectors; skewdisk "
         "cannot convert it whole\n"},
        {"561.dsk",
         rbf_with([](track_data *d) { put_big_endian(lsn(d, 0), 561, 3); }),
         {},
         3,
         "561.dsk: RBF order, OS-9 volume \"TREE\", 561 sectors (DD.TOT), but the image holds 560 sectors; skewdisk "
         "cannot convert it whole\n"},
        {"root.dsk",
         rbf_with([](track_data *d) { std::memset(lsn(d, TREE_ROOT), 0, 256); }),
         {"--check"},
         4,
         "root.dsk: RBF order, damaged OS-9 volume \"TREE\", 560 sectors: the root directory's descriptor, sector 2, "
         "is all zeros\n"},
        {"entries.dsk",
         rbf_with([](track_data *d) { std::memset(lsn(d, 3), 0, 64); }),
         {},
         4,
         "entries.dsk: RBF order, damaged OS-9 volume \"TREE\", 560 sectors: the root directory, at sector 3, does "
         "not begin with \"..\" and \".\"\n"},
        {"zero.dsk",
         rbf_with([](track_data *d) { put_big_endian(lsn(d, TREE_README) + 16, 0, 3); }),
         {"--check"},
         4,
         "zero.dsk: RBF order, OS-9 volume \"TREE\", 560 sectors; convert it with: skewdisk " +
             quoted_name("zero.dsk") +
             " OUT.dsk -a\n"
             "zero.dsk: damage: sector 0 used by both the identification sector and /README\n"
             "zero.dsk: damage: sector 1 used by both the allocation map and /README\n"
             "zero.dsk: warning: sectors 12 to 13 marked in use but used by no file (lost clusters)\n"
             "zero.dsk: volume damaged, 2 findings of damage\n"},
        {"one.dsk",
         rbf_with([](track_data *d) { std::memset(lsn(d, 3) + 3 * 32, 0, 32); }),
         {"--check"},
         0,
         "one.dsk: RBF order, OS-9 volume \"TREE\", 560 sectors; convert it with: skewdisk " + quoted_name("one.dsk") +
             " OUT.dsk -a\n"
             "one.dsk: warning: sectors 14 to 19 marked in use but used by no file (lost clusters)\n"
             "one.dsk: volume sound but for its lost clusters, 1 directory and 1 file\n"},
        {"\x1b[2Jx\n.dsk",
         rbf_with([](track_data *) {}),
         {},
         0,
         "?[2Jx?.dsk: RBF order, OS-9 volume \"TREE\", 560 sectors; convert it with: skewdisk ''?'[2Jx'?'.dsk' "
         "OUT.dsk -a\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Windows has no file names with control characters in them.
        if (windows_build() && std::string(c.name).find('\n') != std::string::npos) {
            continue;
        }
        write_file(at(c.name), c.file);
        std::vector<std::string> args = c.options;
        // The names follow "--", after any options, so that no name can be read as an option.
        args.insert(args.end(), {"--", c.name});
        const outcome result = run(args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, printed(c.out));
        EXPECT_EQ(result.err, "");
    }
}

// A WOZ of dos whose META chunk gives it title.
bytes woz_titled(const bytes &dos, const std::string &title)
{
    const bytes woz = in_form(dos, form_woz);
    std::vector<unsigned char> file(woz.begin(), woz.end());
    const std::string meta = "title\t" + title + "\n";
    // The chunk goes at the end of the file: four bytes of name, four of length, then the text.
    // For the title "abc" the text is 10 bytes with its key, tab and newline, so the length field
    // holds 10 and the file grows by 18.
    const std::size_t chunk = file.size();
    file.resize(chunk + 8);
    std::memcpy(&file[chunk], "META", 4);
    put_field(file, chunk + 4, 4, meta.size());
    file.insert(file.end(), meta.begin(), meta.end());
    // The checksum comes last because it covers the chunk just added, its length included.
    put_crc(file);
    return {file.begin(), file.end()};
}

// ESC, CSI and OSC as ASCII, UTF-8 and Latin-1 write them, and a letter
// of UTF-8 whose second byte would be a control of Latin-1, which is kept.
TEST_F(Identify, EveryControlIsShownAsAQuestionMarkOnBothStreams)
{
    auto volume = new_image();
    build_test_volume(volume->data, "\x1b[2JX\x7f");
    write_file(at("escape.dsk"), file_bytes(*volume));
    // The literal is split before "2J" because a hex escape takes every hex digit that follows,
    // and would swallow the 2. The two bytes c2 9b are one control and give one question mark, the
    // lone 9d gives another, and c4 80 stays as it is.
    write_file(at("titled.woz"), woz_titled(read_file(at("apple.dsk")), "\x1b]0;x\x07\xc2\x9b"
                                                                        "2J\x9d\xc4\x80"));
    const std::string usage = "Usage: skewdisk-identify [--check] [--map] [--] IMAGE...\n";
    const struct {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err; // its first line
    } cases[] = {
        {"a volume name",
         {"escape.dsk"},
         0,
         "escape.dsk: RBF order, OS-9 volume \"?[2JX?\", 560 sectors; convert it with: skewdisk " +
             quoted_name("escape.dsk") +
             " OUT.dsk "
             "-a\n",
         ""},
        {"a WOZ title",
         {"titled.woz"},
         0,
         "titled.woz: WOZ 2 file \"?]0;x??2J?\xc4\x80\", OS-9 volume \"SKEWTEST\", 560 sectors; convert it with: "
         "skewdisk " +
             quoted_name("titled.woz") + " OUT.rbf -o\n",
         ""},
        {"an unknown option",
         {"--\x1b[2J\xc2\x85\xc4\x80", "rbf.dsk"},
         1,
         "",
         "skewdisk-identify: unknown option --?[2J?\xc4\x80\n"},
        {"a file that cannot be read",
         {"gone\xc2\x9b\xc4\x9b.dsk", "rbf.dsk"},
         1,
         RBF_LINE,
         "gone?\xc4\x9b.dsk: cannot be read: No such file or directory\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const outcome result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, printed(c.out));
        // With nothing on standard error, find returns npos, adding 1 wraps it to 0, and an empty
        // string is compared. Otherwise the first line is taken with its newline, and what follows
        // it, such as a usage text, is left alone.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), printed(c.err));
    }
}

// A final newline adds no empty line, and a last line without one still counts: "a\nb\n" and
// "a\nb" both give a and b. Empty lines in between are kept.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // Where no newline is left, end is npos and the length is far too large, which substr cuts
        // to the end of the text.
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Sixteen runs at once, as xargs -P 16 makes them, on one pipe and one
// file: each prints many long lines on both streams, which would be cut
// into each other if a line went out in more than one write, as where a
// buffer fills or a byte at a time.
TEST_F(Identify, TheLinesOfRunsSideBySideStayWhole)
{
    constexpr int RUNS = 16;
    constexpr int EACH = 30; // of the images and of the missing files, a run
    const std::string image = std::string(150, 'i') + ".dsk";
    const std::string missing = std::string(150, 'm') + ".dsk";
    fs::copy_file(at("rbf.dsk"), at(image));
    // One run by itself supplies the exact line for each stream. The assertions make sure there is
    // just one of each, since its first element is used below.
    const outcome alone = run({image, missing});
    ASSERT_EQ(lines_of(alone.out).size(), 1U) << alone.out;
    ASSERT_EQ(lines_of(alone.err).size(), 1U) << alone.err;

    // Each run's images, then its missing files: all of a run's lines on
    // standard output before any on standard error, which flushes it.
    std::string list;
    for (int run = 0; run < RUNS; ++run) {
        for (const std::string *name : {&image, &missing}) {
            for (int i = 0; i < EACH; ++i) {
                list += *name + "\n";
            }
        }
    }
    write_file(at("list"), list);
    // The list has 16 times 60 names, and -n 60 deals them out so that each run gets exactly its
    // 30 images and 30 missing files. Changing EACH or the order of the list without the other
    // would break that.
    std::vector<std::string> args = {"-P", std::to_string(RUNS), "-n", std::to_string(2 * EACH), "-a", "list"};
    // A runner has to come before the program as the command xargs starts. An empty one must be
    // left out, or xargs would try to run an empty name.
    if (!identify_program().runner.empty()) {
        args.push_back(identify_program().runner);
    }
    args.push_back(identify_program().exe);
    const outcome together = run_program({"", "xargs"}, args, {.environment = skewdisk_on_path()});
    EXPECT_EQ(together.status, 123); // some run ended with a status from 1 to 125: each, with 1
    const struct {
        const char *stream;
        const std::string &text;
        const std::string &line;
    } streams[] = {{"standard output", together.out, alone.out}, {"standard error", together.err, alone.err}};
    for (const auto &s : streams) {
        SCOPED_TRACE(s.stream);
        const std::vector<std::string> lines = lines_of(s.text);
        // 16 runs of 30 lines make 480 on each stream. The count catches lines lost or joined, and
        // the comparison with the lone run's line catches those cut into each other.
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(RUNS * EACH));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), lines_of(s.line)[0]),
                  static_cast<std::ptrdiff_t>(lines.size()));
    }
}

TEST_F(Identify, CommandLine)
{
    const outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the start, so this checks how the help
    // begins without fixing the rest.
    EXPECT_EQ(help.out.rfind(printed("Usage: skewdisk-identify [--check] [--map] [--json] [-r] [--] IMAGE...\n"), 0),
              0U)
        << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(run({"-h"}).out, help.out);

    const outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, printed("skewdisk-identify " SKEWDISK_VERSION "\n"));

    // The first element names its type because the bare lists beside it give the compiler nothing
    // to deduce one from. The cases are no arguments at all, an unknown option, and "--" with no
    // image after it.
    for (const std::vector<std::string> &wrong : {std::vector<std::string>{}, {"-x", "rbf.dsk"}, {"--"}}) {
        SCOPED_TRACE(testing::PrintToString(wrong));
        const outcome result = run(wrong);
        EXPECT_EQ(result.status, 1);
        // Usage asked for goes to standard output with status 0; usage shown for a mistake goes to
        // standard error, so that a pipe reading the report gets nothing.
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(printed("Usage: skewdisk-identify [--check] [--map] [--json] [-r] [--] IMAGE...\n")),
                  std::string::npos)
            << result.err;
    }
}

} // namespace
