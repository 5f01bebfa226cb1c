// End-to-end tests of the forms skewdisk reads and writes: the example
// volume in every form, round trips through each, the options, and every
// way a source can fail to be read.
#include "forms/forms.h"
#include "forms/nib.h"
#include "identify/fault_words.h"
#include "image_conversion/image_conversion.h"
#include "messages.h"
#include "test_flux.h"
#include "test_forms.h"
#include "test_image.h"
#include "tool_harness.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// WOZ files keep a CRC-32 of everything from byte 12 on.
std::uint32_t crc32_of(const bytes &data, std::size_t from)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = from; i < data.size(); ++i) {
        crc ^= static_cast<unsigned char>(data[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1U) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

void put_le32(bytes &data, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i) {
        data[at + i] = static_cast<char>(value >> (8 * i));
    }
}

bytes with_crc(bytes woz)
{
    put_le32(woz, 8, crc32_of(woz, 12));
    return woz;
}

// A flux WOZ of dos with one change made to its bytes, its CRC-32 made right.
bytes changed_flux_woz(const bytes &dos, const std::function<void(std::vector<unsigned char> &)> &change)
{
    const bytes woz = flux_woz_of(dos);
    std::vector<unsigned char> file(woz.begin(), woz.end());
    change(file);
    put_crc(file);
    return {file.begin(), file.end()};
}

std::size_t flux_entry(std::size_t track)
{
    return FLUX_WOZ_TRKS + 8 * (FLUX_ENTRY_0 + track);
}

std::size_t field_of(const std::vector<unsigned char> &file, std::size_t at, std::size_t count)
{
    std::size_t value = 0;
    for (std::size_t i = count; i > 0; --i) {
        value = (value << 8U) | file.at(at + i - 1);
    }
    return value;
}

std::string sector_line(std::size_t track, unsigned sector, sector_fault fault)
{
    return "track " + std::to_string(track) + ", sector " + std::to_string(sector) + ": " + sector_fault_text(fault) +
           "\n";
}

class Forms : public ScratchDirectory {
  protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        dos_ = read_file(EXAMPLE_VOLUME);
        rbf_ = converted(dos_, true);
        write_file(at("in.rbf"), rbf_);
    }

    outcome run(const std::vector<std::string> &args) const { return run_program(skewdisk_program(), args); }

    void expect_read_failure(const std::vector<std::string> &args, const std::string &lines) const
    {
        const outcome result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, printed(NO_READ + lines));
        EXPECT_EQ(result.err, "");
    }

    bytes dos_;
    bytes rbf_;
};

