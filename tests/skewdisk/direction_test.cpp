// End-to-end tests of the direction: -o and -a on a bare image that already
// holds a sound volume in the order they write are refused, and every
// other image converts as asked; and skewdisk-identify's command undoes a
// conversion made once too often.
#include "messages.h"
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "test_image.h"
#include "test_tree.h"
#include "tool_harness.h"

#include <functional>
#include <optional>

namespace {

std::string refused(bool in_rbf_order, const std::string &volume)
{
    return in_rbf_order ? "\nERROR! Source File is already in RBF order, with the OS-9 volume \"" + volume +
                              "\": -a converts it to Apple ][ \"The Mill\" order; --force converts it with -o all the "
                              "same.\n"
                        : "\nERROR! Source File is already in Apple ][ \"The Mill\" order, with the OS-9 volume \"" +
                              volume + "\": -o converts it to RBF order; --force converts it with -a all the same.\n";
}

std::string tree_with(const std::function<void(track_data *)> &change)
{
    auto image = new_image();
    build_test_tree(image->data);
    change(image->data);
    return file_bytes(*image);
}

class Direction : public ScratchDirectory {
  protected:
    outcome run(const std::vector<std::string> &args) const
    {
        return run_program(skewdisk_program(), args, {.environment = skewdisk_on_path()});
    }
};

TEST_F(Direction, AnImageInTheOrderAskedForAlreadyIsRefusedAndAnyOtherConverts)
{
    const bytes rbf = read_fixture("toolshed-tools.rbf");
    const bytes apple = in_apple_order(rbf);
    const bytes noise = random_bytes(TOTAL_BYTES, 81);
    // Damaged where the quick test looks: a root descriptor of zeros, and
    // a map that holds the identification sector free.
    const bytes no_root = tree_with([](track_data *d) { std::memset(lsn(d, TREE_ROOT), 0, BYTES_SECTOR); });
    const bytes no_map = tree_with([](track_data *d) { mark_in_map(d, 0, false); });
    const bytes forty = forty_track_volume("FORTY");
    const struct {
        const char *name;
        bytes source;
        std::vector<std::string> args; // the source is in.dsk
        std::string out;
        std::optional<bytes> written; // what the destination holds, or none: nothing written
    } cases[] = {
        {"-o on an RBF image", rbf, {"in.dsk", "out.dsk", "-o"}, refused(true, "TOOLS"), std::nullopt},
        {"-a on an Apple image", apple, {"in.dsk", "out.dsk", "-a"}, refused(false, "TOOLS"), std::nullopt},
        {"-o on an RBF image in place", rbf, {"in.dsk", "in.dsk", "-o"}, refused(true, "TOOLS"), std::nullopt},
        {"-a on an Apple image in place", apple, {"in.dsk", "in.dsk", "-a"}, refused(false, "TOOLS"), std::nullopt},
        {"-o on an RBF image named a dsk",
         rbf,
         {"--from", "dsk", "in.dsk", "out.dsk", "-o"},
         refused(true, "TOOLS"),
         std::nullopt},
        {"-o on an RBF image named a po",
         rbf,
         {"--from=po", "in.dsk", "out.dsk", "-o"},
         refused(true, "TOOLS"),
         std::nullopt},
        {"--verbose adds nothing to the refusal",
         rbf,
         {"-v", "in.dsk", "out.dsk", "-o"},
         refused(true, "TOOLS"),
         std::nullopt},
        {"-o on a 40-track RBF volume", forty, {"in.dsk", "out.dsk", "-o"}, refused(true, "FORTY"), std::nullopt},
        {"--force -o on an RBF image", rbf, {"--force", "in.dsk", "out.dsk", "-o"}, "", converted(rbf, true)},
        {"--force -a on an Apple image", apple, {"--force", "in.dsk", "out.dsk", "-a"}, "", converted(apple, false)},
        {"--force -o in place", rbf, {"--force", "in.dsk", "in.dsk", "-o"}, "", converted(rbf, true)},
        {"-o on an Apple image", apple, {"in.dsk", "out.dsk", "-o"}, "", rbf},
        {"-a on an RBF image", rbf, {"in.dsk", "out.dsk", "-a"}, "", apple},
        {"-a on a 40-track RBF volume", forty, {"in.dsk", "out.dsk", "-a"}, "", converted_40(forty, false)},
        {"-o on noise", noise, {"in.dsk", "out.dsk", "-o"}, "", converted(noise, true)},
        {"-a on noise", noise, {"in.dsk", "out.dsk", "-a"}, "", converted(noise, false)},
        {"-o on a volume whose root is gone", no_root, {"in.dsk", "out.dsk", "-o"}, "", converted(no_root, true)},
        {"-o on a volume whose map holds sector 0 free",
         no_map,
         {"in.dsk", "out.dsk", "-o"},
         "",
         converted(no_map, true)},
        {"-a on an Apple volume whose root is gone",
         in_apple_order(no_root),
         {"in.dsk", "out.dsk", "-a"},
         "",
         converted(in_apple_order(no_root), false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write_file(at("in.dsk"), c.source);
        const outcome result = run(c.args);
        EXPECT_EQ(result.status, c.written ? 0 : 1);
        EXPECT_EQ(result.out, printed(c.out));
        EXPECT_EQ(result.err, "");
        const bool in_place = c.args[c.args.size() - 2] == "in.dsk";
        if (c.written) {
            EXPECT_EQ(read_file(at(in_place ? "in.dsk" : "out.dsk")), *c.written);
        } else {
            EXPECT_EQ(read_file(at("in.dsk")), c.source);
        }
        EXPECT_EQ(listing(), c.written && !in_place ? (std::vector<std::string>{"in.dsk", "out.dsk"})
                                                    : std::vector<std::string>{"in.dsk"});
    }
}

// An image converted once too often is sound in neither order read
// directly: skewdisk-identify says so, and its command, run as printed,
// gives the original back.
TEST_F(Direction, TheCommandThatUndoesAConversionOnceTooOftenGivesTheOriginalBack)
{
    if (!native()) {
        GTEST_SKIP() << "runs the POSIX shell command that skewdisk-identify prints";
    }
    const bytes rbf = read_fixture("toolshed-tools.rbf");
    const bytes apple = in_apple_order(rbf);
    const std::string undo = "; undo it with: skewdisk 'twice' ";
    const struct {
        const char *name;
        bytes original;
        std::vector<std::string> twice; // makes "twice" of "original"
        std::string line;
        const char *out;
    } cases[] = {
        {"an RBF image given -o",
         rbf,
         {"--force", "original", "twice", "-o"},
         "twice: converted once too often, an RBF-order image given -o, OS-9 volume \"TOOLS\", 560 sectors" + undo +
             "OUT.rbf -a\n",
         "OUT.rbf"},
        {"an Apple image given -a",
         apple,
         {"--force", "original", "twice", "-a"},
         "twice: converted once too often, an Apple ][ \"The Mill\" order image given -a, OS-9 volume \"TOOLS\", 560 "
         "sectors" +
             undo + "OUT.dsk -o\n",
         "OUT.dsk"},
        {"an Apple image given -a into a WOZ",
         apple,
         {"--force", "--to", "woz", "original", "twice", "-a"},
         "twice: WOZ 2 file, its sectors converted once too often, an Apple ][ \"The Mill\" order image given -a, "
         "OS-9 volume \"TOOLS\", 560 sectors" +
             undo + "OUT.dsk -o\n",
         "OUT.dsk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write_file(at("original"), c.original);
        ASSERT_EQ(run(c.twice).status, 0);
        const outcome told = run_program(identify_program(), {"twice"}, {.environment = skewdisk_on_path()});
        EXPECT_EQ(told.status, 0);
        EXPECT_EQ(told.out, c.line);
        const std::size_t with = told.out.find("with: ");
        ASSERT_NE(with, std::string::npos);
        const std::string command = told.out.substr(with + 6, told.out.size() - with - 7);
        const outcome undone = run_program({"", "/bin/sh"}, {"-c", command}, {.environment = skewdisk_on_path()});
        EXPECT_EQ(undone.status, 0) << command << "\n" << undone.out << undone.err;
        EXPECT_EQ(undone.out, "");
        EXPECT_EQ(read_file(at(c.out)), c.original) << command;
    }
}

} // namespace
