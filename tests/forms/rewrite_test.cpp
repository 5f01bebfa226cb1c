// A changed disk written back into its own file: in every form, the
// changed tracks read back as they now are, and every other byte of the
// file is the same, the other tracks' bits, a WOZ's INFO and META, a 2MG's
// header, comment and creator's data, a bare image's tail. A WOZ track
// that needs more blocks moves the rest along; floptool, where installed,
// reads what was written.
#include "forms/form_rewrite.h"
#include "test_flux.h"
#include "test_forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A WOZ 2 track entry gives its start and its length in blocks of this many bytes, the start
// counted from the beginning of the file.
constexpr std::size_t BLOCK = 512;
// 12 bytes of file header, 8 + 60 of INFO, 8 + 160 of TMAP and the 8-byte head of TRKS make 256.
// The chunk's size is the last four bytes of that head, hence TRKS_ENTRIES - 4.
constexpr std::size_t TRKS_ENTRIES = 256; // where encode_woz puts TRKS's entries

// Runs rewrite_form into a scratch buffer and returns just the bytes it reports as written. On a
// refusal the string is empty and the reason is in result. held must be whole tracks of sectors,
// for it is read as track_data.
std::string rewritten(const std::string &file, const read_back &got, const std::string &held, track_set changed,
                      rewrite_result &result)
{
    std::vector<unsigned char> out(MOST_WRITTEN_BYTES);
    result = rewrite_form({bytes_of(file), file.size()}, got.report, reinterpret_cast<const track_data *>(held.data()),
                          changed, out.data());
    return {reinterpret_cast<const char *>(out.data()), result.fault == rewrite_done ? result.size : 0};
}

// New bytes in each sector of the changed tracks.
std::string changed_sectors(const std::string &sectors, track_set changed, unsigned seed)
{
    // The seed must differ from the one the disk was made with: the same seed would give the same
    // bytes, and the tests expect a changed track to differ from the old one.
    std::string result = sectors;
    const std::string fresh = random_disk(sectors.size() / BYTES_TRACK, seed);
    for (std::size_t t = 0; t < sectors.size() / BYTES_TRACK; ++t) {
        if (holds_track(changed, t)) {
            result.replace(t * BYTES_TRACK, BYTES_TRACK, fresh, t * BYTES_TRACK, BYTES_TRACK);
        }
    }
    return result;
}

// The bits of each track of a WOZ 2 by its TRKS entry, and the chunks past TRKS.
struct woz_parts {
    // Indexed like the track numbers as long as the used entries stand in track order, because
    // empty entries are skipped.
    std::vector<std::string> tracks;
    std::string after; // every chunk after TRKS, as it stands
    std::string info;
};

woz_parts parts_of(const std::string &woz)
{
    woz_parts parts;
    // TRKS has 160 entries of 8 bytes: start block in 2, block count in 2, bit count in 4, all
    // little-endian. A block count of 0 marks an entry not in use.
    for (std::size_t t = 0; t < 160; ++t) {
        const std::size_t entry = TRKS_ENTRIES + 8 * t;
        const std::size_t bits = le(woz, entry + 4, 4);
        if (le(woz, entry + 2, 2) != 0) {
            // The bit count is rounded up to bytes: 50,001 bits take 6,251. The rest of the last
            // block is padding and is not compared.
            parts.tracks.push_back(woz.substr(le(woz, entry, 2) * BLOCK, (bits + 7) / 8));
        }
    }
    // The chunk's size counts from its first entry, so this offset is where the next chunk begins.
    parts.after = woz.substr(TRKS_ENTRIES + le(woz, TRKS_ENTRIES - 4, 4));
    // INFO's data starts after the 12-byte file header and its own 8-byte chunk head.
    parts.info = woz.substr(20, 60);
    return parts;
}

