// End-to-end tests of skewdisk: exact output, exit status and files.
#include "image_conversion/image_conversion.h"
#include "messages.h"
#include "test_image.h"
#include "tool_harness.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

// The tests rely on this file being exactly one image long: dropping its first byte must give
// NO_READ, and a round trip, which writes only one image, must equal the whole of it.
bytes example_image()
{
    return read_file(EXAMPLE_IMAGE);
}

class Cli : public ScratchDirectory {
  protected:
    // The tests pass bare names such as "in.dsk" and then look for the files through at(), so the
    // program has to run with the scratch directory as its working directory.
    outcome run(const std::vector<std::string> &args, const run_options &options = {}) const
    {
        return run_program(skewdisk_program(), args, options);
    }
};

// Refusals are expected on standard output with exit status 1. The whole output is compared, so a
// message with anything added to it fails too.
void expect_failure(const outcome &result, const std::string &text)
{
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, printed(text));
    EXPECT_EQ(result.err, "");
}

// A successful conversion is silent, so any notice added to the plain call breaks the tests that
// use this. It does not suit a run whose destination is standard output, where the image itself is
// the output.
void expect_success(const outcome &result)
{
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

// The banner is expected only when there are no arguments at all. Three empty strings pass the
// count and fail at the option instead, which is why that case expects WRONG_OPTION before the
// usage text.
TEST_F(Cli, AnyArgumentCountButThreeGivesTheUsageText)
{
    write_file(at("in.dsk"), example_image());
    write_file(at("out.rbf"), "old");
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{}, BANNER + USAGE},
        {{"in.dsk"}, USAGE},
        {{"in.dsk", "out.rbf"}, USAGE},
        {{"in.dsk", "out.rbf", "-o", "-o"}, USAGE},
        {{"in.dsk", "out.rbf", "-o", "x", "y"}, USAGE},
        {{"-o"}, USAGE},
        {{"", "", ""}, WRONG_OPTION + USAGE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        expect_failure(run(c.args), c.text);
    }
    // One look after the loop is enough: "old" is written once before it, so a write by any of the
    // cases would still show here.
    EXPECT_EQ(read_file(at("out.rbf")), "old");
}

