// WOZ 2.1 files that keep tracks as flux: read to the same sectors as
// their bits, the flux first where a track has both, and each way the
// FLUX chunk and its tracks can be wrong.
#include "forms/forms.h"
#include "forms/woz/woz.h"

#include "flux_grid.h"
#include "identify/fault_words.h"
#include "image_conversion/image_conversion.h"
#include "test_flux.h"
#include "test_image.h"
#include "test_woz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

// Bit t of a track mask stands for track t, so for 35 tracks this is the low 35 bits, 0x7FFFFFFFF.
// The shift is done in 64 bits because 35 is past the width of a 32-bit int.
constexpr std::uint64_t ALL_TRACKS = (std::uint64_t{1} << TRACKS) - 1;
// Each A sets the two odd bits of its four and the leading 2 sets bit 33, which gives tracks 1, 3,
// 5 up to 33: 17 of them.
constexpr std::uint64_t ODD_TRACKS = 0x2AAAAAAAAULL & ALL_TRACKS;

// The seed fixes the whole disk: std::mt19937 gives the same numbers on any platform, and the cast
// keeps the low eight bits of each. Tests that need two disks that differ pass two seeds.
std::unique_ptr<image> random_image(unsigned seed)
{
    auto result = new_image(0);
    std::mt19937 generator(seed);
    for (auto &track : result->data) {
        for (auto &sector : track) {
            for (auto &b : sector) {
                b = static_cast<unsigned char>(generator());
            }
        }
    }
    return result;
}

// Turns a track mask into the number of tracks it names, 17 for ODD_TRACKS, as a size_t to be
// compared with facts.flux_tracks.
std::size_t bits_of(std::uint64_t tracks)
{
    return static_cast<std::size_t>(std::popcount(tracks));
}

