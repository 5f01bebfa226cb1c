// End-to-end tests of skewdisk --salvage: the ToolShed volume in each form
// a disk is read from, damaged as a worn disk is, and what the salvage
// writes, says and returns; and what it must still refuse.
#include "messages.h"
#include "test_damage.h"
#include "test_flux.h"
#include "test_forms.h"
#include "test_image.h"
#include "test_salvage.h"
#include "tool_harness.h"

#include <functional>
#include <vector>

namespace {

struct salvage_case {
    const char *name;
    std::function<bytes()> source;
    std::vector<unsigned> lost; // the LSNs the salvage marks
    std::string report;         // on standard error; empty for a whole disk
};

class Salvage : public SalvageVolume {
  protected:
    outcome run(const std::vector<std::string> &args) const { return run_program(skewdisk_program(), args); }

    // Checks one case: refused whole without --salvage, and with it
    // written, every sector as it must be, into an existing destination
    // and a new one.
    void expect_salvaged(const salvage_case &c) const
    {
        SCOPED_TRACE(c.name);
        write_file(at("source"), c.source());
        write_file(at("out.rbf"), "old");
        const outcome refused = run({"source", "out.rbf", "-o"});
        EXPECT_EQ(refused.status, c.report.empty() ? 0 : 1);
        EXPECT_EQ(read_file(at("out.rbf")), c.report.empty() ? rbf_ : "old");
        if (!c.report.empty()) {
            EXPECT_EQ(refused.out.rfind(printed(NO_READ), 0), 0U) << refused.out;
        }
        const bytes expected = marked(c.lost);
        for (const bool exists : {true, false}) {
            if (exists) {
                write_file(at("out.rbf"), "old");
            } else {
                fs::remove(at("out.rbf"));
            }
            const outcome salvaged = run({"--salvage", "source", "out.rbf", "-o"});
            EXPECT_EQ(salvaged.status, c.report.empty() ? 0 : 2);
            EXPECT_EQ(salvaged.out, "");
            EXPECT_EQ(salvaged.err, c.report.empty() ? "" : printed(WARNING + c.report));
            const bytes written = read_file(at("out.rbf"));
            ASSERT_EQ(written.size(), TOTAL_BYTES);
            for (unsigned n = 0; n < TOTAL_SECTORS; ++n) {
                EXPECT_EQ(written.substr(n * BYTES_SECTOR, BYTES_SECTOR),
                          expected.substr(n * BYTES_SECTOR, BYTES_SECTOR))
                    << "LSN " << n;
            }
            EXPECT_EQ(listing(), (std::vector<std::string>{"out.rbf", "source"}));
        }
    }
};

// Two tables, so that each runs in its time under Wine too.
TEST_F(Salvage, FromANibbleImageWritesEverySectorThatReadsAndMarksEveryOneThatDoesNot)
{
    const auto nib_with = [this](std::vector<std::pair<unsigned, spoiled_field>> spoiled) {
        return [this, spoiled] {
            bytes nib = nib_;
            for (const auto &[n, field] : spoiled) {
                spoil_nib(nib, place_of_lsn(n), field);
            }
            return nib;
        };
    };
    const salvage_case cases[] = {
        {"a bare image", [this] { return dos_; }, {}, ""},
        {"a sound .nib", [this] { return nib_; }, {}, ""},
        {"a .nib whose data fields of a file do not read, its last sector among them",
         nib_with({{86, spoil_data}, {147, spoil_data}}),
         {86, 147},
         lost_line(place_of_lsn(86), spoiled_text(spoil_data)) +
             lost_line(place_of_lsn(147), spoiled_text(spoil_data)) + summary(2) +
             held(86, "it held bytes 4352 to 4607 of /CMDS/asm") +
             held(147, "it held bytes 19968 to 19999 of /CMDS/asm")},
        {"a .nib that lost a free sector and a file's",
         nib_with({{86, spoil_data}, {400, spoil_data}}),
         {86, 400},
         lost_line(place_of_lsn(86), spoiled_text(spoil_data)) +
             "harmless: " + lost_line(place_of_lsn(400), spoiled_text(spoil_data)) + summary(2) +
             held(86, "it held bytes 4352 to 4607 of /CMDS/asm") +
             "harmless: " + held(400, "it is free in the allocation map: nothing was lost")},
        {"a .nib whose address field's checksum is wrong",
         nib_with({{149, spoil_address}}),
         {149},
         lost_line(place_of_lsn(149), spoiled_text(spoil_address)) + summary(1) +
             held(149, "it held bytes 0 to 9 of /README")},
        {"a 2MG of nibbles that lost a directory's descriptor",
         [nib_with] {
             const bytes nib = nib_with({{38, spoil_data}})();
             return two_mg(nib, 2);
         },
         {38},
         lost_line(place_of_lsn(38), spoiled_text(spoil_data)) + summary(1) +
             held(38, "it held the descriptor of /SRC/LIB, so its sectors, and all below it if it is a directory, "
                      "cannot be found")},
        {"a .nib that lost its identification sector",
         nib_with({{0, spoil_data}, {86, spoil_data}}),
         {0, 86},
         lost_line(place_of_lsn(0), spoiled_text(spoil_data)) + lost_line(place_of_lsn(86), spoiled_text(spoil_data)) +
             summary(2) +
             "LSN 0, the identification sector, could not be read, so no lost sector can be placed in a "
             "file.\n" +
             held(0, "") + held(86, "")},
        {"a .nib that lost its root directory's descriptor",
         nib_with({{2, spoil_data}, {86, spoil_data}}),
         {2, 86},
         lost_line(place_of_lsn(2), spoiled_text(spoil_data)) + lost_line(place_of_lsn(86), spoiled_text(spoil_data)) +
             summary(2) + held(2, "it held the root directory's descriptor, so no file can be named") +
             held(86, "no file that can be reached uses it, though the allocation map has it in use")},
    };
    for (const salvage_case &c : cases) {
        expect_salvaged(c);
    }
}

TEST_F(Salvage, FromAWozWritesEverySectorThatReadsAndMarksEveryOneThatDoesNot)
{
    const auto woz_with = [this](std::function<void(bytes &)> damage) {
        return [this, damage] {
            bytes woz = woz_;
            damage(woz);
            return woz;
        };
    };
    std::string track_1_lines;
    // The descriptors of /SYS and /SRC are lost with their entries: what
    // their entries' sectors held can no longer be told.
    const char *const unreached = "no file that can be reached uses it, though the allocation map has it in use";
    const char *const past_cmds =
        "it lies in the segments of the directory /CMDS, past its last entry: nothing was lost";
    const char *const track_1_held[SECTORS] = {
        past_cmds,
        past_cmds,
        past_cmds,
        past_cmds,
        "it held the descriptor of /SYS, so its sectors, and all below it if it is a directory, cannot be found",
        unreached,
        unreached,
        unreached,
        unreached,
        unreached,
        unreached,
        unreached,
        unreached,
        "it held the descriptor of /SRC, so its sectors, and all below it if it is a directory, cannot be found",
        unreached,
        unreached,
    };
    std::vector<unsigned> track_1;
    for (unsigned n = 16; n < 32; ++n) {
        track_1.push_back(n);
        track_1_lines += held(n, track_1_held[n - 16]);
    }
    std::string track_20_lines;
    std::vector<unsigned> track_20;
    for (unsigned n = 320; n < 336; ++n) {
        track_20.push_back(n);
        track_20_lines += "harmless: " + held(n, "it is free in the allocation map: nothing was lost");
    }
    const std::string no_track = sector_fault_text(sector_no_track);
    // A byte of INFO's creator changed: every sector reads, and nothing vouches for them.
    bytes crc_wrong = woz_;
    crc_wrong[30] = static_cast<char>(crc_wrong[30] ^ 0x01);
    bytes crc_wrong_no_20 = woz_;
    drop_woz_track(crc_wrong_no_20, 20);
    crc_wrong_no_20[30] = static_cast<char>(crc_wrong_no_20[30] ^ 0x01);
    // A WOZ 2.1 of flux alone, track 14's with one data nibble of sector 8
    // changed: a flux sector that does not read is lost as any other.
    const bytes flux_spoilt = flux_woz_spoilt(dos_, 14, 8);
    const salvage_case cases[] = {
        {"a sound WOZ", [this] { return woz_; }, {}, ""},
        {"a WOZ 2.1 whose flux for a sector is spoilt",
         [flux_spoilt] { return flux_spoilt; },
         {231},
         lost_line({14, 8}, spoiled_text(spoil_data)) + summary(1) +
             held(231, "it held bytes 0 to 255 of /SYS/errmsg")},
        {"a WOZ whose data field and address field do not read",
         woz_with([](bytes &w) {
             spoil_woz(w, place_of_lsn(231), spoil_data);
             spoil_woz(w, place_of_lsn(175), spoil_address);
         }),
         {175, 231},
         lost_line(place_of_lsn(175), spoiled_text(spoil_address)) +
             lost_line(place_of_lsn(231), spoiled_text(spoil_data)) + summary(2) +
             held(175, "it held bytes 6144 to 6399 of /SRC/big") + held(231, "it held bytes 0 to 255 of /SYS/errmsg")},
        {"a WOZ without track 1, which held directories", woz_with([](bytes &w) { drop_woz_track(w, 1); }), track_1,
         "track 1, sectors 0 to 15: " + no_track + "\n" + summary(16) + track_1_lines},
        {"a WOZ whose CRC-32 is wrong",
         [crc_wrong] { return crc_wrong; },
         {},
         crc_lines(crc_wrong) + "Every sector was read, but none can be vouched for.\n"},
        {"a WOZ whose CRC-32 is wrong, without track 20", [crc_wrong_no_20] { return crc_wrong_no_20; }, track_20,
         crc_lines(crc_wrong_no_20) + "harmless: track 20, sectors 0 to 15: " + no_track + "\n" + summary(16) +
             track_20_lines},
    };
    for (const salvage_case &c : cases) {
        expect_salvaged(c);
    }
}

TEST_F(Salvage, ADamagedSourceThatCannotBeSalvagedSoundlyIsStillRefused)
{
    bytes no_tmap = woz_; // its TMAP chunk renamed: and its CRC-32 wrong besides
    no_tmap.replace(80, 4, "TMAQ");
    const struct {
        const char *name;
        bytes source;
        std::vector<std::string> args;
        std::string lines;
    } cases[] = {
        {"a WOZ cut short before its first track",
         woz_.substr(0, 1000),
         {"--salvage", "source", "out.rbf", "-o"},
         "the WOZ file is cut short: a chunk or a track runs past its end at byte 1000\n"},
        {"a WOZ that lacks a chunk as well as its CRC",
         no_tmap,
         {"--salvage", "source", "out.rbf", "-o"},
         "the WOZ file lacks a whole INFO, TMAP or TRKS chunk\n"},
        {"a bare image shorter than a track",
         dos_.substr(0, BYTES_TRACK - 1),
         {"--salvage", "source", "out.rbf", "-o"},
         ""},
        {"a bare image too short given to -a", dos_.substr(1), {"--salvage", "source", "out.rbf", "-a"}, ""},
        {"a WOZ given to -a",
         woz_,
         {"--salvage", "source", "out.rbf", "-a"},
         "the source is a WOZ file: -a reads a bare RBF-order image, and -o converts the other forms\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(at("source"), c.source);
        write_file(at("out.rbf"), "old");
        const outcome result = run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, printed(NO_READ + c.lines));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(at("out.rbf")), "old");
        EXPECT_EQ(listing(), (std::vector<std::string>{"out.rbf", "source"}));
    }
}

