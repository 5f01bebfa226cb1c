#include "gcr/flux.h"

#include "flux_grid.h"
#include "test_flux.h"
#include "test_tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t TRACK = 17;
constexpr std::size_t SPOILT = 11; // the sector a spoilt row damages

// A revolution begun at bit b of the track's loop, as a share of it.
double begun_at(std::size_t bit, const track_loop &loop)
{
    return (static_cast<double>(bit) + 0.5) / static_cast<double>(loop.count);
}

void expect_all_read(const decoded_track &decoded, const track_data &expected)
{
    for (std::size_t s = 0; s < SECTORS; ++s) {
        SCOPED_TRACE("sector " + std::to_string(s));
        EXPECT_EQ(decoded.faults[s], sector_read);
        EXPECT_TRUE(same_sector(decoded, expected, s));
    }
}

struct read_track {
    decoded_track decoded;
    std::size_t read;
};

read_track decode(const flux_list &flux, const track_loop *bits, std::size_t track = TRACK)
{
    read_track result{};
    std::memset(result.decoded.data, UNWRITTEN, sizeof result.decoded.data);
    std::memset(result.decoded.faults, 0xEE, sizeof result.decoded.faults);
    const flux_track held{flux, bits != nullptr ? bits->bits : nullptr, bits != nullptr ? bits->count : 0};
    result.read = decode_flux_track(held, track, ways_while_lost, result.decoded.data, result.decoded.faults);
    return result;
}

// The sectors one loop alone reads.
std::size_t read_with(const flux_list &flux, flux_loop loop, decoded_track &decoded)
{
    std::vector<unsigned char> bits(MOST_FLUX_BITS / 8);
    flux_bits made{};
    EXPECT_TRUE(flux_to_bits(flux, loop, bits.data(), made));
    std::vector<unsigned char> nibbles(MOST_FLUX_BITS / 8);
    std::size_t first_turn = 0;
    const std::size_t count =
        stream_to_nibbles(bits.data(), made.run_in, made.turn_end, made.count, nibbles, &first_turn);
    std::memset(decoded.data, UNWRITTEN, sizeof decoded.data);
    return decode_track({nibbles.data(), count}, first_turn, TRACK, decoded.data, decoded.faults);
}

enum expected_read {
    reads_all,       // every sector, with the normal loop
    reads_worn,      // every sector, with the one loop or the other
    reads_slow_only, // every sector, but the normal loop alone misses some
    reads_by_bits,   // every sector, SPOILT only from the bit copy
    refuses_spoilt,  // SPOILT alone is not read, for its data checksum
    refuses_many,    // far too damaged: most sectors are not read
};

struct flux_row {
    const char *name;
    flux_drive drive;
    bool spoil;    // the flux made of the track with SPOILT damaged
    bool bit_copy; // the track's sound bits given too
    expected_read expected;
};

flux_drive drive(double cell, double speed_error, double wow, double jitter, unsigned noise_every,
                 double rotation = 0.3, double peak_shift = 0)
{
    flux_drive d;
    d.peak_shift = peak_shift;
    d.cell = cell;
    d.speed_error = speed_error;
    d.wow = wow;
    d.jitter = jitter;
    d.noise_every = noise_every;
    d.rotation = rotation;
    return d;
}

// A worn disk's drive, at a point of the grid, with a noise pulse 9 ticks
// after every noise_every-th transition.
flux_drive worn(const grid_point &point, unsigned seed, unsigned noise_every = 0)
{
    flux_drive d = drive_at(point, seed);
    d.rotation = 0.3;
    d.noise_every = noise_every;
    return d;
}