// One random disk is written as a WOZ of bits by encode_woz and, for each row, as one with flux by
// flux_woz. Each must decode to the disk itself, and the two decoded images must agree byte for
// byte.
TEST(WozFlux, TracksKeptOnlyAsFluxReadAsTheirBitsDo)
{
    const auto physical = random_image(50);
    bytes bit_woz(WOZ_WRITTEN_BYTES);
    // The vector has its full size before encode_woz writes into it. The argument is evaluated
    // before resize runs, so the file is complete when the vector is then set to the length
    // encode_woz returned.
    bit_woz.resize(encode_woz(physical->data, TRACKS, nullptr, "skewdisk test", bit_woz.data()));
    const decoded from_bits = decode(bit_woz);
    expect_every_sector(from_bits, *physical);
    flux_drive slow_and_jittery;
    slow_and_jittery.cell = 31.25;
    slow_and_jittery.speed_error = 0.03;
    slow_and_jittery.wow = 0.01;
    slow_and_jittery.jitter = 4;
    slow_and_jittery.noise_every = 17;
    const struct {
        const char *name;
        std::uint64_t flux, bits;
        flux_drive drive;
    } rows[] = {
        {"every track only as flux", ALL_TRACKS, 0, {}},
        {"the odd tracks only as flux, the even only as bits", ODD_TRACKS, ALL_TRACKS & ~ODD_TRACKS, {}},
        {"every track only as flux, from a drive 3 % slow and jittery", ALL_TRACKS, 0, slow_and_jittery},
        {"track 0 only as flux", 1, ALL_TRACKS & ~std::uint64_t{1}, slow_and_jittery},
        {"every track only as flux, from a worn disk: 5 % fast, drifting and wavering 2 %, gaussian jitter of 2.5",
         ALL_TRACKS, 0, drive_at({1.05, 2.5, 0.02, 0.02, 0}, 29)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so that no track mask or drive setting carries over from the row
        // before.
        flux_woz_plan plan;
        plan.flux_tracks = row.flux;
        plan.bit_tracks = row.bits;
        plan.drive = row.drive;
        const bytes file = flux_woz(physical->data, plan);
        const decoded got = decode(file);
        expect_every_sector(got, *physical);
        EXPECT_EQ(std::memcmp(got.physical->data, from_bits.physical->data, TOTAL_BYTES), 0);
        // INFO of version 3 is what brings in the fields for flux; the faults test below shows the
        // flux going unread when the version is set to 2.
        EXPECT_EQ(got.facts.info_version, 3U);
        EXPECT_EQ(got.facts.flux_tracks, bits_of(row.flux));
        EXPECT_EQ(got.facts.stored_crc, got.facts.computed_crc);
    }
}

// Where a track is kept both ways, its flux is read, and its bits only
// where the flux loses a sector (or, as a salvage reads, always): then for
// every sector, and one that they read into other bytes is doubtful. The
// bits here are of another disk than the flux, so that which was read
// shows, and the two differ in every sector.
TEST(WozFlux, FluxIsReadBeforeTheBitsOfTheSameTrack)
{
    const auto bits_disk = random_image(51);
    const auto flux_disk = random_image(52);
    constexpr std::size_t TRACK = 20;
    constexpr std::size_t SECTOR = 9;
    // flux_tracks is left as the plan has it by default, which puts flux on every track; the
    // checks below rest on that, since a whole disk is expected to come from flux_source.
    flux_woz_plan plan;
    plan.bit_tracks = ALL_TRACKS;
    plan.flux_source = flux_disk->data;
    const bytes sound = flux_woz(bits_disk->data, plan);
    expect_every_sector(decode(sound), *flux_disk);
    // With ways_every the bits are read even though the flux lost nothing. They hold another disk,
    // so all 560 sectors come out doubtful while the file itself still counts as sound.
    const decoded every_way = decode(sound, ways_every);
    ASSERT_EQ(every_way.fault, woz_sound);
    EXPECT_EQ(std::count(&every_way.faults[0][0], &every_way.faults[0][0] + TOTAL_SECTORS, sector_doubtful),
              TOTAL_SECTORS);

    // Runs inside flux_woz and replaces the flux of track 20 with one made from the same bits
    // after sector 9 was spoilt. It holds plan by reference, so it uses the drive as it stands
    // when flux_woz is called.
    plan.edit = [&](std::size_t track, flux_list &flux) {
        if (track == TRACK) {
            flux = flux_of(spoilt(loop_of(flux_disk->data[TRACK], TRACK), SECTOR).bits,
                           loop_of(flux_disk->data[TRACK], TRACK).count, plan.drive);
        }
    };
    const decoded got = decode(flux_woz(bits_disk->data, plan));
    ASSERT_EQ(got.fault, woz_sound);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        for (std::size_t s = 0; s < SECTORS; ++s) {
            SCOPED_TRACE("track " + std::to_string(t) + ", sector " + std::to_string(s));
            const bool from_bits = t == TRACK && s == SECTOR;
            // Sector 9 of track 20 is lost in the flux and has one reading left, that of the bits,
            // so it counts as read. To get it the bits of the whole track were read, and they
            // disagree with the other 15 sectors, which become doubtful. On the other tracks the
            // bits were not consulted.
            EXPECT_EQ(got.faults[t][s], t != TRACK || from_bits ? sector_read : sector_doubtful);
            // A doubtful sector keeps the bytes of the flux; the bits supply sector 9 of track 20
            // alone.
            EXPECT_EQ(
                std::memcmp(got.physical->data[t][s], (from_bits ? bits_disk : flux_disk)->data[t][s], BYTES_SECTOR),
                0);
        }
    }

    // Bits of the disk that the flux is of agree with it: nothing doubtful.
    flux_woz_plan same = plan;
    // With no separate source the flux is made from the same disk as the bits.
    same.flux_source = nullptr;
    // The edit copied from plan would still put the flux of flux_disk on track 20, so it has to be
    // replaced by one that spoils the track of bits_disk.
    same.edit = [&](std::size_t track, flux_list &flux) {
        if (track == TRACK) {
            flux = flux_of(spoilt(loop_of(bits_disk->data[TRACK], TRACK), SECTOR).bits,
                           loop_of(bits_disk->data[TRACK], TRACK).count, same.drive);
        }
    };
    expect_every_sector(decode(flux_woz(bits_disk->data, same), ways_every), *bits_disk);

    // Without its bits, that sector is not read, for its fault in the flux.
    plan.bit_tracks = ALL_TRACKS & ~(std::uint64_t{1} << TRACK);
    // plan still carries its edit, so sector 9 of track 20 is spoilt in the flux and has no bits
    // to fall back on.
    const decoded alone = decode(flux_woz(bits_disk->data, plan));
    ASSERT_EQ(alone.fault, woz_sound);
    EXPECT_EQ(alone.faults[TRACK][SECTOR], sector_data_checksum);
    EXPECT_TRUE(untouched(alone.physical->data[TRACK][SECTOR]));
    // The other 559 sectors are read, among them the 15 on track 20 that were doubtful before:
    // with no bits for that track nothing contradicts its flux.
    EXPECT_EQ(std::count(&alone.faults[0][0], &alone.faults[0][0] + TOTAL_SECTORS, sector_read), TOTAL_SECTORS - 1);
}

