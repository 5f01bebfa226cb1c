// Every form holds a disk of 35 to 40 tracks, writes them all and tells
// how many it read; of a form of tracks, those past 35 on which no address
// field names its own track are no part of the disk, as a 40-track drive
// reads them of a 35-track one.
#include "forms/forms.h"
#include "forms/nib.h"
#include "test_damage.h"
#include "test_forms.h"
#include "test_forty_tracks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

TEST(FormTracks, EveryFormWritesAndReadsThirtyFiveToFortyTracks)
{
    const disk_form forms[] = {form_dsk, form_po, form_2mg, form_nib, form_woz};
    for (const std::size_t tracks : {TRACKS, std::size_t{36}, TRACKS_40}) {
        const std::string dos = random_disk(tracks, static_cast<unsigned>(tracks));
        for (const disk_form form : forms) {
            SCOPED_TRACE(std::string(form_name(form)) + ", " + std::to_string(tracks) + " tracks");
            const std::string file = in_form(dos, form);
            const std::size_t sizes[] = {tracks * BYTES_TRACK, tracks * BYTES_TRACK, 64 + tracks * BYTES_TRACK,
                                         tracks * NIB_TRACK_BYTES, woz_written_bytes(tracks)};
            EXPECT_EQ(file.size(), sizes[form]);
            EXPECT_EQ(recognise_form({reinterpret_cast<const unsigned char *>(file.data()), file.size()}, true),
                      bare_form(form) ? form_dsk : form);
            const read_back got = read_as(form, file);
            ASSERT_NE(got.sectors, nullptr);
            EXPECT_EQ(got.report.tracks, tracks);
            EXPECT_EQ(sectors_of(got), dos);
            if (form == form_2mg) {
                EXPECT_EQ(le(file, 0x14, 4), tracks * 8); // 512-byte blocks
                EXPECT_EQ(le(file, 0x1C, 4), tracks * BYTES_TRACK);
            }
            if (form == form_nib) {
                const std::string in_a_2mg = two_mg(file, 2);
                const read_back in_2mg = read_as(form_2mg, in_a_2mg);
                ASSERT_NE(in_2mg.sectors, nullptr);
                EXPECT_EQ(in_2mg.report.tracks, tracks);
                EXPECT_EQ(sectors_of(in_2mg), dos);
            }
            if (form == form_woz) {
                EXPECT_EQ(static_cast<unsigned char>(file[88 + 4 * (tracks - 1)]), tracks - 1);
                if (tracks < TRACKS_40) {
                    EXPECT_EQ(static_cast<unsigned char>(file[88 + 4 * tracks]), 0xFF);
                }
            }
        }
    }
}

// A .nib of 40 tracks made of a disk of fewer, as a drive that steps
// further reads it, tracks past the disk's last as change makes them.
std::string nib_of_40(const std::string &dos, const std::function<void(std::string &, std::size_t)> &change)
{
    std::string nib = in_form(dos, form_nib);
    nib.resize(NIB_BYTES_40, '\xFF');
    for (std::size_t track = dos.size() / BYTES_TRACK; track < TRACKS_40; ++track) {
        change(nib, track);
    }
    return nib;
}