TEST(DecodeFluxTrack, ReadsWhatADriveReads)
{
    const track_image sectors = random_track(70);
    const track_loop loop = loop_of(sectors.data, TRACK);
    // Rotations that put the index inside fields.
    const double across_address = begun_at(address_at(9) + 40, loop);
    const double across_data = begun_at(data_at(5) + 1500, loop);
    const double before_address = begun_at(address_at(3) - 3, loop);
    const double data_ends_at_index = begun_at(data_at(15) + 349 * 8 - 5, loop);
    const flux_row rows[] = {
        {"nominal", drive(32, 0, 0, 0, 0), false, false, reads_all},
        {"the Apple's own 3.91 us cell", drive(31.25, 0, 0, 0, 0), false, false, reads_all},
        {"a 30-tick cell", drive(30, 0, 0, 0, 0), false, false, reads_all},
        {"4 % slow", drive(32, 0.04, 0, 0, 0), false, false, reads_all},
        {"4 % fast", drive(32, -0.04, 0, 0, 0), false, false, reads_all},
        {"wavering 1 % within the turn", drive(32, 0, 0.01, 0, 0), false, false, reads_all},
        {"3 % fast and wavering 1.5 %", drive(31.25, -0.03, 0.015, 0, 0), false, false, reads_all},
        {"jitter of 3 ticks", drive(32, 0, 0, 3, 0), false, false, reads_all},
        {"jitter of 5 ticks on a 3.91 us cell", drive(31.25, 0, 0, 5, 0), false, false, reads_all},
        {"peaks shifted 6 ticks", drive(32, 0, 0, 2, 0, 0.3, 6), false, false, reads_all},
        {"noise after every 7th transition", drive(32, 0, 0, 0, 7), false, false, reads_all},
        {"all at once", drive(31.25, 0.035, 0.01, 4, 13), false, false, reads_all},
        {"an address field across the index", drive(32, 0.02, 0, 3, 0, across_address), false, false, reads_all},
        {"a data field across the index", drive(32, -0.04, 0.01, 3, 0, across_data), false, false, reads_all},
        {"the revolution begun just before an address field", drive(31.25, 0, 0, 2, 0, before_address), false, false,
         reads_all},
        {"a data field ending at the index", drive(32, 0.01, 0, 2, 9, data_ends_at_index), false, false, reads_all},
        {"worn: 5 % slow, gaussian jitter of 2.5 ticks", worn({0.95, 2.5, 0, 0, 0}, 1), false, false, reads_worn},
        {"worn: 5 % fast, gaussian jitter of 2.5 ticks", worn({1.05, 2.5, 0, 0, 0}, 2), false, false, reads_worn},
        {"worn: drifting 2 % in a turn, jitter of 2.5", worn({1, 2.5, 0.02, 0, 0}, 3), false, false, reads_worn},
        {"worn: wavering 2 % in a turn, jitter of 2.5", worn({1, 2.5, 0, 0.02, 0}, 4), false, false, reads_worn},
        {"worn: peaks shifted 4 ticks, jitter of 2", worn({1, 2, 0, 0, 4}, 5), false, false, reads_worn},
        {"worn: a 9-tick noise pulse after every 7th transition, 5 % fast, jitter of 2", worn({1.05, 2, 0, 0, 0}, 6, 7),
         false, false, reads_worn},
        {"worn: the same 5 % slow", worn({0.95, 2, 0, 0, 0}, 7, 7), false, false, reads_worn},
        {"peaks shifted 9 ticks: only the slow loop", drive(32, 0, 0, 0, 0, 0.3, 9), false, false, reads_slow_only},
        {"peaks shifted 8 ticks, jitter of 2, 3 % slow: only the slow loop",
         drive(32, 0.03, 0.005, 2, 0, across_data, 8), false, false, reads_slow_only},
        {"a sector's flux spoilt: its bits read it", drive(32, 0.02, 0, 3, 0), true, true, reads_by_bits},
        {"a sector's flux spoilt across the index: its bits read it", drive(32, 0, 0, 3, 0, across_data), true, true,
         reads_by_bits},
        {"a sector's flux spoilt, no bits", drive(31.25, 0, 0.01, 3, 0), true, false, refuses_spoilt},
        {"jitter of 22 ticks", drive(32, 0, 0, 22, 0), false, false, refuses_many},
        {"peaks shifted 15 ticks", drive(32, 0, 0, 2, 0, 0.3, 15), false, false, refuses_many},
        {"a cell of 20 ticks, beyond what the loop follows", drive(20, 0, 0, 0, 0), false, false, refuses_many},
    };
    const track_loop bad = spoilt(loop, SPOILT);
    for (const flux_row &row : rows) {
        SCOPED_TRACE(row.name);
        const track_loop &source = row.spoil ? bad : loop;
        const flux_list flux = flux_of(source.bits, source.count, row.drive);
        const read_track got = decode(flux, row.bit_copy ? &loop : nullptr);
        decoded_track normal{};
        const std::size_t normal_read = read_with(flux, flux_loop_normal, normal);
        switch (row.expected) {
        case reads_all:
        case reads_worn:
        case reads_slow_only:
        case reads_by_bits:
            EXPECT_EQ(got.read, SECTORS);
            expect_all_read(got.decoded, sectors.data);
            break;
        case refuses_spoilt:
            EXPECT_EQ(got.read, SECTORS - 1);
            for (std::size_t s = 0; s < SECTORS; ++s) {
                SCOPED_TRACE("sector " + std::to_string(s));
                if (s == SPOILT) {
                    EXPECT_EQ(got.decoded.faults[s], sector_data_checksum);
                    EXPECT_TRUE(untouched(got.decoded, s));
                } else {
                    EXPECT_EQ(got.decoded.faults[s], sector_read);
                    EXPECT_TRUE(same_sector(got.decoded, sectors.data, s));
                }
            }
            break;
        case refuses_many:
            EXPECT_LT(got.read, SECTORS / 2);
            for (std::size_t s = 0; s < SECTORS; ++s) {
                SCOPED_TRACE("sector " + std::to_string(s));
                if (got.decoded.faults[s] != sector_read) {
                    EXPECT_TRUE(untouched(got.decoded, s));
                } else {
                    EXPECT_TRUE(same_sector(got.decoded, sectors.data, s));
                }
            }
            break;
        }
        // Which reading it took.
        if (row.expected == reads_all) {
            EXPECT_EQ(normal_read, SECTORS);
        }
        if (row.expected == reads_slow_only) {
            EXPECT_LT(normal_read, SECTORS);
            decoded_track slow{};
            EXPECT_EQ(read_with(flux, flux_loop_slow, slow), SECTORS);
        }
        if (row.expected == reads_by_bits) {
            EXPECT_EQ(normal.faults[SPOILT], sector_data_checksum);
            decoded_track slow{};
            EXPECT_EQ(read_with(flux, flux_loop_slow, slow), SECTORS - 1);
            EXPECT_EQ(slow.faults[SPOILT], sector_data_checksum);
        }
    }
}