// Offset of the eight-byte TRKS entry for a track's flux: two bytes of starting block, two of
// block count, four of byte count. The edits and the expected messages both go through it, so they
// speak of the same fields.
std::size_t entry_of(std::size_t track)
{
    return FLUX_WOZ_TRKS + 8 * (FLUX_ENTRY_0 + track);
}

// Reads a little-endian number by starting at its last byte: 34 12 gives 0x12 and then 0x1234. An
// offset past the end of the file makes at() throw rather than read beyond the vector.
std::size_t field(const bytes &file, std::size_t at, std::size_t count)
{
    std::size_t value = 0;
    for (std::size_t i = count; i > 0; --i) {
        value = (value << 8) | file.at(at + i - 1);
    }
    return value;
}

// The first line a user is told of why the file was not read, if any.
std::string first_line_told(const bytes &file)
{
    auto dos = new_image();
    auto scratch = new_image();
    form_report report{};
    if (read_form(form_woz, file, true, dos->data, report) != nullptr) {
        return "";
    }
    fault_line lines[2];
    // lines[0] is used only if the count returned says that a line was filled in.
    return describe_form_fault(report, 1, lines) > 0 ? lines[0] : "";
}

// What that line must say, from the file's own fields.
std::string told_of(woz_fault fault, sector_fault sectors, std::size_t track, const bytes &file)
{
    // The numbers are taken from the file after its edit, so the expected text follows whatever
    // the case wrote. For a track of 100 blocks, which hold 51200 bytes, the byte-count case
    // writes 51201 and both figures must appear in the message.
    const std::string t = std::to_string(track);
    const std::size_t at = field(file, entry_of(track), 2) * 512;
    const std::size_t blocks = field(file, entry_of(track) + 2, 2);
    const std::size_t count = field(file, entry_of(track) + 4, 4);
    switch (fault) {
    case woz_flux_cut_short:
        return "the WOZ file is cut short: the flux of track " + t + " runs from byte " + std::to_string(at) + " to " +
               std::to_string(at + count) + ", past its end at byte " + std::to_string(file.size());
    case woz_flux_count:
        return "the WOZ file is damaged: the flux of track " + t + " is said to be " + std::to_string(count) +
               " bytes long, more than its " + std::to_string(blocks) + " blocks of 512 bytes hold";
    case woz_flux_largest:
        return "the WOZ file is damaged: the flux of track " + t + " takes " + std::to_string(blocks) +
               " blocks, but its INFO chunk says the largest flux track takes " +
               std::to_string(field(file, FLUX_WOZ_INFO + 48, 2));
    default:
        break;
    }
    if (sectors == sector_read) {
        return "";
    }
    // EVERY_TRACK is 101 and no track of the disk; where every track fails, the first line told is
    // that of track 0.
    return "track " + std::string(track < TRACKS ? t : "0") + ", sectors 0 to 15: " + sector_fault_text(sectors);
}

