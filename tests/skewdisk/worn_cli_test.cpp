// End-to-end tests of a worn disk read as well as it can be: a sector read
// two ways that differ, a file cut short, and several captures of one
// disk merged with --also; each case's status, standard output, standard
// error and destination, byte for byte.
#include "messages.h"
#include "test_damage.h"
#include "test_flux.h"
#include "test_forms.h"
#include "test_salvage.h"
#include "tool_harness.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

using named_file = std::pair<std::string, bytes>;

struct worn_case {
    const char *name;
    std::vector<named_file> files; // written first; the destination is out.rbf
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::optional<bytes> written; // out.rbf after the run; none: left as it was
};

const char *const DOUBTFUL = "read two ways, and the readings differ";
const char *const CUT_OFF = "the file is cut short before this track";
const char *const FREE = "it is free in the allocation map: nothing was lost";

class Worn : public SalvageVolume {
  protected:
    void expect(const worn_case &c) const
    {
        SCOPED_TRACE(c.name);
        for (const auto &[name, contents] : c.files) {
            write_file(at(name), contents);
        }
        write_file(at("out.rbf"), "old");
        const outcome result = run_program(skewdisk_program(), c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, printed(c.out));
        EXPECT_EQ(result.err, printed(c.err));
        const bytes written = read_file(at("out.rbf"));
        const bytes expected = c.written.value_or("old");
        EXPECT_EQ(written.size(), expected.size());
        for (std::size_t n = 0; n * BYTES_SECTOR < expected.size(); ++n) {
            EXPECT_EQ(written.substr(n * BYTES_SECTOR, BYTES_SECTOR), expected.substr(n * BYTES_SECTOR, BYTES_SECTOR))
                << "LSN " << n;
        }
        for (const auto &[name, contents] : c.files) {
            fs::remove(at(name));
        }
    }

    // The .nib of the volume with the fields of these LSNs spoiled.
    bytes nib_with(const std::vector<std::pair<unsigned, spoiled_field>> &spoiled) const
    {
        bytes nib = nib_;
        for (const auto &[n, field] : spoiled) {
            spoil_nib(nib, place_of_lsn(n), field);
        }
        return nib;
    }
};

std::string sector_line(unsigned n, const char *why)
{
    return lost_line(place_of_lsn(n), why);
}

// What a salvage tells of a file of the volume of which it holds only the
// first tracks, after set_aside, its own fault's lines: every track after
// them lost, and free.
std::string cut_report(std::size_t held_tracks, const std::string &set_aside)
{
    std::string report = WARNING + set_aside;
    for (std::size_t track = held_tracks; track < TRACKS; ++track) {
        report += "harmless: track " + std::to_string(track) + ", sectors 0 to 15: " + CUT_OFF + "\n";
    }
    report += summary((TRACKS - held_tracks) * SECTORS);
    for (auto n = static_cast<unsigned>(held_tracks * SECTORS); n < TOTAL_SECTORS; ++n) {
        report += "harmless: " + held(n, FREE);
    }
    return report;
}

std::vector<unsigned> lsns_from(std::size_t first, std::size_t last)
{
    std::vector<unsigned> lsns;
    for (std::size_t n = first; n <= last; ++n) {
        lsns.push_back(static_cast<unsigned>(n));
    }
    return lsns;
}

// A flux track read two ways (its flux by two loops, its flux and its
// bits) that read well into other bytes is doubtful, never sound: refused
// as a lost sector is, or marked by a salvage. The flux is read a second
// way only where it lost a sector, or by a salvage.
TEST_F(Worn, ASectorReadTwoWaysThatDifferIsNeverSound)
{
    const bytes loses = forged_woz(dos_, true);
    const bytes sound_flux = forged_woz(dos_, false);
    const std::string refused = NO_READ + sector_line(231, DOUBTFUL);
    const std::string salvaged =
        WARNING + sector_line(231, DOUBTFUL) + summary(1, 1) + held(231, "it held bytes 0 to 255 of /SYS/errmsg", true);
    const worn_case cases[] = {
        {"flux that loses a sector, its bits forged in another",
         {{"worn.woz", loses}},
         {"worn.woz", "out.rbf", "-o"},
         1,
         refused,
         "",
         std::nullopt},
        {"the same, salvaged",
         {{"worn.woz", loses}},
         {"--salvage", "worn.woz", "out.rbf", "-o"},
         2,
         "",
         salvaged,
         marked({231})},
        {"sound flux: its bits are not read",
         {{"worn.woz", sound_flux}},
         {"worn.woz", "out.rbf", "-o"},
         0,
         "",
         "",
         rbf_},
        {"sound flux, salvaged: every way",
         {{"worn.woz", sound_flux}},
         {"--salvage", "worn.woz", "out.rbf", "-o"},
         2,
         "",
         salvaged,
         marked({231})},
    };
    for (const worn_case &c : cases) {
        expect(c);
    }
}