// The bits of a clean revolution are the track's own, from just after its
// last transition round to it, with the turn's end before it and the next
// turn's start after.
TEST(FluxToBits, GivesTheTracksOwnBitsAcrossTheIndex)
{
    const track_image sectors = random_track(71);
    const track_loop loop = loop_of(sectors.data, TRACK);
    const bit_list track = unpacked(loop.bits, loop.count);
    const struct {
        const char *name;
        flux_drive drive;
    } rows[] = {
        {"nominal", drive(32, 0, 0, 0, 0)},
        {"the index inside a data field, 4 % slow, wavering, jittered, noisy",
         drive(31.25, 0.04, 0.01, 4, 5, begun_at(data_at(7) + 900, loop))},
        {"the index inside an address field, 4 % fast", drive(32, -0.04, 0, 3, 0, begun_at(address_at(2) + 50, loop))},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        for (const flux_loop pass : {flux_loop_normal, flux_loop_slow}) {
            SCOPED_TRACE(pass == flux_loop_normal ? "normal loop" : "slow loop");
            const flux_list flux = flux_of(loop.bits, loop.count, row.drive);
            std::vector<unsigned char> bits(MOST_FLUX_BITS / 8, UNWRITTEN);
            flux_bits made{};
            ASSERT_TRUE(flux_to_bits(flux, pass, bits.data(), made));
            const bit_list got = unpacked(bits.data(), made.count);
            // The track turned to begin where the flux does, then on to its last 1.
            const auto first = static_cast<std::size_t>(row.drive.rotation * static_cast<double>(loop.count));
            bit_list turned = rotated(track, first % loop.count);
            const auto last_one =
                static_cast<std::size_t>(std::find(turned.rbegin(), turned.rend(), 1) - turned.rbegin());
            turned = rotated(turned, turned.size() - last_one);
            ASSERT_EQ(made.turn_end - made.run_in, turned.size());
            EXPECT_TRUE(
                std::equal(turned.begin(), turned.end(), got.begin() + static_cast<std::ptrdiff_t>(made.run_in)));
            // Before: the turn's end; after: its start again.
            EXPECT_GE(made.run_in, FIELD_RUN_ON_BITS - 64);
            EXPECT_GE(made.count - made.turn_end, FIELD_RUN_ON_BITS);
            EXPECT_LE(made.count - made.turn_end, FIELD_RUN_ON_BITS + 64);
            const std::size_t tail = std::min<std::size_t>(made.run_in, 3000);
            EXPECT_TRUE(std::equal(turned.end() - static_cast<std::ptrdiff_t>(tail), turned.end(),
                                   got.begin() + static_cast<std::ptrdiff_t>(made.run_in - tail)));
            EXPECT_TRUE(std::equal(turned.begin(), turned.begin() + FIELD_RUN_ON_BITS,
                                   got.begin() + static_cast<std::ptrdiff_t>(made.turn_end)));
        }
    }
}

// The revolution's times are a loop: time left after its last transition
// belongs to the interval that ends at its first, and noise just after the
// last is merged into it as anywhere else.
TEST(FluxToBits, TheTimeAcrossTheIndexIsOneInterval)
{
    const track_image sectors = random_track(74);
    const track_loop loop = loop_of(sectors.data, TRACK);
    // 255 ticks are 8 cells of 31.875.
    const flux_list flux = flux_of(loop.bits, loop.count, drive(31.875, 0, 0, 2, 0, begun_at(data_at(4), loop)));
    ASSERT_GT(flux[0], 20);
    flux_list long_first = flux; // 255 more ticks before the first transition
    long_first.insert(long_first.begin(), 255);
    flux_list long_last = flux; // the same 255 ticks after the last
    long_last.push_back(255);
    flux_list noise_first = flux; // a pulse 9 ticks after the last transition
    noise_first[0] = static_cast<unsigned char>(noise_first[0] - 9);
    noise_first.insert(noise_first.begin(), 9);
    const auto bits_of = [](const flux_list &f, flux_bits &made) {
        std::vector<unsigned char> bits(MOST_FLUX_BITS / 8);
        EXPECT_TRUE(flux_to_bits(f, flux_loop_normal, bits.data(), made));
        const bit_list all = unpacked(bits.data(), made.count);
        return bit_list(all.begin() + static_cast<std::ptrdiff_t>(made.run_in),
                        all.begin() + static_cast<std::ptrdiff_t>(made.turn_end));
    };
    flux_bits made{};
    const bit_list plain = bits_of(flux, made);
    const bit_list first = bits_of(long_first, made);
    const bit_list last = bits_of(long_last, made);
    EXPECT_EQ(first, last);
    EXPECT_EQ(first.size(), plain.size() + 8);
    EXPECT_EQ(std::count(first.begin(), first.begin() + 8, 1), 0);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(),
                           first.begin() + static_cast<std::ptrdiff_t>(first.size() - plain.size())));
    EXPECT_EQ(bits_of(noise_first, made), plain);
}

