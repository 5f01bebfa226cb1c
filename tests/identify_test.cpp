// End-to-end tests of skewdisk-identify: its lines, streams and exit status.
#include "image_conversion.h"
#include "test_image.h"
#include "test_volume.h"
#include "tool_harness.h"

#include <memory>

namespace {

// The fixture lays down the same four files before each test: one volume in both sector orders,
// noise of the right size, and noise of the wrong size. Tests name them without a folder, so the
// tool's lines begin with the bare file name.
class Identify : public ScratchDirectory {
  protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        auto rbf = new_image();
        auto apple = new_image();
        build_test_volume(rbf->data, "SKEWTEST");
        // Made from the same volume as the RBF file, so the two expected lines may differ only in
        // file name and order.
        convert_to_apple(rbf->data, apple->data, APPLE_INTERLEAVE_VALUES);
        write_file(at("rbf.dsk"), file_bytes(*rbf));
        write_file(at("apple.dsk"), file_bytes(*apple));
        write_file(at("noise.dsk"), random_bytes(TOTAL_BYTES, 21));
        // One byte short of an image, 143,359 bytes, so this file is refused as unreadable where
        // noise.dsk is merely not recognised.
        write_file(at("short.dsk"), random_bytes(TOTAL_BYTES - 1, 22));
    }

    outcome run(const std::vector<std::string> &args) const { return run_program(identify_program(), args); }
};

const std::string RBF_LINE = "rbf.dsk: RBF order, OS-9 volume \"SKEWTEST\", 560 sectors\n";
const std::string APPLE_LINE = "apple.dsk: Apple ][ \"The Mill\" order, OS-9 volume \"SKEWTEST\", 560 sectors\n";
const std::string NOISE_LINE = "noise.dsk: not recognised as an OS-9 disk\n";

TEST_F(Identify, OneLinePerImageAndTheGravestStatus)
{
    // The gravest status is not the highest number: an unreadable file (1) outranks an
    // unrecognised one (2), which outranks success (0). So missing.dsk with noise.dsk gives 1, and
    // the noise still gets its line.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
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
        // Only the start is compared, since the system's own reason may follow it. An empty start
        // would match any text, so the next line checks that standard error is empty exactly when
        // nothing is expected there.
        EXPECT_EQ(result.err.substr(0, printed(c.err_start).size()), printed(c.err_start));
        EXPECT_EQ(result.err.empty(), c.err_start.empty()) << result.err;
    }
}

TEST_F(Identify, TheBundledExampleIsNoOS9Disk)
{
    const outcome result = run({EXAMPLE_IMAGE});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, printed(std::string(EXAMPLE_IMAGE) + ": not recognised as an OS-9 disk\n"));
}

TEST_F(Identify, ControlCharactersInTheVolumeNameAreNotPassedOn)
{
    auto rbf = new_image();
    // The escape byte must come out as a question mark, while the printable "[2JX" after it stays.
    build_test_volume(rbf->data, "\x1b[2JX");
    write_file(at("escape.dsk"), file_bytes(*rbf));
    EXPECT_EQ(run({"escape.dsk"}).out, printed("escape.dsk: RBF order, OS-9 volume \"?[2JX\", 560 sectors\n"));
}

TEST_F(Identify, CommandLine)
{
    const outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(printed("Usage: skewdisk-identify IMAGE...\n"), 0), 0U) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(run({"-h"}).out, help.out);

    const outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, printed("skewdisk-identify " SKEWDISK_VERSION "\n"));

    // No arguments, an unknown option before a good image, and "--" with no name after it. The
    // first element spells out its type because the loop deduces the list's type from it.
    for (const std::vector<std::string> &wrong : {std::vector<std::string>{}, {"-x", "rbf.dsk"}, {"--"}}) {
        SCOPED_TRACE(testing::PrintToString(wrong));
        const outcome result = run(wrong);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        // After a mistake the usage goes to standard error, and standard output stays empty; with
        // --help it is the other way round.
        EXPECT_NE(result.err.find(printed("Usage: skewdisk-identify IMAGE...\n")), std::string::npos) << result.err;
    }
}

} // namespace