// One row of the parameterised test: how to make the file from a DOS-order disk, how to get the
// sectors held for it, and where its tracks lie. Lambdas without captures convert to the plain
// function pointers used here.
struct form_case {
    const char *name;
    disk_form form;
    std::size_t tracks;
    std::string (*file_of)(const std::string &dos);
    std::string (*held_of)(const std::string &file, const read_back &got); // as finding.h's source_sectors
    std::size_t data_at;                                                   // where the tracks lie in the file
    std::size_t track_size;                                                // the bytes of a track there; 0 for a WOZ
};

// For forms that store plain sectors: the held bytes are the file's own, in the file's own sector
// order, taken from past the header if it is a 2MG.
std::string held_in_file(const std::string &file, const read_back &got)
{
    const std::size_t at = got.report.form == form_2mg ? got.report.two_mg_fields.data_offset : 0;
    return file.substr(at, got.report.tracks * BYTES_TRACK);
}

// Nibble and bit-stream forms have no plain sectors in the file to point at, so what is held is
// what decoding gave.
std::string held_as_read(const std::string & /*file*/, const read_back &got)
{
    return sectors_of(got);
}

// Each row pairs a form with bytes that must survive: ten of tail after a bare image, or a 2MG's
// 64-byte header before its tracks and its comment after them. Both track counts and both sector
// orders appear, as does a 2MG that holds nibbles.
const form_case FORM_CASES[] = {
    {"BareWithATail", form_dsk, TRACKS, [](const std::string &dos) { return dos + "and a tail"; }, held_in_file, 0,
     BYTES_TRACK},
    {"Bare40", form_dsk, TRACKS_40, [](const std::string &dos) { return dos; }, held_in_file, 0, BYTES_TRACK},
    {"ProDOSOrder", form_po, TRACKS, [](const std::string &dos) { return in_prodos_order(dos); }, held_in_file, 0,
     BYTES_TRACK},
    {"TwoMgOfDOS", form_2mg, TRACKS, [](const std::string &dos) { return two_mg_with_comment(dos, 0); }, held_in_file,
     64, BYTES_TRACK},
    {"TwoMgOfProDOS", form_2mg, TRACKS,
     [](const std::string &dos) { return two_mg_with_comment(in_prodos_order(dos), 1); }, held_in_file, 64,
     BYTES_TRACK},
    {"TwoMgOfNibbles", form_2mg, TRACKS,
     [](const std::string &dos) { return two_mg_with_comment(in_form(dos, form_nib), 2); }, held_as_read, 64,
     NIB_TRACK_BYTES},
    {"Nib", form_nib, TRACKS, [](const std::string &dos) { return in_form(dos, form_nib); }, held_as_read, 0,
     NIB_TRACK_BYTES},
    {"Nib40", form_nib, TRACKS_40, [](const std::string &dos) { return in_form(dos, form_nib); }, held_as_read, 0,
     NIB_TRACK_BYTES},
    {"WozCapture", form_woz, TRACKS, woz_capture, held_as_read, 0, 0},
    {"Woz40", form_woz, TRACKS_40, [](const std::string &dos) { return in_form(dos, form_woz); }, held_as_read, 0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in form_case's namespace.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const form_case &c, std::ostream *out)
{
    *out << c.name;
}

class RewriteForm : public testing::TestWithParam<form_case> {};

// A form passes when three things hold: the file keeps its size, it reads back as the changed
// disk, and a byte comparison with the old file differs just in the changed tracks.
TEST_P(RewriteForm, ChangedTracksReadBackAndEveryOtherByteStays)
{
    const form_case &c = GetParam();
    const std::string dos = random_disk(c.tracks, 5);
    const std::string file = c.file_of(dos);
    const read_back got = read_as(c.form, file);
    ASSERT_NE(got.sectors, nullptr);
    ASSERT_EQ(got.report.tracks, c.tracks);
    // The first track, one in the middle and the last, 34 or 39, so both ends of the track area
    // are tried.
    const track_set changed = one_track(0) | one_track(7) | one_track(c.tracks - 1);
    const std::string held = changed_sectors(c.held_of(file, got), changed, 6);
    rewrite_result result{};
    const std::string out = rewritten(file, got, held, changed, result);
    ASSERT_EQ(result.fault, rewrite_done);
    ASSERT_EQ(out.size(), file.size());

    // Read back, the disk is the changed one, every sector of it.
    const read_back again = read_as(c.form, out);
    ASSERT_NE(again.sectors, nullptr) << "the file written does not read";
    // A ProDOS-order file holds its sectors in that order, while reading gives DOS order. The swap
    // between the two is its own inverse, so applying in_prodos_order to the held sectors brings
    // them to DOS order.
    const bool prodos = c.form == form_po || (c.form == form_2mg && got.report.two_mg_fields.format == 1);
    EXPECT_TRUE(sectors_of(again) == (prodos ? in_prodos_order(held) : held));

    // A WOZ is compared through its entries and chunks instead of by fixed offsets, since its
    // header also carries a checksum that changes with the tracks.
    if (c.form == form_woz) {
        const woz_parts before = parts_of(file);
        const woz_parts after = parts_of(out);
        ASSERT_EQ(after.tracks.size(), before.tracks.size());
        for (std::size_t t = 0; t < before.tracks.size(); ++t) {
            // Works both ways: an untouched track must be equal, and a changed one must differ, so
            // a rewrite that did nothing would fail.
            EXPECT_EQ(after.tracks[t] == before.tracks[t], !holds_track(changed, t)) << "track " << t;
        }
        EXPECT_EQ(after.after, before.after) << "the chunks after TRKS";
        EXPECT_EQ(after.info, before.info);
        // The CRC is stored at bytes 8 to 11 and covers all that follows, from byte 12 to the end.
        EXPECT_EQ(le(out, 8, 4), plain_crc32(bytes_of(out) + 12, out.size() - 12));
        return;
    }
    for (std::size_t t = 0; t < c.tracks; ++t) {
        // For track 7 of the 2MG of nibbles this is 64 + 7 * 6,656 = 46,656.
        const std::size_t at = c.data_at + t * c.track_size;
        EXPECT_EQ(out.compare(at, c.track_size, file, at, c.track_size) == 0, !holds_track(changed, t))
            << "track " << t;
    }
    // For the bare image with a tail this is 143,360, and the ten bytes after it must be the same.
    const std::size_t end = c.data_at + c.tracks * c.track_size;
    EXPECT_EQ(out.substr(0, c.data_at), file.substr(0, c.data_at)) << "the header";
    EXPECT_EQ(out.substr(end), file.substr(end)) << "what follows the tracks";
}

// The row names become parts of test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Forms, RewriteForm, testing::ValuesIn(FORM_CASES),
                         [](const testing::TestParamInfo<form_case> &param) { return param.param.name; });

// A WOZ whose track 3 is held in 12 blocks, fewer than its bits written
// again need, then META: the tracks after it move along a block.
std::string woz_with_a_short_track(const std::string &dos)
{
    const std::string ours = woz_capture(dos);
    const std::size_t tracks_end = TRKS_ENTRIES + le(ours, TRKS_ENTRIES - 4, 4);
    // 256 + 160 * 8 = 1,536 bytes, or three blocks: everything up to the first track's bits.
    // Starting on a block boundary lets the loop work out each start block from the file's size.
    std::string file = ours.substr(0, 1536);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        const std::size_t entry = TRKS_ENTRIES + 8 * t;
        const std::size_t blocks = t == 3 ? 12 : le(ours, entry + 2, 2);
        std::string bits = ours.substr(le(ours, entry, 2) * BLOCK, blocks * BLOCK);
        // Must come before the bits are appended, while the file's size is still this track's
        // start. Each track adds whole blocks, so the division leaves no remainder.
        put_le(file, entry, 2, file.size() / BLOCK);
        put_le(file, entry + 2, 2, blocks);
        // Twelve blocks hold 12 * 512 * 8 = 49,152 bits, and the entry may not claim more than its
        // blocks contain.
        put_le(file, entry + 4, 4, std::min(le(ours, entry + 4, 4), blocks * BLOCK * 8));
        file += bits;
    }
    put_le(file, TRKS_ENTRIES - 4, 4, file.size() - TRKS_ENTRIES);
    file += ours.substr(tracks_end);
    // Computed last, since it covers the entries, the chunk size and the chunks changed above.
    put_le(file, 8, 4, plain_crc32(bytes_of(file) + 12, file.size() - 12));
    return file;
}