// A pulse within 0.35 of a cell of the last transition, by the loop's
// cell, is noise, merged into the next interval; a transition that jitter
// moved early by as much as half a cell keeps its bit. Either way the bits
// are the clean flux's, at the slowest and the fastest cells the loop
// follows and between.
TEST(FluxToBits, TakesForNoiseOnlyAPulseCloseByTheLoopsOwnCell)
{
    const track_image sectors = random_track(77);
    const track_loop loop = loop_of(sectors.data, TRACK);
    const struct {
        const char *name;
        double cell;
        unsigned cells; // of the interval changed
        long ticks;     // the transition moved so many ticks early, or a pulse so many after it
        bool pulse;
    } rows[] = {
        {"a transition 14 ticks early, 4 us cell", 32, 1, 14, false},
        {"a transition 16 ticks early, cell 9 % slow", 34.9, 1, 16, false},
        {"a transition 12 ticks early, cell 9 % fast", 29.1, 1, 12, false},
        {"a pulse 11 ticks after a transition, 4 us cell", 32, 2, 11, true},
        {"a pulse 12 ticks after a transition, cell 9 % slow", 34.9, 2, 12, true},
        {"a pulse 10 ticks after a transition, cell 9 % fast", 29.1, 3, 10, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const flux_list clean = flux_of(loop.bits, loop.count, drive(row.cell, 0, 0, 0, 0, 0.4));
        std::size_t at = clean.size() / 2;
        while (std::lround(clean[at] / row.cell) != row.cells || std::lround(clean[at + 1] / row.cell) != 2) {
            ++at;
        }
        flux_list changed = clean;
        if (row.pulse) {
            changed[at] = static_cast<unsigned char>(clean[at] - row.ticks);
            changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(at), static_cast<unsigned char>(row.ticks));
        } else {
            changed[at] = static_cast<unsigned char>(clean[at] - row.ticks);
            changed[at + 1] = static_cast<unsigned char>(clean[at + 1] + row.ticks);
        }
        for (const flux_loop pass : {flux_loop_normal, flux_loop_slow}) {
            SCOPED_TRACE(pass == flux_loop_normal ? "normal loop" : "slow loop");
            std::vector<unsigned char> expected(MOST_FLUX_BITS / 8);
            std::vector<unsigned char> got(MOST_FLUX_BITS / 8);
            flux_bits clean_made{};
            flux_bits made{};
            ASSERT_TRUE(flux_to_bits(clean, pass, expected.data(), clean_made));
            ASSERT_TRUE(flux_to_bits(changed, pass, got.data(), made));
            EXPECT_EQ(made.turn_end, clean_made.turn_end);
            EXPECT_EQ(unpacked(got.data(), made.turn_end), unpacked(expected.data(), clean_made.turn_end));
        }
    }
}

TEST(DecodeFluxTrack, AFluxTrackWithoutTransitionsIsAFaultOfItsSectors)
{
    const track_image sectors = random_track(72);
    const track_loop loop = loop_of(sectors.data, TRACK);
    const flux_list rows[] = {{}, flux_list(6000, 255), flux_list(100, 0)};
    for (const flux_list &flux : rows) {
        SCOPED_TRACE("flux of " + std::to_string(flux.size()) + " bytes");
        std::vector<unsigned char> bits(MOST_FLUX_BITS / 8);
        flux_bits made{};
        EXPECT_FALSE(flux_to_bits(flux, flux_loop_normal, bits.data(), made));
        const read_track alone = decode(flux, nullptr);
        EXPECT_EQ(alone.read, 0U);
        for (std::size_t s = 0; s < SECTORS; ++s) {
            EXPECT_EQ(alone.decoded.faults[s], sector_no_flux);
            EXPECT_TRUE(untouched(alone.decoded, s));
        }
        // Its bits, where the file has them too, still read.
        const read_track with_bits = decode(flux, &loop);
        EXPECT_EQ(with_bits.read, SECTORS);
        expect_all_read(with_bits.decoded, sectors.data);
    }
}