TEST_F(Forms, EveryFormOfTheExampleVolumeReadsToItsRBFImage)
{
    const bytes nib = in_form(dos_, form_nib);
    flux_woz_plan both_forms;
    both_forms.bit_tracks = both_forms.flux_tracks;
    both_forms.drive.cell = 31.25;
    both_forms.drive.speed_error = -0.02;
    both_forms.drive.jitter = 3;
    const struct {
        const char *name;
        bytes file;
        const char *form; // the --from that names it
        bool known;       // told by its content alone
    } cases[] = {
        {"bare DOS order", dos_, "dsk", true},
        {"bare ProDOS order", in_prodos_order(dos_), "po", false},
        {"2MG, DOS order", two_mg(dos_, 0), "2mg", true},
        {"2MG, ProDOS order", two_mg(in_prodos_order(dos_), 1) + "a comment", "2mg", true},
        {"2MG of nibbles", two_mg(nib, 2), "2mg", true},
        {".nib", nib, "nib", true},
        // As a 40-track drive reads a 35-track disk: the last five tracks hold nothing of it.
        {".nib of 40 tracks, the last five blank", nib + bytes(5 * NIB_TRACK_BYTES, '\xFF'), "nib", true},
        {"WOZ 2", in_form(dos_, form_woz), "woz", true},
        {"WOZ 2.1 of flux", flux_woz_of(dos_), "woz", true},
        {"WOZ 2.1 of flux and bits", flux_woz_of(dos_, both_forms), "woz", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(at("source"), c.file);
        if (c.known) {
            fs::remove(at("out.rbf"));
            EXPECT_EQ(run({"source", "out.rbf", "-o"}).out, "");
            EXPECT_EQ(read_file(at("out.rbf")), rbf_);
        }
        for (const std::string &from : {std::string("--from=") + c.form, std::string("--from")}) {
            fs::remove(at("out.rbf"));
            std::vector<std::string> args = {from, "source", "out.rbf", "-o"};
            if (from == "--from") {
                args.insert(args.begin() + 1, c.form);
            }
            const outcome result = run(args);
            EXPECT_EQ(result.status, 0) << from;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(read_file(at("out.rbf")), rbf_) << from;
        }
    }
}

TEST_F(Forms, EveryFormWrittenByAReadsBackWithO)
{
    const struct {
        const char *form;
        bytes expected; // empty: checked by reading it back alone
    } cases[] = {
        {"dsk", dos_}, {"po", in_prodos_order(dos_)}, {"2mg", two_mg(in_prodos_order(dos_), 1)}, {"nib", ""},
        {"woz", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        const std::string name = std::string("out.") + c.form;
        const outcome written = run({"--to", c.form, "in.rbf", name, "-a"});
        EXPECT_EQ(written.status, 0);
        EXPECT_EQ(written.out, "");
        const bytes file = read_file(at(name));
        if (!c.expected.empty()) {
            // Our own creator code stands where the tests' own 2MG has one.
            bytes expected = c.expected;
            if (std::string(c.form) == "2mg") {
                expected.replace(4, 4, file.substr(4, 4));
            }
            EXPECT_EQ(file, expected);
        }
        const outcome back = run({"--from", c.form, name, "back.rbf", "-o"});
        EXPECT_EQ(back.status, 0);
        EXPECT_EQ(back.out, "");
        EXPECT_EQ(read_file(at("back.rbf")), rbf_);
    }
    // The 2MG header names the writer and a whole 140 KB ProDOS-order disk.
    const bytes two = read_file(at("out.2mg"));
    ASSERT_EQ(two.size(), 64 + TOTAL_BYTES);
    EXPECT_EQ(two.substr(0, 4), "2IMG");
    EXPECT_EQ(two.substr(4, 4), "SKEW");
    EXPECT_EQ(read_file(at("out.nib")).size(), NIB_BYTES);
    const bytes woz = read_file(at("out.woz"));
    EXPECT_EQ(woz.substr(0, 8), std::string("WOZ2\xff\n\r\n", 8));
    EXPECT_EQ(woz.substr(8, 4), with_crc(woz).substr(8, 4));
}

// MAME's floptool knows nothing of OS-9 but knows the tracks: its WOZ of
// the example must read in skewdisk, and ours in floptool.
TEST_F(Forms, FloptoolAndSkewdiskReadEachOthersTracks)
{
#ifndef FLOPTOOL
    GTEST_SKIP() << "floptool (Debian package mame-tools) was not found when the build was configured";
#else
    if (!native()) {
        GTEST_SKIP() << through_runner() << ", and floptool's tracks are exchanged with the native build only";
    }
    write_file(at("in.dsk"), dos_);
    const std::string floptool = FLOPTOOL;
    const auto sh = [this](const std::string &command) {
        return std::system(("cd '" + dir_.string() + "' && " + command + " >/dev/null 2>&1").c_str());
    };
    ASSERT_EQ(sh(floptool + " flopconvert a2_16sect_dos woz in.dsk theirs.woz"), 0);
    EXPECT_EQ(run({"theirs.woz", "from-theirs.rbf", "-o"}).out, "");
    EXPECT_EQ(read_file(at("from-theirs.rbf")), rbf_);
    // Written again as a WOZ, it keeps INFO's flags (floptool sets
    // synchronized), under skewdisk's name, and floptool reads it.
    ASSERT_EQ(run({"--from", "woz", "--to", "woz", "theirs.woz", "again.woz", "-a"}).status, 0);
    const bytes theirs = read_file(at("theirs.woz"));
    const bytes again = read_file(at("again.woz"));
    EXPECT_EQ(again.substr(22, 2), theirs.substr(22, 2)); // write protected, synchronized
    EXPECT_EQ(again.substr(25, 9), "skewdisk ");
    ASSERT_EQ(sh(floptool + " flopconvert woz a2_16sect_dos again.woz again.dsk"), 0);
    EXPECT_EQ(read_file(at("again.dsk")), dos_);

    // floptool's format named, not guessed: floptool 0.276 (Debian 13)
    // guesses a .nib of this size to be an Acorn DSD image.
    const struct {
        const char *form;
        const char *floptool_format;
    } ours_read[] = {{"woz", "woz"}, {"nib", "a2_nib"}};
    for (const auto &[form, floptool_format] : ours_read) {
        SCOPED_TRACE(form);
        const std::string ours = std::string("ours.") + form;
        ASSERT_EQ(run({"--to", form, "in.rbf", ours, "-a"}).status, 0);
        fs::remove(at("back.dsk"));
        ASSERT_EQ(sh(floptool + " flopconvert " + floptool_format + " a2_16sect_dos " + ours + " back.dsk"), 0);
        EXPECT_EQ(read_file(at("back.dsk")), dos_);
    }
#endif
}

TEST_F(Forms, OptionsStandBeforeTheThreeArgumentsAndAreChecked)
{
    write_file(at("in.dsk"), dos_);
    write_file(at("out.rbf"), "old");
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--frm", "woz", "in.dsk", "out.rbf", "-o"}, misused("Unknown option \"--frm\".")},
        {{"--from", "wozz", "in.dsk", "out.rbf", "-o"},
         misused("Unknown form \"wozz\" for --from: the forms are dsk, po, 2mg, nib and woz.")},
        {{"--to=", "in.dsk", "out.rbf", "-a"},
         misused("Unknown form \"\" for --to: the forms are dsk, po, 2mg, nib and woz.")},
        {{"--to", "po", "--to", "woz", "in.dsk", "out.rbf", "-a"}, misused("--to is given twice.")},
        {{"--force", "--force", "in.dsk", "out.rbf", "-o"}, misused("--force is given twice.")},
        {{"--salvage", "--from", "dsk", "--salvage", "in.dsk", "out.rbf", "-o"}, misused("--salvage is given twice.")},
        {{"-v", "--verbose", "in.dsk", "out.rbf", "-o"}, misused("--verbose is given twice.")},
        {{"--verbose", "-v", "in.dsk", "out.rbf", "-o"}, misused("--verbose is given twice.")},
        // An option echoed is shown as the programs show every name: each
        // control of ASCII or UTF-8 a '?', any other character as it is.
        {{"--\x1b[2J\xc2\x9b\xc4\x80", "in.dsk", "out.rbf", "-o"}, misused("Unknown option \"--?[2J?\xc4\x80\".")},
        {{"--to", "w\x1b\xc2\x85z", "in.dsk", "out.rbf", "-a"},
         misused("Unknown form \"w??z\" for --to: the forms are dsk, po, 2mg, nib and woz.")},
        {{"--from", "dsk", "in.dsk", "out.rbf", "-a"},
         misused("-a with --from dsk writes the same sectors in the form that --to names, and a dsk is what the "
                 "source is already: name another form, or copy the file.")},
        {{"--from=po", "--to=po", "in.dsk", "out.rbf", "-a"},
         misused("-a with --from po writes the same sectors in the form that --to names, and a po is what the "
                 "source is already: name another form, or copy the file.")},
        {{"--to", "woz", "in.dsk", "out.rbf", "-o"},
         misused("--to goes with -a: -o always writes a bare RBF-order image.")},
        // --also alone may be given more than once, up to eight times, and
        // names captures of an Apple disk.
        {{"--also", "in.dsk", "--also=", "in.dsk", "out.rbf", "-o"},
         misused("--also needs a file: another capture of the disk.")},
        {{"--also", "a",      "--also=b", "--also", "c", "--also", "d", "--also", "e",       "--also",
          "f",      "--also", "g",        "--also", "h", "--also", "i", "in.dsk", "out.rbf", "-o"},
         misused("--also is given more than 8 times.")},
        {{"--also", "in.dsk", "in.dsk", "out.rbf", "-a"},
         misused("--also goes with -o, or with -a and --from: it names other captures of an Apple disk.")},
        // The third argument is checked as ever, and before the files.
        {{"--from", "woz", "missing", "out.rbf", "-x"}, WRONG_OPTION + USAGE},
        // Not three arguments after the options: the usage text alone.
        {{"--from", "woz", "in.dsk", "out.rbf"}, USAGE},
        {{"--from", "woz", "--to", "po"}, USAGE},
        // Exactly three arguments are always taken as they stand.
        {{"--from", "woz", "-o"}, NO_SOURCE},
        {{"--", "out.rbf", "-o"}, NO_SOURCE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const outcome result = run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, printed(c.out));
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(read_file(at("out.rbf")), "old");

    // "--" ends the options, so a source may be named like one.
    write_file(at("--in.dsk"), dos_);
    const outcome dashed = run({"--", "--in.dsk", "out.rbf", "-o"});
    EXPECT_EQ(dashed.status, 0);
    EXPECT_EQ(read_file(at("out.rbf")), rbf_);
}