// Each case builds a fresh file, changes a few bytes, mends the CRC-32 and decodes it. A fault of
// the file is checked against the facts reported with it, a fault of sectors against all 560 of
// them.
TEST(WozFlux, FaultsOfTheFluxSayWhichTrackAndWhere)
{
    constexpr std::size_t NOWHERE_TRACK = 100; // the first track of the most blocks
    constexpr std::size_t EVERY_TRACK = 101;
    struct fault_case {
        const char *name;
        // A plain function pointer, so an edit can capture nothing and must work out its values
        // from the file it is given.
        void (*edit)(bytes &file);
        std::uint64_t bit_tracks;
        woz_fault fault;
        std::size_t track; // the one it names, or the one whose sectors are at fault
        sector_fault sectors;
    };
    const fault_case cases[] = {
        {"track 7's flux begins past the end", [](bytes &f) { put_field(f, entry_of(7), 2, f.size() / 512 + 1); }, 0,
         woz_flux_cut_short, 7, sector_read},
        {"track 30's flux runs past the end", [](bytes &f) { put_field(f, entry_of(30), 2, f.size() / 512 - 1); }, 0,
         woz_flux_cut_short, 30, sector_read},
        {"track 3's byte count more than its blocks hold",
         [](bytes &f) { put_field(f, entry_of(3) + 4, 4, field(f, entry_of(3) + 2, 2) * 512 + 1); }, 0, woz_flux_count,
         3, sector_read},
        {"INFO's largest flux track too small",
         [](bytes &f) { put_field(f, FLUX_WOZ_INFO + 48, 2, field(f, FLUX_WOZ_INFO + 48, 2) - 1); }, 0,
         woz_flux_largest, NOWHERE_TRACK, sector_read},
        {"track 12's flux all 255s",
         [](bytes &f) {
             // In a WOZ's flux a byte of 255 adds to the interval and carries it on into the next
             // byte, so a track of nothing else never completes one.
             const std::size_t at = field(f, entry_of(12), 2) * 512;
             std::fill_n(f.begin() + static_cast<std::ptrdiff_t>(at), field(f, entry_of(12) + 4, 4), 255);
         },
         0, woz_sound, 12, sector_no_flux},
        {"track 12's byte count 0", [](bytes &f) { put_field(f, entry_of(12) + 4, 4, 0); }, 0, woz_sound, 12,
         sector_no_flux},
        {"track 12's flux all 255s, its bits kept",
         [](bytes &f) {
             // The same damage as above, but with the track's bits kept: they give all 16 sectors,
             // and none is doubtful because the flux read nothing that could differ.
             const std::size_t at = field(f, entry_of(12), 2) * 512;
             std::fill_n(f.begin() + static_cast<std::ptrdiff_t>(at), field(f, entry_of(12) + 4, 4), 255);
         },
         std::uint64_t{1} << 12, woz_sound, 12, sector_read},
        {"FLUX naming track 12's entry from quarter track 4t + 1 only",
         [](bytes &f) {
             // The FLUX map is the last 160 bytes of the file, one for each quarter track. Track
             // 12 sits at 4 * 12 = 48; with 47 and 48 set to 0xFF, for no track, entry 49 alone
             // still leads to its flux.
             const std::size_t map = f.size() - 160;
             f[map + 47] = 0xFF;
             f[map + 48] = 0xFF;
         },
         0, woz_sound, 12, sector_read},
        {"INFO naming no FLUX block", [](bytes &f) { put_field(f, FLUX_WOZ_INFO + 46, 2, 0); }, 0, woz_sound,
         EVERY_TRACK, sector_no_track},
        {"INFO of version 2", [](bytes &f) { f[FLUX_WOZ_INFO] = 2; }, 0, woz_sound, EVERY_TRACK, sector_no_track},
    };
    const auto physical = random_image(53);
    flux_woz_plan plan;
    const bytes ours = flux_woz(physical->data, plan);
    // The first track whose blocks are the most.
    std::size_t largest_track = 0;
    // The strict comparison keeps the lowest track among equals, which is the one the reader is
    // expected to name when INFO's largest is one block too small.
    for (std::size_t t = 0; t < TRACKS; ++t) {
        if (field(ours, entry_of(t) + 2, 2) > field(ours, entry_of(largest_track) + 2, 2)) {
            largest_track = t;
        }
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        plan.bit_tracks = c.bit_tracks;
        bytes file = flux_woz(physical->data, plan);
        c.edit(file);
        // Must follow the edit: otherwise the changed bytes would no longer match the stored
        // CRC-32, and that mismatch would be a second fault beside the one under test.
        put_crc(file);
        const decoded got = decode(file);
        EXPECT_EQ(got.fault, c.fault);
        const std::size_t track = c.track == NOWHERE_TRACK ? largest_track : c.track;
        EXPECT_EQ(first_line_told(file), told_of(c.fault, c.sectors, track, file));
        if (c.fault != woz_sound) {
            EXPECT_EQ(got.facts.flux_track, track);
            EXPECT_EQ(got.facts.flux_at, field(file, entry_of(track), 2) * 512);
            EXPECT_EQ(got.facts.flux_blocks, field(file, entry_of(track) + 2, 2));
            EXPECT_EQ(got.facts.flux_bytes, field(file, entry_of(track) + 4, 4));
            EXPECT_EQ(got.facts.largest_flux, field(file, FLUX_WOZ_INFO + 48, 2));
            continue;
        }
        for (std::size_t t = 0; t < TRACKS; ++t) {
            for (std::size_t s = 0; s < SECTORS; ++s) {
                SCOPED_TRACE("track " + std::to_string(t) + ", sector " + std::to_string(s));
                // A sector fault is confined to the track the case names, or covers the disk for
                // EVERY_TRACK; a case that expects sector_read wants the whole disk back.
                const sector_fault expected = c.track == EVERY_TRACK || t == track ? c.sectors : sector_read;
                EXPECT_EQ(got.faults[t][s], expected);
                if (expected == sector_read) {
                    EXPECT_EQ(std::memcmp(got.physical->data[t][s], physical->data[t][s], BYTES_SECTOR), 0);
                } else {
                    EXPECT_TRUE(untouched(got.physical->data[t][s]));
                }
            }
        }
    }
}