// On a seeded grid of worn disks' drives (flux_grid.h), two tracks a
// point: every sector that the plain reader reads is read too, and right;
// and where the drive is no worse than a worn disk's (jitter of 2.5 ticks
// at any speed, drifting or wavering 2 %, or of 2 with peaks shifted 4),
// every sector is.
TEST(DecodeFluxTrack, ReadsAllThatAPlainReaderReadsAndMore)
{
    constexpr std::size_t TRACKS_A_POINT = 2;
    const track_image clean_sectors = random_track(78);
    const track_loop clean_loop = loop_of(clean_sectors.data, TRACK);
    // The yardstick reads a clean track whole, so that what it reads means something.
    ASSERT_EQ(plain_flux_read(flux_of(clean_loop.bits, clean_loop.count, drive_at({1, 0, 0, 0, 0}, 1)), TRACK).read,
              SECTORS);
    const std::vector<grid_point> grid = grid_of({0.95, 1, 1.05}, {1.5, 2, 2.5}, {0, 0.02}, {0, 0.02}, {0, 2, 4});
    for (std::size_t p = 0; p < grid.size(); ++p) {
        const grid_point &point = grid[p];
        char name[96];
        std::snprintf(name, sizeof name, "speed %.2f, jitter %.1f, drift %.2f, wow %.2f, peak shift %.0f", point.speed,
                      point.sigma, point.drift, point.wow, point.peak_shift);
        SCOPED_TRACE(name);
        for (std::size_t n = 0; n < TRACKS_A_POINT; ++n) {
            const std::size_t track = (7 * p + 17 * n) % TRACKS;
            const auto seed = static_cast<unsigned>(TRACKS_A_POINT * p + n);
            const track_image sectors = random_track(2000 + seed);
            const track_loop loop = loop_of(sectors.data, track);
            flux_drive d = drive_at(point, seed);
            d.rotation = static_cast<double>(seed % 10) / 10;
            const flux_list flux = flux_of(loop.bits, loop.count, d);
            const read_track ours = decode(flux, nullptr, track);
            const decoded_track plain = plain_flux_read(flux, track);
            for (std::size_t s = 0; s < SECTORS; ++s) {
                SCOPED_TRACE("track " + std::to_string(track) + ", sector " + std::to_string(s));
                if (plain.faults[s] == sector_read || loses_nothing_at(point)) {
                    EXPECT_EQ(ours.decoded.faults[s], sector_read);
                    EXPECT_TRUE(same_sector(ours.decoded, sectors.data, s));
                }
            }
        }
    }
}

// Peaks shifted by whole ticks, a tenth of the cell, away from a close
// neighbour are moved back exactly: the flux is the unshifted one's, byte
// for byte, its first interval across the index too.
TEST(UnshiftPeaks, MovesBackWhatWornMediaShifted)
{
    const track_image sectors = random_track(79);
    const track_loop loop = loop_of(sectors.data, TRACK);
    for (const double rotation : {0.0, 0.3, begun_at(data_at(6) + 800, loop)}) {
        SCOPED_TRACE("begun at " + std::to_string(rotation));
        flux_drive shifted = drive(31.25, 0, 0, 0, 0, rotation, 3);
        const flux_list flux = flux_of(loop.bits, loop.count, shifted);
        shifted.peak_shift = 0;
        const flux_list expected = flux_of(loop.bits, loop.count, shifted);
        ASSERT_NE(flux, expected);
        std::vector<unsigned char> out(MOST_UNSHIFTED_BYTES, UNWRITTEN);
        const std::size_t size = unshift_peaks(flux, out);
        EXPECT_EQ(flux_list(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size)), expected);
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(),
                                [](unsigned char b) { return b == UNWRITTEN; }));
        // Too little room, and too little flux, give nothing.
        EXPECT_EQ(unshift_peaks(flux, {out.data(), size - 1}), 0U);
    }
    std::vector<unsigned char> out(64);
    for (const flux_list &few : {flux_list{}, flux_list{32, 64}, flux_list{255, 255, 32, 64, 255}, flux_list(9, 0)}) {
        EXPECT_EQ(unshift_peaks(few, out), 0U);
    }
}

// Where a worn disk's peaks are shifted, the normal loop and the slow one
// may both lose a sector that the slow loop reads once the peaks are
// moved back.
TEST(DecodeFluxTrack, ThePeaksMovedBackReadWhatBothLoopsLose)
{
    for (const unsigned seed : {31U, 82U, 110U}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const track_image sectors = random_track(3000 + seed);
        const track_loop loop = loop_of(sectors.data, TRACK);
        flux_drive d = drive_at({1, 2.5, 0, 0, 4}, seed);
        d.rotation = 0.3;
        const flux_list flux = flux_of(loop.bits, loop.count, d);
        decoded_track normal{};
        decoded_track slow{};
        EXPECT_LT(read_with(flux, flux_loop_normal, normal), SECTORS);
        EXPECT_LT(read_with(flux, flux_loop_slow, slow), SECTORS);
        const read_track got = decode(flux, nullptr);
        EXPECT_EQ(got.read, SECTORS);
        expect_all_read(got.decoded, sectors.data);
    }
}