// A file cut short gives a salvage every whole track it holds, and the
// rest are lost, sixteen markers each; without --salvage it is refused as
// ever.
TEST_F(Worn, AFileCutShortGivesASalvageItsWholeTracks)
{
    constexpr std::size_t HELD = 20;
    constexpr std::size_t PART = 100; // of the track after them
    const bytes dsk = dos_.substr(0, HELD * BYTES_TRACK + PART);
    const bytes po = in_prodos_order(dos_).substr(0, dsk.size());
    const bytes sectors_2mg = two_mg(dos_, 0).substr(0, 64 + dsk.size());
    const bytes nibbles_2mg = two_mg(nib_, 2).substr(0, 64 + HELD * NIB_TRACK_BYTES + PART);
    const bytes nib = nib_.substr(0, HELD * NIB_TRACK_BYTES + PART);
    const bytes woz = woz_.substr(0, WOZ_FIRST_BITS_AT + HELD * MOST_ENCODED_TRACK_BYTES + PART);
    const std::string nib_is = " bytes: a .nib holds 35 to 40 tracks of 6,656 bytes (232,960 bytes for 35)\n";
    const std::string woz_cut = "the WOZ file is cut short: a chunk or a track runs past its end at byte ";
    const struct {
        const char *name;
        bytes file;
        std::vector<std::string> options;
        std::string refused;   // the lines after the refusal's, without --salvage
        std::string set_aside; // what the salvage tells of the file
    } forms[] = {
        {"a bare image", dsk, {}, "", "the file is cut short: it holds 82,020 bytes, and a disk image 143,360\n"},
        {"a bare image in ProDOS order",
         po,
         {"--from", "po"},
         "the source holds 82,020 bytes, but a po, a bare image in ProDOS order, holds 35 to 40 tracks of 4,096 "
         "bytes (143,360 bytes for 35)\n",
         "the file is cut short: it holds 82,020 bytes, and a disk image 143,360\n"},
        {"a 2MG of sectors",
         sectors_2mg,
         {},
         "the 2MG file is cut short: its header puts 143360 bytes of data at offset 64, but it ends at 82084\n",
         "the 2MG file is cut short: its header puts 143360 bytes of data at offset 64, but it ends at 82084\n"},
        {"a 2MG of nibbles",
         nibbles_2mg,
         {},
         "the 2MG file is cut short: its header puts 232960 bytes of data at offset 64, but it ends at 133284\n",
         "the 2MG file is cut short: its header puts 232960 bytes of data at offset 64, but it ends at 133284\n"},
        {"a .nib",
         nib,
         {},
         "the .nib file is of the wrong size, 133,220" + nib_is,
         "the .nib file is of the wrong size, 133,220" + nib_is},
        {"a WOZ", woz, {}, woz_cut + "134756\n", woz_cut + "134756\n" + crc_lines(woz)},
    };
    for (const auto &form : forms) {
        std::vector<std::string> plain = form.options;
        plain.insert(plain.end(), {"cut", "out.rbf", "-o"});
        std::vector<std::string> salvage = plain;
        salvage.insert(salvage.begin(), "--salvage");
        expect({form.name, {{"cut", form.file}}, plain, 1, NO_READ + form.refused, "", std::nullopt});
        expect({form.name,
                {{"cut", form.file}},
                salvage,
                2,
                "",
                cut_report(HELD, form.set_aside),
                marked(lsns_from(HELD * SECTORS, TOTAL_SECTORS - 1))});
    }
}