#ifdef FLOPTOOL
std::filesystem::path scratch(const char *name)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "woz_flux_floptool";
    std::filesystem::create_directories(dir);
    return dir / name;
}
#endif

// floptool reads a WOZ's flux with a loop of its own, each track once from
// the index: where no field runs across it, its sectors must be ours.
TEST(WozFluxFloptool, FloptoolReadsOurFluxToTheSameSectors)
{
#ifndef FLOPTOOL
    GTEST_SKIP() << "floptool not found";
#else
    const auto dos = random_image(54);
    auto physical = new_image();
    // floptool writes its .dsk in DOS order, while flux_woz takes sectors in physical order.
    DOS_to_physical(dos->data, physical->data);
    flux_woz_plan plan;
    plan.drive.cell = 31.25;
    plan.drive.speed_error = 0.01;
    plan.drive.jitter = 2;
    const bytes file = flux_woz(physical->data, plan);
    ASSERT_EQ(decode(file).fault, woz_sound);
    expect_every_sector(decode(file), *physical);
    const auto in = scratch("flux.woz");
    const auto out = scratch("flux.dsk");
    {
        // The block closes the stream, and so flushes the file, before floptool opens it.
        std::ofstream stream(in, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    // A result left by an earlier run could otherwise be compared in place of this one's.
    std::filesystem::remove(out);
    const std::string command = std::string(FLOPTOOL) + " flopconvert woz a2_16sect_dos '" + in.string() + "' '" +
                                out.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "this floptool does not read a WOZ's flux";
    }
    std::ifstream stream(out, std::ios::binary);
    const bytes theirs{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // Stops the test on a short or long output before the copies below read TOTAL_BYTES from it.
    ASSERT_EQ(theirs.size(), TOTAL_BYTES);
    auto their_physical = new_image();
    std::memcpy(their_physical->data, theirs.data(), TOTAL_BYTES);
    auto dos_theirs = new_image();
    std::memcpy(dos_theirs->data, theirs.data(), TOTAL_BYTES);
    DOS_to_physical(dos_theirs->data, their_physical->data);
    std::size_t compared = 0;
    for (std::size_t t = 0; t < TRACKS; ++t) {
        // Where the builder turned track t's revolution to begin, in bits.
        const track_loop loop = loop_of(physical->data[t], t);
        // Has to match the turn flux_woz gives each track. With a rotation of 0 and a loop of
        // 50000 bits, track 10 begins at 0.29 of the loop, bit 14500; fmod brings a sum past 1
        // back into the loop.
        const auto index = static_cast<std::size_t>(
            std::fmod(plan.drive.rotation + 0.029 * static_cast<double>(t), 1.0) * static_cast<double>(loop.count));
        for (std::size_t s = 0; s < SECTORS; ++s) {
            // From the sync bytes before its address field to the end of its data field.
            if (index + 100 >= address_at(s) && index < data_at(s) + 349 * 8 + 100) {
                // The index falls within this sector's fields, or within 100 bits of them, so a
                // single pass from the index sees them cut in two. The data field counts as 349
                // bytes of 8 bits, 2792 bits from data_at(s).
                continue;
            }
            EXPECT_EQ(std::memcmp(their_physical->data[t][s], physical->data[t][s], BYTES_SECTOR), 0)
                << "track " << t << ", sector " << s;
            ++compared;
        }
    }
    // Keeps the test from passing with hardly anything compared: more than 560 - 70 = 490 sectors
    // must have been checked, so fewer than two a track on average were skipped.
    EXPECT_GT(compared, TOTAL_SECTORS - 2 * TRACKS);
#endif
}

} // namespace