// A sector that passes its checksum with wrong bytes in one reading only
// (here the track's bits, forged) and with the right ones in another is
// doubtful: which is right cannot be told. The bits are read where the
// flux loses a sector, and, as a salvage reads, always.
TEST(DecodeFluxTrack, ASectorReadIntoOtherBytesTwoWaysIsDoubtful)
{
    constexpr std::size_t FORGED = 5;
    const track_image sectors = random_track(80);
    const track_loop loop = loop_of(sectors.data, TRACK);
    const track_loop forged_bits = forged(loop, FORGED);
    const flux_drive d = drive(31.25, 0.01, 0, 2, 0);
    const flux_list sound = flux_of(loop.bits, loop.count, d);
    const track_loop bad = spoilt(loop, SPOILT);
    const flux_list spoilt_flux = flux_of(bad.bits, bad.count, d);
    // The forged bits read alone: every sector, the forged one wrong.
    decoded_track bits_alone = decoded_bits(unpacked(forged_bits.bits, forged_bits.count), TRACK);
    ASSERT_EQ(bits_alone.read, SECTORS);
    ASSERT_FALSE(same_sector(bits_alone, sectors.data, FORGED));
    const struct {
        const char *name;
        const flux_list &flux;
        const track_loop *bits;
        flux_ways ways;
        bool doubtful; // FORGED is doubtful; else read right
    } rows[] = {
        {"sound flux: its bits are not asked", sound, &forged_bits, ways_while_lost, false},
        {"sound flux, every way", sound, &forged_bits, ways_every, true},
        {"flux that loses another sector: its bits are asked for every sector", spoilt_flux, &forged_bits,
         ways_while_lost, true},
        {"flux that loses another sector, and sound bits", spoilt_flux, &loop, ways_while_lost, false},
        {"sound flux and sound bits, every way", sound, &loop, ways_every, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        read_track got{};
        std::memset(got.decoded.data, UNWRITTEN, sizeof got.decoded.data);
        got.read = decode_flux_track({row.flux, row.bits->bits, row.bits->count}, TRACK, row.ways, got.decoded.data,
                                     got.decoded.faults);
        EXPECT_EQ(got.read, row.doubtful ? SECTORS - 1 : SECTORS);
        for (std::size_t s = 0; s < SECTORS; ++s) {
            SCOPED_TRACE("sector " + std::to_string(s));
            if (s == FORGED && row.doubtful) {
                EXPECT_EQ(got.decoded.faults[s], sector_doubtful);
            } else {
                EXPECT_EQ(got.decoded.faults[s], sector_read);
                EXPECT_TRUE(same_sector(got.decoded, sectors.data, s));
            }
        }
    }
}

// Whatever the bytes, no more bits than MOST_FLUX_BITS, and the sectors
// read are only ever right ones.
TEST(FluxToBits, StaysWithinItsBuffer)
{
    const track_image sectors = random_track(73);
    const track_loop loop = loop_of(sectors.data, TRACK);
    std::mt19937 generator(73);
    flux_list twice = flux_of(loop.bits, loop.count, drive(32, 0, 0, 0, 0));
    twice.insert(twice.end(), twice.begin(), twice.end());
    twice.insert(twice.end(), twice.begin(), twice.end());
    flux_list noise(300000);
    for (auto &b : noise) {
        b = static_cast<unsigned char>(generator() % 60);
    }
    const flux_list rows[] = {twice, noise, flux_list(300000, 21), flux_list{255, 255, 255, 1}};
    for (const flux_list &flux : rows) {
        SCOPED_TRACE("flux of " + std::to_string(flux.size()) + " bytes");
        std::vector<unsigned char> bits(MOST_FLUX_BITS / 8 + 64, UNWRITTEN);
        flux_bits made{};
        ASSERT_TRUE(flux_to_bits(flux, flux_loop_normal, bits.data(), made));
        EXPECT_LE(made.count, MOST_FLUX_BITS);
        EXPECT_LE(made.run_in, made.turn_end);
        EXPECT_LE(made.turn_end, made.count);
        EXPECT_TRUE(
            std::all_of(bits.begin() + MOST_FLUX_BITS / 8, bits.end(), [](unsigned char b) { return b == UNWRITTEN; }));
        const read_track got = decode(flux, nullptr);
        for (std::size_t s = 0; s < SECTORS; ++s) {
            if (got.decoded.faults[s] == sector_read) {
                EXPECT_TRUE(same_sector(got.decoded, sectors.data, s));
            } else {
                EXPECT_TRUE(untouched(got.decoded, s));
            }
        }
    }
}

// The data separator as flux.h describes it, written plainly a byte at a
// time: the loop brought into step over the revolution's last 256 bytes or
// so from a group's start, the revolution, then the loop going on from
// where the revolution left it for as much of a second turn as a field can
// run; the turn's own last 4,096 bits before it. The cell is pulled after
// every 8th byte of the revolution and at its end, and held within 10 % of
// nominal there.
struct model_gains {
    std::int64_t kept;
    unsigned kept_shift;
    unsigned rate_shift;
};

struct model_loop {
    model_gains gains{};
    std::int64_t rate = 0;
    std::int64_t phase = 1 << 19;
    std::int64_t errors = 0;
    std::uint64_t pending = 0;
    bit_list bits;

    static constexpr std::int64_t ONE = 1 << 20;
    static constexpr std::int64_t HALF = ONE / 2;
    static constexpr std::int64_t FASTEST = ONE * 10 / (32 * 9);
    static constexpr std::int64_t SLOWEST = ONE * 10 / (32 * 11);

    void pull()
    {
        rate = std::clamp(rate - (errors >> gains.rate_shift), SLOWEST, FASTEST);
        errors = 0;
    }

    void run(const flux_list &flux, std::size_t from, std::size_t most_bits)
    {
        for (std::size_t i = from; i < flux.size() && bits.size() < most_bits; ++i) {
            const std::uint64_t ticks = pending + flux[i];
            pending = ticks;
            // A pulse within 0.35 of a cell of the last transition is noise.
            if (flux[i] != 255 && static_cast<std::int64_t>(ticks) * rate >= ONE * 35 / 100) {
                pending = 0;
                const std::int64_t place = std::max(static_cast<std::int64_t>(ticks) * rate + phase, ONE);
                const std::int64_t error = place % ONE - HALF;
                phase = ((error * gains.kept) >> gains.kept_shift) + HALF;
                errors += error;
                bits.insert(bits.end(), static_cast<std::size_t>(place / ONE) - 1, 0);
                bits.push_back(1);
            }
            if (i % 8 == 7) {
                pull();
            }
        }
        pull();
    }
};

struct model_bits {
    bit_list bits;
    std::size_t turn_end;
};

model_bits separated(const flux_list &flux, flux_loop pass)
{
    std::uint64_t total = 0;
    for (const unsigned char byte : flux) {
        total += byte;
    }
    model_loop loop;
    loop.gains = pass == flux_loop_slow ? model_gains{7, 3, 12} : model_gains{3, 3, 10};
    loop.rate = std::clamp(static_cast<std::int64_t>((std::uint64_t{51200} << 20) / total), model_loop::SLOWEST,
                           model_loop::FASTEST);
    loop.run(flux, flux.size() > 256 ? (flux.size() - 256) / 8 * 8 : 0, SIZE_MAX);
    loop.bits.clear();
    loop.run(flux, 0, SIZE_MAX);
    const bit_list turn = loop.bits;
    loop.run(flux, 0, turn.size() + 4096);
    loop.bits.resize(std::min(loop.bits.size(), turn.size() + 4096));
    model_bits made{bit_list(4096, 0), 4096 + turn.size()};
    for (std::size_t i = 0; i < 4096 && !turn.empty(); ++i) {
        made.bits[4095 - i] = turn[turn.size() - 1 - i % turn.size()];
    }
    made.bits.insert(made.bits.end(), loop.bits.begin(), loop.bits.end());
    return made;
}

// The separator takes eight bytes at once where each is one interval of a
// sound track, and copies the second turn's bits from the first where the
// loop stands at the end as it did at the start: the same bits as the plain
// loop, for sound flux and for flux far from it, of either loop.
TEST(FluxToBits, AgreesWithThePlainLoop)
{
    const track_image sectors = random_track(76);
    const track_loop loop = loop_of(sectors.data, TRACK);
    std::mt19937 generator(76);
    struct row {
        std::string name;
        flux_list flux;
    };
    std::vector<row> rows = {
        {"nominal", flux_of(loop.bits, loop.count, drive(32, 0, 0, 0, 0))},
        {"4 % fast, jittered", flux_of(loop.bits, loop.count, drive(31.25, -0.04, 0, 3, 0))},
        {"4 % slow, wavering, noisy", flux_of(loop.bits, loop.count, drive(32, 0.04, 0.01, 2, 7, 0.6))},
        {"peaks shifted 9 ticks", flux_of(loop.bits, loop.count, drive(32, 0, 0, 0, 0, 0.3, 9))},
        {"jitter of 22 ticks", flux_of(loop.bits, loop.count, drive(32, 0, 0, 22, 0))},
        {"a cell of 20 ticks", flux_of(loop.bits, loop.count, drive(20, 0, 0, 0, 0))},
    };
    // Bytes of 255 and of noise, alone, in runs, and where the loop comes
    // into step, so that it stands elsewhere at the end than at the start.
    flux_list long_end = rows[1].flux;
    long_end.insert(long_end.end() - 100, 400, 255);
    rows.push_back({"a long gap near the end", long_end});
    flux_list gaps = rows[0].flux;
    for (std::size_t i = 0; i < gaps.size(); i += 1 + generator() % 300) {
        gaps[i] = static_cast<unsigned char>(generator() % 3 == 0 ? 255 : generator() % 40);
    }
    rows.push_back({"255s and short bytes among the rest", gaps});
    for (const std::size_t length : {1U, 7U, 8U, 9U, 255U, 257U, 263U, 1000U, 1001U}) {
        flux_list random(length);
        for (auto &byte : random) {
            byte = static_cast<unsigned char>(20 + generator() % 120);
        }
        rows.push_back({"random intervals, " + std::to_string(length) + " bytes", random});
    }
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        for (const flux_loop pass : {flux_loop_normal, flux_loop_slow}) {
            SCOPED_TRACE(pass == flux_loop_normal ? "normal loop" : "slow loop");
            const model_bits expected = separated(r.flux, pass);
            std::vector<unsigned char> bits(MOST_FLUX_BITS / 8);
            flux_bits made{};
            ASSERT_TRUE(flux_to_bits(r.flux, pass, bits.data(), made));
            ASSERT_LE(expected.bits.size(), MOST_FLUX_BITS - 64);
            EXPECT_EQ(made.run_in, 4096U);
            EXPECT_EQ(made.turn_end, expected.turn_end);
            ASSERT_EQ(made.count, expected.bits.size());
            EXPECT_EQ(unpacked(bits.data(), made.count), expected.bits);
        }
    }
}