// A WOZ whose TRKS entry for a track, of bits or of flux, lies past its
// end holds every other track whole: a salvage loses that track alone.
TEST_F(Worn, ATrackPastTheEndOfAWozIsAMissingTrack)
{
    constexpr std::size_t TRACK = 30;
    bytes bits = woz_;
    const std::size_t bits_entry = 256 + 8 * std::size_t{static_cast<unsigned char>(bits[88 + 4 * TRACK])};
    bits[bits_entry + 1] = '\x7F'; // its first block
    fix_woz_crc(bits);
    bytes flux = flux_woz_of(dos_);
    const std::size_t flux_entry = FLUX_WOZ_TRKS + 8 * (FLUX_ENTRY_0 + TRACK);
    const std::size_t flux_at = std::size_t{0x7F} * 256 * 512 + woz_field(flux, flux_entry, 1) * 512;
    const std::size_t flux_bytes = woz_field(flux, flux_entry + 4, 4);
    flux[flux_entry + 1] = '\x7F';
    fix_woz_crc(flux);
    const std::string flux_cut = "the WOZ file is cut short: the flux of track 30 runs from byte " +
                                 std::to_string(flux_at) + " to " + std::to_string(flux_at + flux_bytes) +
                                 ", past its end at byte " + std::to_string(flux.size()) + "\n";
    const std::string bits_cut =
        "the WOZ file is cut short: a chunk or a track runs past its end at byte " + std::to_string(bits.size()) + "\n";
    std::string lost_track = "harmless: track 30, sectors 0 to 15: " + std::string(CUT_OFF) + "\n" + summary(SECTORS);
    for (unsigned n = TRACK * SECTORS; n < (TRACK + 1) * SECTORS; ++n) {
        lost_track += "harmless: " + held(n, FREE);
    }
    const std::vector<unsigned> track_30 = lsns_from(TRACK * SECTORS, (TRACK + 1) * SECTORS - 1);
    const worn_case cases[] = {
        {"its bits", {{"in.woz", bits}}, {"in.woz", "out.rbf", "-o"}, 1, NO_READ + bits_cut, "", std::nullopt},
        {"its bits, salvaged",
         {{"in.woz", bits}},
         {"--salvage", "in.woz", "out.rbf", "-o"},
         2,
         "",
         WARNING + bits_cut + lost_track,
         marked(track_30)},
        {"its flux", {{"in.woz", flux}}, {"in.woz", "out.rbf", "-o"}, 1, NO_READ + flux_cut, "", std::nullopt},
        {"its flux, salvaged",
         {{"in.woz", flux}},
         {"--salvage", "in.woz", "out.rbf", "-o"},
         2,
         "",
         WARNING + flux_cut + lost_track,
         marked(track_30)},
    };
    for (const worn_case &c : cases) {
        expect(c);
    }
}

// Captures of one disk merged: each sector taken from the first that read
// it well, the whole sound where every sector is read well by one and none
// is doubtful; which capture gave a sector told by -v and by a salvage.
TEST_F(Worn, CapturesOfOneDiskMakeItWhole)
{
    const bytes a = nib_with({{86, spoil_data}, {147, spoil_data}});
    const bytes b = nib_with({{149, spoil_address}});
    const bytes both_lost = nib_with({{86, spoil_data}});
    const bytes forged = nib_with({{149, forge_data}});
    bytes woz_no_track_1 = woz_;
    drop_woz_track(woz_no_track_1, 1);
    // The forged sector's byte 40 is wrong, as nothing but another capture can tell.
    bytes forged_rbf = rbf_;
    forged_rbf[149 * BYTES_SECTOR + 40] = static_cast<char>(forged_rbf[149 * BYTES_SECTOR + 40] ^ 0x04);
    const worn_case cases[] = {
        {"two .nib that lost other sectors",
         {{"a.nib", a}, {"b.nib", b}},
         {"--also", "b.nib", "a.nib", "out.rbf", "-o"},
         0,
         "",
         "",
         rbf_},
        {"the same, with -v",
         {{"a.nib", a}, {"b.nib", b}},
         {"-v", "--also", "b.nib", "a.nib", "out.rbf", "-o"},
         0,
         "",
         "skewdisk: " + sector_line(86, "read from b.nib") + "skewdisk: " + sector_line(147, "read from b.nib"),
         rbf_},
        {"the same, salvaged: nothing to tell",
         {{"a.nib", a}, {"b.nib", b}},
         {"--salvage", "--also=b.nib", "a.nib", "out.rbf", "-o"},
         0,
         "",
         "",
         rbf_},
        {"a WOZ that lost a track and a bare image",
         {{"in.woz", woz_no_track_1}, {"in.dsk", dos_}},
         {"--also", "in.dsk", "in.woz", "out.rbf", "-o"},
         0,
         "",
         "",
         rbf_},
        {"a sector that no capture reads",
         {{"a.nib", a}, {"lost.nib", both_lost}},
         {"--also", "lost.nib", "a.nib", "out.rbf", "-o"},
         1,
         NO_READ + sector_line(86, spoiled_text(spoil_data)),
         "",
         std::nullopt},
        {"the same, salvaged",
         {{"a.nib", a}, {"lost.nib", both_lost}},
         {"--salvage", "--also", "lost.nib", "a.nib", "out.rbf", "-o"},
         2,
         "",
         WARNING + sector_line(147, "read from lost.nib") + sector_line(86, spoiled_text(spoil_data)) + summary(1) +
             held(86, "it held bytes 4352 to 4607 of /CMDS/asm"),
         marked({86})},
        // One .nib holds one reading: a sector forged in it passes, and
        // only another capture can tell.
        {"a .nib with a forged sector, alone",
         {{"forged.nib", forged}},
         {"forged.nib", "out.rbf", "-o"},
         0,
         "",
         "",
         forged_rbf},
        {"two captures that read a sector well into other bytes",
         {{"a.nib", a}, {"forged.nib", forged}},
         {"--also", "forged.nib", "a.nib", "out.rbf", "-o"},
         1,
         NO_READ + sector_line(149, DOUBTFUL),
         "",
         std::nullopt},
        {"the same, salvaged",
         {{"a.nib", a}, {"forged.nib", forged}},
         {"--salvage", "--also", "forged.nib", "a.nib", "out.rbf", "-o"},
         2,
         "",
         WARNING + sector_line(86, "read from forged.nib") + sector_line(147, "read from forged.nib") +
             sector_line(149, DOUBTFUL) + summary(1, 1) + held(149, "it held bytes 0 to 9 of /README", true),
         marked({149})},
    };
    for (const worn_case &c : cases) {
        expect(c);
    }
}