#ifdef FLOPTOOL
std::string through_floptool(const std::string &woz)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "rewrite_floptool";
    std::filesystem::create_directories(dir);
    const std::filesystem::path in = dir / "in.woz";
    const std::filesystem::path out = dir / "out.dsk";
    std::ofstream(in, std::ios::binary).write(woz.data(), static_cast<std::streamsize>(woz.size()));
    // An output from an earlier run must go first, or a conversion that wrote nothing could be
    // judged by the old file.
    std::filesystem::remove(out);
    const std::string command = std::string(FLOPTOOL) + " flopconvert woz a2_16sect_dos '" + in.string() + "' '" +
                                out.string() + "' >/dev/null 2>&1";
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. If no output was made, the string returned is empty and the caller's comparison
    // fails.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream back(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(back), std::istreambuf_iterator<char>()};
}
#endif

TEST(RewriteWoz, ATrackThatNeedsMoreBlocksMovesTheTracksAfterIt)
{
    const std::string dos = random_disk(TRACKS, 7);
    const std::string file = woz_with_a_short_track(dos);
    const read_back got = read_as(form_woz, file);
    ASSERT_EQ(got.report.woz, woz_sound);
    // Track 3 outgrows its blocks, and track 20 is both moved and rewritten, so its new bits must
    // land at the shifted start.
    const track_set changed = one_track(3) | one_track(20);
    const std::string held = changed_sectors(dos, changed, 8);
    rewrite_result result{};
    const std::string out = rewritten(file, got, held, changed, result);
    ASSERT_EQ(result.fault, rewrite_done);
    EXPECT_EQ(out.size(), file.size() + BLOCK);
    // The entry must show the growth from 12 blocks to 13, which accounts for the 512 bytes added
    // to the file.
    EXPECT_EQ(le(out, TRKS_ENTRIES + 8 * 3 + 2, 2), 13U);

    const read_back again = read_as(form_woz, out);
    ASSERT_NE(again.sectors, nullptr);
    EXPECT_TRUE(sectors_of(again) == held);
    EXPECT_EQ(again.report.woz_fields.stored_crc, again.report.woz_fields.computed_crc);
    EXPECT_STREQ(again.report.woz_fields.title, WOZ_TITLE);
    const woz_parts before = parts_of(file);
    const woz_parts after = parts_of(out);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        EXPECT_EQ(after.tracks[t] == before.tracks[t], !holds_track(changed, t)) << "track " << t;
    }
    // The place of these chunks is found through TRKS's size, so this also fails if that size was
    // not raised along with the data.
    EXPECT_EQ(after.after, before.after) << "META and what follows TRKS";