// A straight stream read as a drive reads it, a bit at a time: the first
// bits only bring it into step.
nibble_list read_stream_bit_by_bit(const bit_list &bits, std::size_t from, std::size_t turn_end,
                                   std::size_t *first_turn)
{
    nibble_list nibbles;
    unsigned held = 0;
    bool begun_in_turn = false;
    *first_turn = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (held == 0 && bits[i] == 0) {
            continue;
        }
        if (held == 0) {
            begun_in_turn = i < turn_end;
        }
        held = (held << 1) | bits[i];
        if (held >= 0x80) {
            if (i >= from) {
                nibbles.push_back(static_cast<unsigned char>(held));
                *first_turn += begun_in_turn ? 1U : 0U;
            }
            held = 0;
        }
    }
    return nibbles;
}

TEST(StreamToNibbles, AgreesWithABitByBitReader)
{
    std::mt19937 generator(2025);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::size_t length = 1 + generator() % 400;
        const std::size_t from = generator() % (length + 1);
        const std::size_t turn_end = from + generator() % (length - from + 1);
        const auto ones = static_cast<unsigned>(1 + generator() % 7);
        bit_list stream(length);
        for (auto &bit : stream) {
            bit = generator() % 8 < ones ? 1 : 0;
        }
        std::size_t expected_first = 0;
        const nibble_list expected = read_stream_bit_by_bit(stream, from, turn_end, &expected_first);
        const nibble_list bits = packed(stream);
        nibble_list nibbles(length, UNWRITTEN);
        std::size_t first_turn = 0;
        const std::size_t count = stream_to_nibbles(bits.data(), from, turn_end, length, nibbles, &first_turn);
        ASSERT_EQ(count, expected.size());
        EXPECT_EQ(nibble_list(nibbles.begin(), nibbles.begin() + static_cast<std::ptrdiff_t>(count)), expected);
        EXPECT_EQ(first_turn, expected_first);
    }
}

