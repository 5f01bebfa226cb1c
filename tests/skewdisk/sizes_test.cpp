// End-to-end tests of the sizes of a bare source: a form named by --from
// holds the source to its size, and says both sizes when it does not fit;
// an image of 36 to 40 whole tracks is converted whole, every track
// through the map; any other longer source is read as its first image, as
// ever.
#include "image_conversion/image_conversion.h"
#include "messages.h"
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "test_image.h"
#include "tool_harness.h"

#include <optional>

namespace {

// Every track of a 40-track image through the sector map, placed by hand
// from the interleave and the track-zero exchange: the check on the
// conversion functions that converted_40 calls.
bytes mapped_by_hand(const bytes &source, bool to_OS9)
{
    bytes result(TOTAL_BYTES_40, '\0');
    for (std::size_t track = 0; track < TRACKS_40; ++track) {
        for (std::size_t sector = 0; sector < SECTORS; ++sector) {
            auto place = static_cast<std::size_t>(APPLE_INTERLEAVE_VALUES[sector]);
            if (track == 0 && (sector == 0 || sector == SECTORS - 1)) {
                place = SECTORS - 1 - sector;
            }
            const std::size_t rbf_at = (track * SECTORS + sector) * BYTES_SECTOR;
            const std::size_t apple_at = (track * SECTORS + place) * BYTES_SECTOR;
            result.replace(to_OS9 ? rbf_at : apple_at, BYTES_SECTOR,
                           source.substr(to_OS9 ? apple_at : rbf_at, BYTES_SECTOR));
        }
    }
    return result;
}

class Sizes : public ScratchDirectory {
  protected:
    outcome run(const std::vector<std::string> &args) const { return run_program(skewdisk_program(), args); }
};

TEST_F(Sizes, AFormNamedByFromHoldsTheSourceToItsSize)
{
    const std::string tracks_take = " holds 35 to 40 tracks of 4,096 bytes (143,360 bytes for 35)\n";
    const std::string dsk_takes = ", but a dsk, a bare image in DOS order," + tracks_take;
    const std::string po_takes = ", but a po, a bare image in ProDOS order," + tracks_take;
    const struct {
        const char *form;
        std::size_t size;
        std::string lines;
    } cases[] = {
        {"po", 819200, "the source holds 819,200 bytes" + po_takes},   // an 800 KB ProDOS disk
        {"dsk", 288018, "the source holds 288,018 bytes" + dsk_takes}, // a photograph
        {"dsk", 200000, "the source holds 200,000 bytes" + dsk_takes},
        {"dsk", TOTAL_BYTES - 1, "the source holds 143,359 bytes" + dsk_takes},
        {"dsk", TOTAL_BYTES_40 + 1, "the source holds 163,841 bytes" + dsk_takes},
        {"po", TOTAL_BYTES_40 + BYTES_SECTOR, "the source holds 164,096 bytes" + po_takes},
        {"dsk", TOTAL_BYTES + BYTES_SECTOR, "the source holds 143,616 bytes" + dsk_takes}, // a track begun
        {"dsk", 0, "the source holds 0 bytes" + dsk_takes},
        {"dsk", (std::size_t{4} << 20U) + 1, "the source holds more than 4,194,304 bytes" + dsk_takes},
        {"nib", TOTAL_BYTES,
         "not a .nib file: a .nib holds 35 to 40 tracks of 6,656 bytes (232,960 bytes for 35), and this file "
         "143,360\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.form) + ", " + std::to_string(c.size) + " bytes");
        write_file(at("source"), random_bytes(c.size, 71));
        for (const char *direction : {"-o", "-a"}) {
            if (std::string(direction) == "-a" && std::string(c.form) == "dsk") {
                continue; // a dsk to a dsk is no conversion
            }
            const outcome result = run({"--from", c.form, "source", "out", direction});
            EXPECT_EQ(result.status, 1) << direction;
            EXPECT_EQ(result.out, printed(NO_READ + c.lines)) << direction;
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(listing(), std::vector<std::string>{"source"});
        }
    }
}

TEST_F(Sizes, AFortyTrackImageIsConvertedWholeAndALongerOneAsItsFirstImage)
{
    const bytes forty = random_bytes(TOTAL_BYTES_40, 72);
    const bytes longer = random_bytes(200000, 73);
    const bytes one_more = random_bytes(TOTAL_BYTES_40 + 1, 74);
    const bytes thirty_six = random_bytes(36 * BYTES_TRACK, 77);
    ASSERT_EQ(converted_40(forty, true), mapped_by_hand(forty, true));
    ASSERT_EQ(converted_40(forty, false), mapped_by_hand(forty, false));
    const struct {
        const char *name;
        bytes source;
        std::vector<std::string> args; // the source is in.dsk
        bytes written;                 // to out.dsk, or to in.dsk in place
    } cases[] = {
        {"40 tracks, -o", forty, {"in.dsk", "out.dsk", "-o"}, converted_40(forty, true)},
        {"40 tracks, -a", forty, {"in.dsk", "out.dsk", "-a"}, converted_40(forty, false)},
        {"40 tracks, -o in place", forty, {"in.dsk", "in.dsk", "-o"}, converted_40(forty, true)},
        {"40 tracks, -a in place", forty, {"in.dsk", "in.dsk", "-a"}, converted_40(forty, false)},
        {"40 tracks named a dsk", forty, {"--from", "dsk", "in.dsk", "out.dsk", "-o"}, converted_40(forty, true)},
        {"40 tracks named a po",
         forty,
         {"--from", "po", "in.dsk", "out.dsk", "-o"},
         converted_40(in_prodos_order(forty), true)},
        {"36 tracks, -o", thirty_six, {"in.dsk", "out.dsk", "-o"}, converted_40(thirty_six, true)},
        {"36 tracks, -a in place", thirty_six, {"in.dsk", "in.dsk", "-a"}, converted_40(thirty_six, false)},
        {"200,000 bytes", longer, {"in.dsk", "out.dsk", "-o"}, converted(longer.substr(0, TOTAL_BYTES), true)},
        {"200,000 bytes in place",
         longer,
         {"in.dsk", "in.dsk", "-o"},
         converted(longer.substr(0, TOTAL_BYTES), true) + longer.substr(TOTAL_BYTES)},
        {"a byte more than 40 tracks",
         one_more,
         {"in.dsk", "out.dsk", "-a"},
         converted(one_more.substr(0, TOTAL_BYTES), false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write_file(at("in.dsk"), c.source);
        const outcome result = run(c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        const bool in_place = c.args[c.args.size() - 2] == "in.dsk";
        EXPECT_EQ(read_file(at(in_place ? "in.dsk" : "out.dsk")), c.written);
        if (!in_place) {
            EXPECT_EQ(read_file(at("in.dsk")), c.source);
        }
    }
    // In place and back gives the very file again, all 40 tracks of it.
    write_file(at("disk.dsk"), forty);
    EXPECT_EQ(run({"disk.dsk", "disk.dsk", "-o"}).status, 0);
    EXPECT_EQ(run({"disk.dsk", "disk.dsk", "-a"}).status, 0);
    EXPECT_EQ(read_file(at("disk.dsk")), forty);
}

// A pipe cannot be asked its size: it is read no further than a .nib and
// a 40-track image need to be told apart, and converts as a file does.
TEST_F(Sizes, APipeIsReadAsAFileOfItsLength)
{
    if (!native()) {
        GTEST_SKIP() << "a POSIX pipe as the source";
    }
    const bytes forty = random_bytes(TOTAL_BYTES_40, 75);
    const bytes longer = random_bytes(1 << 20, 76);
    write_file(at("forty.dsk"), forty);
    write_file(at("longer.dsk"), longer);
    const struct {
        const char *file;
        bytes written;
    } cases[] = {
        {"forty.dsk", converted_40(forty, true)},
        {"longer.dsk", converted(longer.substr(0, TOTAL_BYTES), true)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove(at("out.rbf"));
        const outcome result = run_program(
            {"", "/bin/sh"}, {"-c", "cat \"$1\" | \"$0\" /dev/stdin out.rbf -o", skewdisk_program().exe, c.file});
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(at("out.rbf")), c.written);
    }
}

} // namespace