#ifdef FLOPTOOL
    EXPECT_TRUE(through_floptool(out) == held) << "floptool reads another disk";
#endif
}

// A WOZ 1 of the disk: its tracks in records of 6,656 bytes.
std::string woz1_of(const std::string &dos)
{
    const std::string ours = in_form(dos, form_woz);
    // Header, INFO and TMAP end at 248 and serve for both versions once the version marks are
    // changed. The TMAP numbers then select records instead of entries.
    std::string file = ours.substr(0, 248);
    file[3] = '1';
    file[20] = 1; // INFO version 1
    std::string records;
    for (std::size_t t = 0; t < TRACKS; ++t) {
        const std::size_t entry = TRKS_ENTRIES + 8 * t;
        const std::size_t bits = le(ours, entry + 4, 4);
        std::string record = ours.substr(le(ours, entry, 2) * BLOCK, (bits + 7) / 8);
        // Lengthened before the fields are set, because they lie in the last ten bytes: bytes used
        // at 6646, bit count at 6648 and splice point at 6650, where FFFF means none.
        record.resize(6656, '\0');
        put_le(record, 6646, 2, (bits + 7) / 8);
        put_le(record, 6648, 2, bits);
        put_le(record, 6650, 2, 0xFFFF);
        records += record;
    }
    file += "TRKS" + std::string(4, '\0') + records;
    // The TRKS head starts at 248, so its size field is at 252 and the records begin at 256. For
    // 35 tracks the size is 35 * 6,656 = 232,960.
    put_le(file, 252, 4, records.size());
    put_le(file, 8, 4, plain_crc32(bytes_of(file) + 12, file.size() - 12));
    return file;
}