// Streams as long as a revolution's, of nibbles that follow one another as
// in a field, which the reader takes eight at a time: the same nibbles as
// a bit at a time, from every bit offset, and wherever the room runs out
// past the run-in.
TEST(StreamToNibbles, AgreesWithABitByBitReaderOnLongStreams)
{
    std::mt19937 generator(2026);
    const track_loop loop = loop_of(random_track(75).data, TRACK);
    const bit_list track = unpacked(loop.bits, loop.count);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        bit_list stream;
        if (trial % 3 == 0) {
            // A revolution with its run-in and run-on, cut anywhere.
            const bit_list turned = rotated(track, generator() % track.size());
            stream.assign(turned.end() - 4096, turned.end());
            stream.insert(stream.end(), turned.begin(), turned.end());
            stream.insert(stream.end(), turned.begin(), turned.begin() + 4096);
        } else {
            stream = track_like_bits(generator, 100 + generator() % 60000);
        }
        const std::size_t length = stream.size();
        const std::size_t from = trial % 3 == 0 ? 4096 : generator() % (length / 4);
        const std::size_t turn_end = from + generator() % (length - from + 1);
        std::size_t expected_first = 0;
        const nibble_list expected = read_stream_bit_by_bit(stream, from, turn_end, &expected_first);
        const nibble_list bits = packed(stream);
        for (const std::size_t capacity : {length, expected.size() / 2 + generator() % 16}) {
            SCOPED_TRACE("capacity " + std::to_string(capacity));
            nibble_list nibbles(length + 16, UNWRITTEN);
            std::size_t first_turn = 0;
            const std::size_t count =
                stream_to_nibbles(bits.data(), from, turn_end, length, {nibbles.data(), capacity}, &first_turn);
            const std::size_t kept = std::min(capacity, expected.size());
            ASSERT_EQ(count, kept);
            ASSERT_TRUE(
                std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(kept), nibbles.begin()));
            EXPECT_EQ(first_turn, std::min(expected_first, kept));
            EXPECT_TRUE(std::all_of(nibbles.begin() + static_cast<std::ptrdiff_t>(capacity), nibbles.end(),
                                    [](unsigned char b) { return b == UNWRITTEN; }));
        }
    }
}

} // namespace