TEST_F(Cli, OnlyTheExactOptionsAreAccepted)
{
    // The option is checked before any file is touched: the source is missing.
    for (const char *option : {"-A", "-O", "--a", "--o", "-ao", "-oa", "a", "o", "-", "", "-a ", " -o", "/a"}) {
        SCOPED_TRACE(option);
        // Were the source opened first, the answer would be NO_SOURCE. The blanks in "-a " and "
        // -o" show that the option is not trimmed, and "-A" that its case counts.
        expect_failure(run({"missing.dsk", "out.rbf", option}), WRONG_OPTION + USAGE);
    }
    // An empty listing means that neither the destination nor a temporary file was made before the
    // refusal.
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

TEST_F(Cli, InputAndOutputFailuresLeaveAnExistingDestinationAlone)
{
    // The old content is a full image of random bytes, so a truncated or partly overwritten
    // destination cannot pass for the untouched one.
    const bytes old = random_bytes(TOTAL_BYTES, 7);
    const struct {
        const char *name;
        bytes source; // empty: no source file at all
        const char *destination;
        std::string text;
    } cases[] = {
        {"missing source", "", "out.rbf", NO_SOURCE},
        {"source one byte short", example_image().substr(1), "out.rbf", NO_READ},
        {"empty source", std::string(), "out.rbf", NO_READ},
        {"destination is a directory", example_image(), "folder", NO_DESTINATION},
        {"destination in a missing directory", example_image(), "nowhere/out.rbf", NO_DESTINATION},
        {"empty destination name", example_image(), "", NO_DESTINATION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh directory, so nothing left by the one before can hide in
        // the listing taken below.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        fs::create_directory(at("folder"));
        write_file(at("out.rbf"), old);
        // An empty source stands for no file, except in the case found by its name. Renaming
        // "empty source" here or in the table alone would leave its file unwritten, and the
        // program would answer NO_SOURCE, not NO_READ.
        if (!c.source.empty() || std::string(c.name) == "empty source") {
            write_file(at("in.dsk"), c.source);
        }
        const auto before = listing();
        expect_failure(run({"in.dsk", c.destination, "-o"}), c.text);
        EXPECT_EQ(read_file(at("out.rbf")), old);
        EXPECT_EQ(listing(), before);
        // The listing names top-level entries only, so a file dropped inside the folder has to be
        // looked for separately.
        EXPECT_TRUE(fs::is_empty(at("folder")));
    }
}

TEST_F(Cli, SourceThatIsADirectoryCannotBeRead)
{
    if (!native()) {
        GTEST_SKIP() << through_runner() << ", and opening a directory as a file is POSIX behaviour";
    }
    fs::create_directory(at("in.dsk"));
    // On POSIX systems a directory can be opened for reading and it is the read that fails, hence
    // NO_READ and not NO_SOURCE.
    expect_failure(run({"in.dsk", "out.rbf", "-a"}), NO_READ);
    EXPECT_FALSE(fs::exists(at("out.rbf")));
}

TEST_F(Cli, ConvertsBothWaysAndBack)
{
    const bytes apple = example_image();
    write_file(at("in.dsk"), apple);
    expect_success(run({"in.dsk", "out.rbf", "-o"}));
    EXPECT_EQ(read_file(at("out.rbf")), converted(apple, true));
    expect_success(run({"out.rbf", "back.dsk", "-a"}));
    EXPECT_EQ(read_file(at("back.dsk")), apple);
    // An existing destination is replaced whole, whatever it held.
    write_file(at("back.dsk"), random_bytes(TOTAL_BYTES + 999, 3));
    // The old file is 999 bytes longer than an image, so writing over it without cutting it off
    // would leave a tail and fail the comparison below.
    expect_success(run({"out.rbf", "back.dsk", "-a"}));
    EXPECT_EQ(read_file(at("back.dsk")), apple);
    EXPECT_EQ(listing(), (std::vector<std::string>{"back.dsk", "in.dsk", "out.rbf"}));
}

// With one name for both files, the source must be read before anything replaces it. Random bytes
// are accepted in both directions without --force, whereas agreement_test.cpp expects a refusal
// for a volume already in the order asked for.
TEST_F(Cli, ConvertsInPlace)
{
    const bytes original = random_bytes(TOTAL_BYTES, 11);
    write_file(at("disk.dsk"), original);
    expect_success(run({"disk.dsk", "disk.dsk", "-a"}));
    EXPECT_EQ(read_file(at("disk.dsk")), converted(original, false));
    expect_success(run({"disk.dsk", "disk.dsk", "-o"}));
    EXPECT_EQ(read_file(at("disk.dsk")), original);
    EXPECT_EQ(listing(), std::vector<std::string>{"disk.dsk"});
}

TEST_F(Cli, InPlaceALongerImageKeepsWhatFollowsTheImage)
{
    const bytes original = random_bytes(TOTAL_BYTES + 6 * 16 * 256, 19); // 41 tracks: 40 are converted whole
    write_file(at("disk.dsk"), original);
    expect_success(run({"disk.dsk", "disk.dsk", "-o"}));
    const bytes result = read_file(at("disk.dsk"));
    // The file has 35 + 6 = 41 tracks. The first 35, 143360 bytes, are converted, and the other
    // 24576 bytes must stay as they were; dropping them would destroy data, since the source is
    // also the destination.
    EXPECT_EQ(result.substr(0, TOTAL_BYTES), converted(original.substr(0, TOTAL_BYTES), true));
    EXPECT_EQ(result.substr(TOTAL_BYTES), original.substr(TOTAL_BYTES));
    expect_success(run({"disk.dsk", "disk.dsk", "-a"}));
    EXPECT_EQ(read_file(at("disk.dsk")), original);
    EXPECT_EQ(listing(), std::vector<std::string>{"disk.dsk"});
}

TEST_F(Cli, UsesOnlyTheFirstImageOfALongerSource)
{
    const bytes source = random_bytes(200000, 5);
    write_file(at("big.dsk"), source);
    expect_success(run({"big.dsk", "out.rbf", "-o"}));
    // With a separate destination the rest is not copied: of 200000 bytes the first 143360 are
    // converted, and comparing whole files shows that the other 56640 were left out.
    EXPECT_EQ(read_file(at("out.rbf")), converted(source.substr(0, TOTAL_BYTES), true));
}

TEST_F(Cli, WriteThatFailsPartWayLosesNothing)
{
    if (!native()) {
        GTEST_SKIP() << through_runner()
                     << ", and this write is stopped part-way by a file size limit set on the native program";
    }
    const bytes original = random_bytes(TOTAL_BYTES, 13);
    const bytes old = random_bytes(TOTAL_BYTES, 17);
    write_file(at("in.dsk"), original);
    write_file(at("out.rbf"), old);
    run_options limited;
    // An image is 143360 bytes, so the limit is reached at about 46 percent of it.
    limited.file_size_limit = 65536; // the write stops less than half-way

    expect_failure(run({"in.dsk", "out.rbf", "-o"}, limited), NO_WRITE);
    EXPECT_EQ(read_file(at("out.rbf")), old);
    // In place is the hardest case, because the file being replaced is the only copy of the data.
    // The image must be written completely elsewhere before the original gives way.
    expect_failure(run({"in.dsk", "in.dsk", "-o"}, limited), NO_WRITE);
    EXPECT_EQ(read_file(at("in.dsk")), original);
    expect_failure(run({"in.dsk", "new.rbf", "-o"}, limited), NO_WRITE);
    // The third run named a new file. Neither it nor a temporary file from any of the three runs
    // may remain.
    EXPECT_EQ(listing(), (std::vector<std::string>{"in.dsk", "out.rbf"}));
}

// A device cannot be replaced by renaming a finished file over it, so the program has to recognise
// one and write into it.
TEST_F(Cli, SpecialFilesAreWrittenDirectly)
{
    if (!native()) {
        GTEST_SKIP() << through_runner() << ", and these are POSIX device names";
    }
    write_file(at("in.dsk"), example_image());
    expect_success(run({"in.dsk", "/dev/null", "-o"}));
    if (fs::exists("/dev/full")) { // Linux and FreeBSD have it, macOS does not
        // Opening /dev/full succeeds and writing to it fails for lack of space. With buffered
        // output that error may appear only at the flush or close, so those results count as well.
        expect_failure(run({"in.dsk", "/dev/full", "-o"}), NO_WRITE);
    }

    // Standard output carries the image here, so expect_success does not fit. The exact comparison
    // also shows that no message is mixed into the data.
    const outcome piped = run({"in.dsk", "/dev/stdout", "-o"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, converted(example_image(), true));
    EXPECT_EQ(listing(), std::vector<std::string>{"in.dsk"});
}

TEST_F(Cli, SymbolicLinkStaysALinkAndItsTargetIsReplaced)
{
    if (!native()) {
        GTEST_SKIP() << through_runner() << ", and these are POSIX symbolic links";
    }
    write_file(at("in.dsk"), example_image());
    fs::create_directory(at("real"));
    write_file(at("real/target.rbf"), "old");
    fs::permissions(at("real/target.rbf"), fs::perms(0640));
    fs::create_symlink("real/target.rbf", at("link.rbf"));
    fs::create_symlink("absent.rbf", at("real/dangling.rbf"));
    // Each link's target is relative to the directory holding that link: chain.rbf leads to
    // real/dangling.rbf, whose "absent.rbf" then means real/absent.rbf. Resolving it from the
    // working directory would create absent.rbf at the top, which the last listing would show.
    fs::create_symlink("real/dangling.rbf", at("chain.rbf"));

    expect_success(run({"in.dsk", "link.rbf", "-o"}));
    // Renaming a finished file onto the link's own name would turn the link into a plain file and
    // leave the target old, so the link has to be followed first.
    EXPECT_TRUE(fs::is_symlink(at("link.rbf")));
    EXPECT_EQ(fs::read_symlink(at("link.rbf")), "real/target.rbf");
    EXPECT_EQ(read_file(at("real/target.rbf")), converted(example_image(), true));
    EXPECT_EQ(fs::status(at("real/target.rbf")).permissions(), fs::perms(0640));

    // A dangling link, reached through another, creates the file it names.
    expect_success(run({"in.dsk", "chain.rbf", "-o"}));
    EXPECT_TRUE(fs::is_symlink(at("chain.rbf")));
    EXPECT_TRUE(fs::is_symlink(at("real/dangling.rbf")));
    EXPECT_EQ(read_file(at("real/absent.rbf")), converted(example_image(), true));
    EXPECT_EQ(listing(), (std::vector<std::string>{"chain.rbf", "in.dsk", "link.rbf", "real"}));
}

TEST_F(Cli, DestinationKeepsItsModeOrGetsTheUsualOne)
{
    if (!native()) {
        GTEST_SKIP() << through_runner() << ", and these are POSIX permission bits";
    }
    write_file(at("in.dsk"), example_image());
    for (const auto mode : {0600, 0640, 0755}) {
        // The trace prints the mode in decimal: 0640 appears as 416.
        SCOPED_TRACE(mode);
        write_file(at("old.rbf"), "old");
        fs::permissions(at("old.rbf"), fs::perms(mode));
        expect_success(run({"in.dsk", "old.rbf", "-o"}));
        EXPECT_EQ(fs::status(at("old.rbf")).permissions(), fs::perms(mode));
        fs::remove(at("old.rbf"));
    }
    // A new file gets 0666 less the bits of the mask: 022 gives 0644, 077 gives 0600 and 002 gives
    // 0664. The file is removed after each round, as an existing one would keep its mode instead.
    const struct {
        mode_t mask;
        int mode;
    } masks[] = {{022, 0644}, {077, 0600}, {002, 0664}};
    for (const auto &m : masks) {
        SCOPED_TRACE(m.mask);
        run_options options;
        options.mask = m.mask;
        expect_success(run({"in.dsk", "new.rbf", "-o"}, options));
        EXPECT_EQ(fs::status(at("new.rbf")).permissions(), fs::perms(m.mode));
        fs::remove(at("new.rbf"));
    }
}

// Replacing a file by renaming needs permission on the directory, not on the file, so a 0444
// destination could be replaced without any error from the system. The program must therefore ask
// about the file itself. Root may write it, and the mode must still be 0444 afterwards.
TEST_F(Cli, ReadOnlyDestinationIsRefusedUnlessRootMayWriteIt)
{
    if (!native()) {
        GTEST_SKIP() << through_runner() << ", and these are POSIX permission bits";
    }
    write_file(at("in.dsk"), example_image());
    write_file(at("out.rbf"), "old");
    fs::permissions(at("out.rbf"), fs::perms(0444));
    const outcome result = run({"in.dsk", "out.rbf", "-o"});
    if (geteuid() == 0) {
        expect_success(result);
        EXPECT_EQ(read_file(at("out.rbf")), converted(example_image(), true));
        EXPECT_EQ(fs::status(at("out.rbf")).permissions(), fs::perms(0444));
    } else {
        expect_failure(result, NO_DESTINATION);
        EXPECT_EQ(read_file(at("out.rbf")), "old");
    }
}

TEST_F(Cli, UnwritableDirectoryLeavesTheDestinationAlone)
{
    if (!native()) {
        GTEST_SKIP() << through_runner() << ", and these are POSIX permission bits";
    }
    if (geteuid() == 0) {
        GTEST_SKIP() << "this test runs as root, whom a directory's permissions do not bind";
    }
    write_file(at("in.dsk"), example_image());
    write_file(at("out.rbf"), "old");
    fs::permissions(dir_, fs::perms(0555));
    // The file itself is writable here, but no new file can be created beside it. The program must
    // report that and not fall back to overwriting the destination directly.
    expect_failure(run({"in.dsk", "out.rbf", "-o"}), NO_DESTINATION);
    // Write permission is given back so that the directory's files can be removed again. Nothing
    // between the two changes of mode may return early, so an ASSERT does not belong there.
    fs::permissions(dir_, fs::perms(0755));
    EXPECT_EQ(read_file(at("out.rbf")), "old");
}

// What only a Windows build does: the C runtime's wildcard expansion, device
// names, file names in any language, and the read-only attribute.
class Windows : public Cli {
  protected:
    // The skip returns before Cli::SetUp, so no scratch directory is prepared, and googletest then
    // leaves out the test's body. It still calls TearDown.
    void SetUp() override
    {
        if (!windows_build()) {
            GTEST_SKIP() << "the skewdisk under test, " << skewdisk_program().exe
                         << ", is no Windows build: tests/platform/run_under_wine.sh runs these against one";
        }
        Cli::SetUp();
    }
};

// "a?.dsk" becomes a1.dsk and a2.dsk, which makes four arguments and gives the usage text.
// "b*.dsk" matches one file, so the count stays three and the conversion runs.
TEST_F(Windows, WildcardsAreExpandedBeforeTheArgumentsAreCounted)
{
    const bytes b1 = random_bytes(TOTAL_BYTES, 31);
    write_file(at("a1.dsk"), random_bytes(TOTAL_BYTES, 32));
    write_file(at("a2.dsk"), random_bytes(TOTAL_BYTES, 33));
    write_file(at("b1.dsk"), b1);
    expect_failure(run({"a?.dsk", "out.rbf", "-o"}), USAGE);
    expect_failure(run({"z*.dsk", "out.rbf", "-o"}), NO_SOURCE); // stays as typed
    EXPECT_FALSE(fs::exists(at("out.rbf")));
    expect_success(run({"b*.dsk", "out.rbf", "-o"}));
    EXPECT_EQ(read_file(at("out.rbf")), converted(b1, true));
}

TEST_F(Windows, NamesWithBlanksAndInAnyLanguage)
{
    fs::create_directory(at("donn\u00e9es"));
    const struct {
        const char *source;
        const char *destination;
    } cases[] = {
        {"my disk.dsk", "my disk.rbf"},
        {"disque \u00e9t\u00e9.dsk", "\u30c7\u30a3\u30b9\u30af.rbf"},
        {"donn\u00e9es/\u03b1.dsk", "donn\u00e9es\\\u03b2.rbf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const bytes original = random_bytes(TOTAL_BYTES, 41);
        write_file(at(c.source), original);
        expect_success(run({c.source, c.destination, "-a"}));
        EXPECT_EQ(read_file(at(c.source)), original);
        std::string destination = c.destination;
        // The third destination uses a backslash to show that the program takes it as a separator.
        // The test reads the file from the Linux side, where only a slash separates folders.
        std::replace(destination.begin(), destination.end(), '\\', '/');
        EXPECT_EQ(read_file(at(destination)), converted(original, false));
        expect_success(run({c.source, c.source, "-a"}));
        expect_success(run({c.source, c.source, "-o"}));
        EXPECT_EQ(read_file(at(c.source)), original);
    }
}

TEST_F(Windows, DevicesAreWrittenDirectly)
{
    write_file(at("in.dsk"), example_image());
    for (const char *device : {"NUL", "nul"}) {
        SCOPED_TRACE(device);
        expect_success(run({"in.dsk", device, "-o"}));
    }
    // The device name must not turn into an ordinary file called NUL or nul in the directory.
    EXPECT_EQ(listing(), std::vector<std::string>{"in.dsk"});
}

TEST_F(Windows, ADestinationHeldOpenIsReplacedOnceFreeOrLeftAlone)
{
    const char *hold = std::getenv("SKEWDISK_TEST_HOLD_EXE");
    if (hold == nullptr) {
        GTEST_SKIP() << "SKEWDISK_TEST_HOLD_EXE is not set, so no helper holds the destination open (ctest --preset "
                        "windows sets it)";
    }
    const bytes source = random_bytes(TOTAL_BYTES, 71);
    write_file(at("in.dsk"), source);
    const struct {
        const char *milliseconds;
        bool replaced; // the retries outlast a short hold, not a long one
    } cases[] = {{"800", true}, {"5000", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.milliseconds);
        write_file(at("old.rbf"), "old");
        // The mark left by the case before must go first, or the wait below would end at once and
        // the conversion could start before the file is held.
        fs::remove(base_ / "held");
        // The helper's mark lies one level above the scratch directory, so it does not appear in
        // the listing checked at the end of each case.
        const running holder = start_program({skewdisk_program().runner, hold}, {"old.rbf", c.milliseconds, "../held"});
        ASSERT_TRUE(wait_for_file(base_ / "held"));
        const outcome result = run({"in.dsk", "old.rbf", "-o"});
        // The helper has to finish before old.rbf is read, as its hold could otherwise still be in
        // force in the long case.
        EXPECT_EQ(finish_program(holder).status, 0);
        if (c.replaced) {
            expect_success(result);
            EXPECT_EQ(read_file(at("old.rbf")), converted(source, true));
        } else {
            expect_failure(result, NO_WRITE);
            EXPECT_EQ(read_file(at("old.rbf")), "old");
        }
        EXPECT_EQ(listing(), (std::vector<std::string>{"in.dsk", "old.rbf"}));
    }
}

// The links are made on the Linux side, where Wine keeps its files: Wine
// shows them to the program as Windows shows a symbolic link's target.
TEST_F(Windows, SymbolicLinkStaysALinkAndItsTargetIsReplaced)
{
    const bytes source = random_bytes(TOTAL_BYTES, 72);
    write_file(at("in.dsk"), source);
    fs::create_directory(at("real"));
    write_file(at("real/target.rbf"), "old");
    fs::create_symlink("real/target.rbf", at("link.rbf"));
    expect_success(run({"in.dsk", "link.rbf", "-o"}));
    EXPECT_TRUE(fs::is_symlink(at("link.rbf")));
    EXPECT_EQ(read_file(at("real/target.rbf")), converted(source, true));
    EXPECT_EQ(listing(), (std::vector<std::string>{"in.dsk", "link.rbf", "real"}));
}

// Deeper than MAX_PATH with the temporary file's name added: the long form
// of the path is limited by its own length only.
TEST_F(Windows, ADestinationInADeepFolderWorks)
{
    const bytes source = random_bytes(TOTAL_BYTES, 73);
    write_file(at("in.dsk"), source);
    const std::string level(60, 'd');
    // Four levels of 60 letters and three slashes make 243 characters. With "/out.rbf" that is
    // 251, and the scratch directory's own path in front takes it past the 260 of MAX_PATH, while
    // each single name stays well below the usual limit of 255.
    const std::string folder = level + "/" + level + "/" + level + "/" + level;
    fs::create_directories(at(folder));
    expect_success(run({"in.dsk", folder + "/out.rbf", "-o"}));
    EXPECT_EQ(read_file(at(folder + "/out.rbf")), converted(source, true));
    // One entry in the folder means that only out.rbf is there and no temporary file was left
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(at(folder)), fs::directory_iterator()), 1);
}

// Unlike the POSIX test of a read-only file, this one makes no exception for a privileged user.
TEST_F(Windows, ReadOnlyDestinationIsLeftAlone)
{
    write_file(at("in.dsk"), example_image());
    write_file(at("out.rbf"), "old");
    fs::permissions(at("out.rbf"), fs::perms(0444)); // seen as the read-only attribute
    expect_failure(run({"in.dsk", "out.rbf", "-o"}), NO_DESTINATION);
    EXPECT_EQ(read_file(at("out.rbf")), "old");
    EXPECT_EQ(listing(), (std::vector<std::string>{"in.dsk", "out.rbf"}));
}

} // namespace