TEST(RewriteWoz, AWoz1KeepsItsRecords)
{
    const std::string dos = random_disk(TRACKS, 9);
    const std::string file = woz1_of(dos);
    const read_back got = read_as(form_woz, file);
    ASSERT_NE(got.sectors, nullptr);
    ASSERT_EQ(got.report.woz_fields.version, 1U);
    const track_set changed = one_track(1) | one_track(34);
    const std::string held = changed_sectors(dos, changed, 10);
    rewrite_result result{};
    const std::string out = rewritten(file, got, held, changed, result);
    ASSERT_EQ(result.fault, rewrite_done);
    // Records have a fixed size, so nothing moves and each one can be compared at its old offset.
    // Record 1, for example, starts at 256 + 6,656 = 6,912.
    ASSERT_EQ(out.size(), file.size());
    const read_back again = read_as(form_woz, out);
    ASSERT_NE(again.sectors, nullptr);
    EXPECT_TRUE(sectors_of(again) == held);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        const std::size_t at = 256 + t * 6656;
        EXPECT_EQ(out.compare(at, 6656, file, at, 6656) == 0, !holds_track(changed, t)) << "record " << t;
    }
}

TEST(RewriteWoz, WhatCannotBeWrittenAloneIsRefused)
{
    const std::string dos = random_disk(TRACKS, 11);
    const track_set changed = one_track(4);
    // Track 5 read from track 4's bits: writing either would change both.
    std::string shared = in_form(dos, form_woz);
    // TMAP's data starts at 88 and has one byte per quarter track. Track 5 is quarter track 20,
    // and with its neighbours 19 and 21 it is pointed at entry 4.
    for (std::size_t q = 19; q <= 21; ++q) {
        shared[88 + q] = 4;
    }
    // Flux, which is never written.
    const std::string flux = flux_woz_of(dos);
    // Track 4's bits across track 5's.
    std::string overlapping = in_form(dos, form_woz);
    // This is the block count of track 4's entry. At 14 blocks it reaches into the block where
    // track 5 starts.
    put_le(overlapping, TRKS_ENTRIES + 8 * 4 + 2, 2, 14);
    const struct {
        const char *name;
        std::string file;
        rewrite_fault fault;
    } cases[] = {
        {"a track shared", shared, rewrite_shared_track},
        {"flux", flux, rewrite_flux},
        {"overlapping blocks", overlapping, rewrite_layout},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = c.file;
        // The checksum is brought up to date after the edits, so a refusal comes from the layout
        // itself and not from a stale CRC.
        put_le(file, 8, 4, plain_crc32(bytes_of(file) + 12, file.size() - 12));
        // The report is filled in by hand and the file is not read first, so the refusal has to
        // come from what rewrite_form finds in the bytes.
        read_back got{};
        got.report.form = form_woz;
        got.report.tracks = TRACKS;
        rewrite_result result{};
        (void)rewritten(file, got, dos, changed, result);
        EXPECT_EQ(result.fault, c.fault);
    }
}

} // namespace