TEST(FormTracks, TracksPastTheDiskHoldNothingOfIt)
{
    const std::string dos_35 = random_disk(TRACKS, 60);
    const std::string dos_36 = random_disk(36, 61);
    const std::string dos_40 = random_disk(TRACKS_40, 62);
    const auto nothing = [](std::string &, std::size_t) {};
    const auto noise = [](std::string &nib, std::size_t track) {
        std::mt19937 generator(static_cast<unsigned>(track));
        for (std::size_t i = 0; i < NIB_TRACK_BYTES; ++i) {
            nib[track * NIB_TRACK_BYTES + i] = static_cast<char>(generator() | 0x80U);
        }
    };
    // The head half over the last track of the disk: its fields, naming it.
    const auto last_track_again = [](std::string &nib, std::size_t track) {
        nib.replace(track * NIB_TRACK_BYTES, NIB_TRACK_BYTES,
                    nib.substr((TRACKS - 1) * NIB_TRACK_BYTES, NIB_TRACK_BYTES));
    };
    std::string one_bad = in_form(dos_40, form_nib);
    const std::size_t data = fields(one_bad, 39, 0xAD).at(4);
    const unsigned bad_sector = sector_named(one_bad, fields(one_bad, 39, 0x96).at(4));
    one_bad[data + 50] = static_cast<char>(one_bad[data + 50] == '\x96' ? '\x97' : '\x96');
    std::string gap = in_form(dos_40, form_nib);
    gap.replace(37 * NIB_TRACK_BYTES, NIB_TRACK_BYTES, NIB_TRACK_BYTES, '\xFF');

    const struct {
        const char *name;
        std::string nib;
        std::size_t tracks;
        std::size_t unreadable;
        std::string sectors; // the disk's, where every one reads
    } cases[] = {
        {"a 35-track disk, tracks 35 to 39 of sync bytes", nib_of_40(dos_35, nothing), TRACKS, 0, dos_35},
        {"a 35-track disk, tracks 35 to 39 of noise", nib_of_40(dos_35, noise), TRACKS, 0, dos_35},
        {"a 35-track disk, track 34 read again past it", nib_of_40(dos_35, last_track_again), TRACKS, 0, dos_35},
        {"a 36-track disk", nib_of_40(dos_36, nothing), 36, 0, dos_36},
        {"a 40-track disk", in_form(dos_40, form_nib), TRACKS_40, 0, dos_40},
        {"a 40-track disk with a sector at fault on track 39", one_bad, TRACKS_40, 1, ""},
        {"a 40-track disk with track 37 blank", gap, TRACKS_40, SECTORS, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const read_back got = read_as(form_nib, c.nib);
        EXPECT_EQ(got.report.tracks, c.tracks);
        EXPECT_EQ(got.report.unreadable, c.unreadable);
        if (c.unreadable == 0) {
            ASSERT_NE(got.sectors, nullptr);
            EXPECT_EQ(sectors_of(got), c.sectors);
        } else {
            EXPECT_EQ(got.sectors, nullptr);
            EXPECT_EQ(got.report.fault, form_sectors);
        }
    }
    EXPECT_EQ(read_as(form_nib, one_bad).report.sectors[39][bad_sector], sector_data_checksum);
    EXPECT_EQ(read_as(form_nib, gap).report.sectors[37][0], sector_missing);

    // A WOZ of 40 tracks whose last five hold no bits that make a field.
    std::string woz = in_form(dos_40, form_woz);
    for (std::size_t track = TRACKS; track < TRACKS_40; ++track) {
        woz.replace(le(woz, 256 + 8 * track, 2) * 512, MOST_ENCODED_TRACK_BYTES, MOST_ENCODED_TRACK_BYTES, '\0');
    }
    woz.replace(8, 4, 4, '\0'); // its CRC-32 not computed
    const read_back from_woz = read_as(form_woz, woz);
    ASSERT_NE(from_woz.sectors, nullptr);
    EXPECT_EQ(from_woz.report.tracks, TRACKS);
    EXPECT_EQ(sectors_of(from_woz), dos_40.substr(0, TOTAL_BYTES));
}

// A read of chosen tracks, as the read-back asks of what skewdisk writes:
// the same sectors there as a read of every track gives, and nothing
// written elsewhere; a sector lost on another track is none of its
// business, one lost on a chosen track, or a chosen track the file does
// not hold, fails it. The CRC-32 that covers a WOZ's every track is left
// to a read of every track.
TEST(FormTracks, AReadOfChosenTracksReadsThoseAsAReadOfEveryTrackDoes)
{
    constexpr std::size_t DISK_TRACKS = 38;
    constexpr unsigned char UNTOUCHED = 0xA5;
    const std::string dos = random_disk(DISK_TRACKS, 70);
    const track_set chosen = one_track(0) | one_track(17) | one_track(DISK_TRACKS - 1);
    const auto read_chosen = [](disk_form form, const std::string &file, track_set tracks, image_40 &into,
                                form_report &report) {
        std::memset(into.data, UNTOUCHED, sizeof into.data);
        return read_form_tracks(form, {bytes_of(file), file.size()}, tracks, into.data, report);
    };
    const struct {
        const char *name;
        disk_form form;
        std::string file;
    } sound[] = {
        {"dsk", form_dsk, in_form(dos, form_dsk)}, {"po", form_po, in_form(dos, form_po)},
        {"2mg", form_2mg, in_form(dos, form_2mg)}, {"nib", form_nib, in_form(dos, form_nib)},
        {"woz", form_woz, in_form(dos, form_woz)}, {"2mg of nibbles", form_2mg, two_mg(in_form(dos, form_nib), 2)},
    };
    for (const auto &c : sound) {
        SCOPED_TRACE(c.name);
        const read_back whole = read_as(c.form, c.file);
        ASSERT_NE(whole.sectors, nullptr);
        auto image = std::make_unique<image_40>();
        form_report report{};
        const track_data *sectors = read_chosen(c.form, c.file, chosen, *image, report);
        ASSERT_NE(sectors, nullptr);
        EXPECT_EQ(report.fault, form_sound);
        for (std::size_t track = 0; track < TRACKS_40; ++track) {
            SCOPED_TRACE("track " + std::to_string(track));
            if (holds_track(chosen, track)) {
                EXPECT_EQ(std::memcmp(sectors[track], whole.sectors[track], BYTES_TRACK), 0);
            } else if (sectors == image->data) {
                const unsigned char *bytes = image->data[track][0];
                EXPECT_TRUE(std::all_of(bytes, bytes + BYTES_TRACK, [](unsigned char b) { return b == UNTOUCHED; }));
            }
        }
    }

    std::string woz_crc_wrong = in_form(dos, form_woz);
    woz_crc_wrong[8] = static_cast<char>(woz_crc_wrong[8] ^ 1);
    const struct {
        const char *name;
        disk_form form;
        std::string file;
        std::size_t lost_on; // the track a sector is lost on; 0 for none
    } damaged[] = {
        {".nib, a sector lost on track 5", form_nib, in_form(dos, form_nib), 5},
        {".nib, a sector lost on track 17", form_nib, in_form(dos, form_nib), 17},
        {"WOZ, a sector lost on track 5", form_woz, in_form(dos, form_woz), 5},
        {"WOZ, a sector lost on track 17", form_woz, in_form(dos, form_woz), 17},
        {"WOZ, its CRC-32 wrong", form_woz, woz_crc_wrong, 0},
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.name);
        std::string file = c.file;
        if (c.lost_on != 0 && c.form == form_nib) {
            spoil_nib(file, {c.lost_on, 3}, spoil_data);
        } else if (c.lost_on != 0) {
            spoil_woz(file, {c.lost_on, 3}, spoil_data);
        }
        EXPECT_EQ(read_as(c.form, file).sectors, nullptr);
        const std::size_t unreadable = c.lost_on != 0 && holds_track(chosen, c.lost_on) ? 1 : 0;
        auto image = std::make_unique<image_40>();
        form_report report{};
        EXPECT_EQ(read_chosen(c.form, file, chosen, *image, report) == nullptr, unreadable != 0);
        EXPECT_EQ(report.unreadable, unreadable);
        // A track past the disk's last, chosen, is a track not read.
        EXPECT_EQ(read_chosen(c.form, file, chosen | one_track(DISK_TRACKS), *image, report), nullptr);
        EXPECT_EQ(report.unreadable, unreadable + SECTORS);
    }
}

} // namespace