// -a with --from writes the captures' disk in the form --to names, and a
// WOZ written of a WOZ keeps what the source held beside the disk, its
// META and its INFO's flags, as it would without --also: though a capture
// longer than the source was read where the source's file was.
TEST_F(Worn, WithFromAMergeWrittenAsAWozKeepsWhatTheSourceHeld)
{
    const bytes capture = woz_capture(dos_);
    write_file(at("sound.woz"), capture);
    ASSERT_EQ(run_program(skewdisk_program(), {"--from", "woz", "--to", "woz", "sound.woz", "kept.woz", "-a"}).status,
              0);
    bytes worn = capture;
    spoil_woz(worn, place_of_lsn(86), spoil_data);
    const worn_case c{"a WOZ with a sector lost, and a WOZ of flux",
                      {{"worn.woz", worn}, {"flux.woz", flux_woz_of(dos_)}},
                      {"--from", "woz", "--to", "woz", "--also", "flux.woz", "worn.woz", "out.rbf", "-a"},
                      0,
                      "",
                      "",
                      read_file(at("kept.woz"))};
    expect(c);
}

// A capture of another disk is refused, by its identification sector or
// by more sectors that differ than a worn disk's doubtful few; and so is
// one that cannot be opened or read.
TEST_F(Worn, ACaptureOfAnotherDiskIsRefused)
{
    const bytes a = nib_with({{86, spoil_data}});
    bytes other_name = dos_;
    other_name[15 * BYTES_SECTOR + 31] = 'X'; // the volume's name, in LSN 0 at place 15 of track 0
    bytes other_files = dos_;
    for (std::size_t place = 0; place < 2 * SECTORS + 1; ++place) {
        other_files[(20 * SECTORS) * BYTES_SECTOR + place * BYTES_SECTOR] = 'X'; // 33 free sectors changed
    }
    const worn_case cases[] = {
        {"its LSN 0 differs",
         {{"a.nib", a}, {"other.dsk", other_name}},
         {"--also", "other.dsk", "a.nib", "out.rbf", "-o"},
         1,
         "\nERROR! --also other.dsk is not a capture of the same disk: its identification sector, LSN 0, differs.\n",
         "",
         std::nullopt},
        {"33 of its sectors differ",
         {{"a.nib", a}, {"other.dsk", other_files}},
         {"--salvage", "--also", "other.dsk", "a.nib", "out.rbf", "-o"},
         1,
         "\nERROR! --also other.dsk is not a capture of the same disk: 33 of the 559 sectors both read differ.\n",
         "",
         std::nullopt},
        {"a capture that is not there",
         {{"a.nib", a}},
         {"-v", "--also", "gone.nib", "a.nib", "out.rbf", "-o"},
         1,
         "\nERROR! Unable to Open --also File gone.nib.\n",
         "skewdisk: gone.nib: No such file or directory\n",
         std::nullopt},
        {"a capture that is no disk",
         {{"a.nib", a}, {"bad.woz", "WOZ2 and no more"}},
         {"--also", "bad.woz", "a.nib", "out.rbf", "-o"},
         1,
         "\nERROR! Unable to read --also File bad.woz.\nthe WOZ header is damaged: FF 0A 0D 0A does not follow WOZ1 or "
         "WOZ2, as when a file is sent as text\na bare image that only begins like one is read with --from dsk\n",
         "",
         std::nullopt},
    };
    for (const worn_case &c : cases) {
        expect(c);
    }
}

} // namespace