// A form named in capitals, or by its common name, is that form: --to
// writes what its own name writes, and --from reads that back.
TEST_F(Forms, AFormIsNamedInAnyCaseOrByItsCommonName)
{
    const struct {
        const char *name;
        const char *form;
    } cases[] = {{"WOZ", "woz"}, {"Po", "po"}, {"do", "dsk"}, {"DO", "dsk"}, {"2img", "2mg"}, {"nibble", "nib"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run({"--to", c.form, "in.rbf", "by-form", "-a"}).status, 0);
        const outcome to = run({"--to", c.name, "in.rbf", "by-name", "-a"});
        EXPECT_EQ(to.status, 0);
        EXPECT_EQ(to.out, "");
        EXPECT_EQ(read_file(at("by-name")), read_file(at("by-form")));
        const outcome from = run({"--from", c.name, "by-name", "back.rbf", "-o"});
        EXPECT_EQ(from.status, 0);
        EXPECT_EQ(from.out, "");
        EXPECT_EQ(read_file(at("back.rbf")), rbf_);
    }
}

TEST_F(Forms, ASourceThatCannotBeReadLeavesTheDestinationAlone)
{
    const bytes nib = in_form(dos_, form_nib);
    const bytes woz = in_form(dos_, form_woz);

    bytes bad_data = nib; // one data nibble of track 3's second data field
    const std::size_t second_data = fields(nib, 3, 0xAD).at(1);
    const unsigned second_sector = sector_named(nib, fields(nib, 3, 0x96).at(1));
    bad_data[second_data + 100] = static_cast<char>(bad_data[second_data + 100] == '\x96' ? '\x97' : '\x96');

    bytes thirteen = nib; // track 0 written as a 13-sector disk
    for (const std::size_t at : fields(nib, 0, 0x96)) {
        thirteen[at + 2] = '\xB5';
    }
    bytes every_track = nib; // every data field of every track at fault
    for (std::size_t track = 0; track < TRACKS; ++track) {
        for (const std::size_t at : fields(nib, track, 0xAD)) {
            every_track[at + 3] = static_cast<char>(every_track[at + 3] == '\x96' ? '\x97' : '\x96');
        }
    }
    std::string every_track_lines;
    for (std::size_t track = 0; track < 32; ++track) {
        every_track_lines +=
            "track " + std::to_string(track) + ", sectors 0 to 15: " + sector_fault_text(sector_data_checksum) + "\n";
    }
    every_track_lines += "and 48 more sectors at fault\n";

    bytes flipped = woz; // a byte of track data changed under its CRC
    flipped[3000] = static_cast<char>(flipped[3000] ^ 0x10);
    char crc_line[120];
    std::snprintf(crc_line, sizeof crc_line,
                  "the WOZ file is damaged: its CRC-32 is %08X, but its contents give %08X\n",
                  static_cast<unsigned>(crc32_of(woz, 12)), static_cast<unsigned>(crc32_of(flipped, 12)));

    bytes no_track_5 = woz; // TMAP without track 5 or its neighbours
    for (std::size_t entry = 19; entry <= 21; ++entry) {
        no_track_5[88 + entry] = '\xFF';
    }
    no_track_5 = with_crc(no_track_5);

    bytes as_text = woz; // CR LF turned into LF on the way
    as_text.erase(6, 1);
    bytes two_mg_by_chance = dos_;
    two_mg_by_chance.replace(0, 4, "2IMG");

    bytes cut = woz.substr(0, 100000); // a download that stopped
    const std::string nib_is = ": a .nib holds 35 to 40 tracks of 6,656 bytes (232,960 bytes for 35)\n";

    bytes huge = woz;
    huge.resize(MOST_SOURCE_BYTES + 1, '\0');

    // A WOZ 2.1 whose flux is at fault, each way with the line that says so.
    std::string flux_line;
    const bytes flux_past_end = changed_flux_woz(dos_, [&flux_line](std::vector<unsigned char> &f) {
        put_field(f, flux_entry(7), 2, f.size() / 512 + 1);
        const std::size_t from = field_of(f, flux_entry(7), 2) * 512;
        flux_line = "the WOZ file is cut short: the flux of track 7 runs from byte " + std::to_string(from) + " to " +
                    std::to_string(from + field_of(f, flux_entry(7) + 4, 4)) + ", past its end at byte " +
                    std::to_string(f.size()) + "\n";
    });
    std::string count_line;
    const bytes flux_count = changed_flux_woz(dos_, [&count_line](std::vector<unsigned char> &f) {
        const std::size_t blocks = field_of(f, flux_entry(3) + 2, 2);
        put_field(f, flux_entry(3) + 4, 4, blocks * 512 + 1);
        count_line = "the WOZ file is damaged: the flux of track 3 is said to be " + std::to_string(blocks * 512 + 1) +
                     " bytes long, more than its " + std::to_string(blocks) + " blocks of 512 bytes hold\n";
    });
    std::string largest_line;
    const bytes flux_largest = changed_flux_woz(dos_, [&largest_line](std::vector<unsigned char> &f) {
        const std::size_t blocks = field_of(f, flux_entry(0) + 2, 2);
        put_field(f, FLUX_WOZ_INFO + 48, 2, blocks - 1);
        largest_line = "the WOZ file is damaged: the flux of track 0 takes " + std::to_string(blocks) +
                       " blocks, but its INFO chunk says the largest flux track takes " + std::to_string(blocks - 1) +
                       "\n";
    });
    // Track 20's flux with one data nibble of sector 9 changed, and no bits for it.
    const bytes flux_spoilt = flux_woz_spoilt(dos_, 20, 9);
    const bytes flux_silent = changed_flux_woz(dos_, [](std::vector<unsigned char> &f) {
        const std::size_t at = field_of(f, flux_entry(12), 2) * 512;
        std::fill_n(f.begin() + static_cast<std::ptrdiff_t>(at), field_of(f, flux_entry(12) + 4, 4), 255);
    });
    bytes format_7 = two_mg(dos_, 7);
    bytes thousand = two_mg(dos_.substr(0, 1000), 0);

    const struct {
        const char *name;
        bytes source;
        std::vector<std::string> options;
        std::string lines;
    } cases[] = {
        {"a data field of a .nib at fault", bad_data, {}, sector_line(3, second_sector, sector_data_checksum)},
        {"a .nib cut short", nib.substr(0, 200000), {}, "the .nib file is of the wrong size, 200,000 bytes" + nib_is},
        {"a .nib with bytes added", nib + "\n", {}, "the .nib file is of the wrong size, 232,961 bytes" + nib_is},
        {"a .nib cut shorter than a bare image",
         nib.substr(0, 100000),
         {},
         "the .nib file is of the wrong size, 100,000 bytes" + nib_is},
        {"the same in a 2MG of nibbles", two_mg(bad_data, 2), {}, sector_line(3, second_sector, sector_data_checksum)},
        {"a 13-sector track",
         thirteen,
         {},
         std::string("track 0, sectors 0 to 15: ") + sector_fault_text(sector_13_sector) + "\n"},
        {"more sectors than are named", every_track, {}, every_track_lines},
        {"a WOZ whose CRC-32 is wrong", flipped, {}, crc_line},
        {"a WOZ without track 5",
         no_track_5,
         {},
         std::string("track 5, sectors 0 to 15: ") + sector_fault_text(sector_no_track) + "\n"},
        {"a WOZ larger than any", huge, {}, "the file holds more than 4 MiB: no form of a 140 KB disk is that large\n"},
        {"a WOZ whose flux runs past its end", flux_past_end, {}, flux_line},
        {"a WOZ whose flux is longer than its blocks", flux_count, {}, count_line},
        {"a WOZ whose flux is larger than INFO says any is", flux_largest, {}, largest_line},
        {"a WOZ whose flux for a sector is spoilt", flux_spoilt, {}, sector_line(20, 9, sector_data_checksum)},
        {"a WOZ whose flux for track 12 holds no transitions",
         flux_silent,
         {},
         std::string("track 12, sectors 0 to 15: ") + sector_fault_text(sector_no_flux) + "\n"},
        {"a bare image named a WOZ",
         dos_,
         {"--from", "woz"},
         "not a WOZ file: it does not begin with WOZ1 or WOZ2 and the bytes FF 0A 0D 0A\n"},
        {"a bare image named a .nib",
         dos_,
         {"--from", "nib"},
         "not a .nib file: a .nib holds 35 to 40 tracks of 6,656 bytes (232,960 bytes for 35), and this file "
         "143,360\n"},
        {"a bare image named a 2MG", dos_, {"--from", "2mg"}, "not a 2MG file: it does not begin with \"2IMG\"\n"},
        {"a 2MG of image format 7",
         format_7,
         {},
         "the 2MG file's image format is 7: only 0 (DOS order), 1 (ProDOS order) and 2 (nibbles) are 5.25\" disks\n"},
        {"a 2MG of 1,000 bytes",
         thousand,
         {},
         "the 2MG file holds 1000 bytes of data, not 35 to 40 tracks of 4,096 bytes (143,360 for 35) or of 6,656 of "
         "nibbles (232,960 for 35)\n"},
        {"a bare image too short",
         dos_.substr(1),
         {"--from", "po"},
         "the source holds 143,359 bytes, but a po, a bare image in ProDOS order, holds 35 to 40 tracks of 4,096 bytes "
         "(143,360 bytes for 35)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(at("source"), c.source);
        for (const bool exists : {true, false}) {
            if (exists) {
                write_file(at("out.rbf"), "old");
            } else {
                fs::remove(at("out.rbf"));
            }
            const auto before = listing();
            std::vector<std::string> args = c.options;
            args.insert(args.end(), {"source", "out.rbf", "-o"});
            expect_read_failure(args, c.lines);
            EXPECT_EQ(listing(), before);
            if (exists) {
                EXPECT_EQ(read_file(at("out.rbf")), "old");
            }
        }
    }
    // The source of -a is a bare image: a container is refused as such.
    write_file(at("source"), woz);
    expect_read_failure({"source", "out.dsk", "-a"},
                        "the source is a WOZ file: -a reads a bare RBF-order image, and -o converts the other forms\n");
    EXPECT_FALSE(fs::exists(at("out.dsk")));
}

TEST_F(Forms, ABareImageIsNeverTakenForAForm)
{
    // skewdisk's own -a of a volume whose LSN 15 begins with a magic, which
    // the track-zero exchange puts first: still the bare image it is, named
    // or not.
    for (const char *magic : {"WOZ2", "2IMG"}) {
        SCOPED_TRACE(magic);
        bytes rbf = rbf_;
        rbf.replace(15 * BYTES_SECTOR, 4, magic);
        write_file(at("in.rbf"), rbf);
        ASSERT_EQ(run({"in.rbf", "apple.dsk", "-a"}).status, 0);
        ASSERT_EQ(read_file(at("apple.dsk")).substr(0, 4), magic);
        for (const bool named : {false, true}) {
            fs::remove(at("back.rbf"));
            std::vector<std::string> args = {"apple.dsk", "back.rbf", "-o"};
            if (named) {
                args.insert(args.begin(), {"--from", "dsk"});
            }
            const outcome result = run(args);
            EXPECT_EQ(result.status, 0) << named;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(read_file(at("back.rbf")), rbf);
        }
    }

    // The size of a .nib, but sectors: a bare image with more after it.
    for (const bytes &source : {bytes(NIB_BYTES, '\0'), random_bytes(NIB_BYTES, 5), bytes(NIB_BYTES, '\xD5')}) {
        write_file(at("source"), source);
        const outcome result = run({"source", "out.rbf", "-o"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(at("out.rbf")), converted(source.substr(0, TOTAL_BYTES), true));
    }
}

TEST_F(Forms, AContainerConvertedInPlaceBecomesTheBareImageAlone)
{
    write_file(at("disk"), in_form(dos_, form_woz));
    EXPECT_EQ(run({"disk", "disk", "-o"}).status, 0);
    EXPECT_EQ(read_file(at("disk")), rbf_);
    EXPECT_EQ(run({"--to", "nib", "disk", "disk", "-a"}).status, 0);
    EXPECT_EQ(read_file(at("disk")), in_form(dos_, form_nib));
    EXPECT_EQ(listing(), (std::vector<std::string>{"disk", "in.rbf"}));
}

} // namespace