// The bare RBF-order source of -a alone has no sectors to lose.
TEST_F(Salvage, WithABareSourceOfAItChangesNothing)
{
    write_file(at("in.rbf"), rbf_);
    ASSERT_EQ(run({"--to", "woz", "in.rbf", "plain.woz", "-a"}).status, 0);
    const outcome result = run({"--salvage", "--to", "woz", "in.rbf", "out.woz", "-a"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(at("out.woz")), read_file(at("plain.woz")));
}

// -a with --from writes the sectors read in the order they hold: a lost
// one is marked where it stands, and named on the volume as -o would put
// it in RBF order, or as it stands where the sectors are in RBF order.
TEST_F(Salvage, WithFromAWritesTheSectorsReadInTheirOrder)
{
    // Place 6 of track 5 holds physical sector 3. In Apple order it is RBF
    // sector 9 there, LSN 89; in RBF order, LSN 86.
    constexpr unsigned PLACE = 5 * 16 + 6;
    const disk_place spoiled{5, 3};
    const struct {
        const char *name;
        const bytes &sectors; // as the file's places hold them
        unsigned lsn;
        std::string held;
    } cases[] = {
        {"an Apple-order disk", dos_, 89, "it held bytes 5120 to 5375 of /CMDS/asm"},
        {"a disk whose sectors are in RBF order", rbf_, 86, "it held bytes 4352 to 4607 of /CMDS/asm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bytes nib = in_form(c.sectors, form_nib);
        spoil_nib(nib, spoiled, spoil_data);
        write_file(at("worn.nib"), nib);
        const outcome result = run({"--salvage", "--from", "nib", "worn.nib", "out.dsk", "-a"});
        EXPECT_EQ(result.status, 2);
        bytes expected = c.sectors;
        expected.replace(PLACE * BYTES_SECTOR, BYTES_SECTOR, marker_text(spoiled));
        EXPECT_EQ(read_file(at("out.dsk")), expected);
        EXPECT_EQ(result.err,
                  printed(WARNING + lost_line(spoiled, spoiled_text(spoil_data)) + summary(1) + "LSN " +
                          std::to_string(c.lsn) + " (track 5, sector 3) could not be read: " + c.held + "\n"));
    }
}

// The report goes to standard error, so that a destination on standard
// output gets the image alone.
TEST_F(Salvage, AnImageWrittenToStandardOutputIsNotMixedWithTheReport)
{
    if (!native()) {
        GTEST_SKIP() << "POSIX device names";
    }
    bytes nib = nib_;
    spoil_nib(nib, place_of_lsn(86), spoil_data);
    write_file(at("worn.nib"), nib);
    const outcome result = run({"--salvage", "worn.nib", "/dev/stdout", "-o"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, marked({86}));
    EXPECT_EQ(result.err, WARNING + lost_line(place_of_lsn(86), spoiled_text(spoil_data)) + summary(1) +
                              held(86, "it held bytes 4352 to 4607 of /CMDS/asm"));
}

} // namespace
