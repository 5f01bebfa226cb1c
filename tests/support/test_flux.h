// Flux as a drive's head would pick it up from a known track: each 1 bit
// of the track's loop a transition, at a time that a drive turning off
// speed, drifting and wavering within a turn, with jitter on every
// transition, peaks shifted as worn media shift them and noise pulses
// after some, would give it; and WOZ 2.1 files that keep tracks so. Made
// from the facts of a drive (times in 125 ns ticks, 255 for "no
// transition yet"), not from the reader under test.
#ifndef SKEWDISK_TESTS_TEST_FLUX_H
#define SKEWDISK_TESTS_TEST_FLUX_H

#include "forms/woz/woz.h"
#include "gcr/track_codec.h"
#include "image_conversion/image_conversion.h"
#include "test_tracks.h"
#include "test_woz.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using flux_list = std::vector<unsigned char>;

struct flux_drive {
    double cell = 32;         // ticks a bit cell at the right speed
    double speed_error = 0;   // +0.04: every cell 4 % longer, the drive that much slow
    double drift = 0;         // the speed changing steadily through the turn, by this share from start to end
    double wow = 0;           // the speed wavering within a turn, as a share, once round
    double jitter = 0;        // each transition moved by up to this many ticks, either way
    double sigma = 0;         // and by gaussian jitter of this many ticks
    double peak_shift = 0;    // and by this many away from the nearer of its neighbours, as they repel
    unsigned noise_every = 0; // a noise pulse after every so many transitions (0: none)
    unsigned noise_after = 9; // ticks after the transition
    double rotation = 0;      // where the revolution begins, as a share of the track's bits
    unsigned seed = 1;        // of the jitter
};

// The drive's speed as a share of the right one (1.05: 5 % fast), as the
// cells' error it makes.
constexpr double cells_longer(double speed)
{
    return 1 / speed - 1;
}

// A standard normal number, made from the generator's own words (Box and
// Muller's method), so that a seed gives the same flux with every
// standard library: std::normal_distribution's algorithm is each
// library's own.
inline double gaussian(std::mt19937 &generator)
{
    constexpr double WORDS = 4294967296.0;
    const double u1 = (static_cast<double>(generator()) + 0.5) / WORDS;
    const double u2 = static_cast<double>(generator()) / WORDS;
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

inline void put_interval(flux_list &flux, long ticks)
{
    for (; ticks >= 255; ticks -= 255) {
        flux.push_back(255);
    }
    flux.push_back(static_cast<unsigned char>(ticks));
}

// One revolution of flux from a loop of bit_count bits (most significant
// bit first): the time before the first transition counts from the last,
// as on the drive's next turn.
inline flux_list flux_of(const unsigned char *bits, std::size_t bit_count, const flux_drive &drive)
{
    std::mt19937 generator(drive.seed);
    std::uniform_real_distribution<double> jitter(-drive.jitter, drive.jitter);
    const auto first = static_cast<std::size_t>(drive.rotation * static_cast<double>(bit_count)) % bit_count;
    std::vector<double> ideal;
    double time = 0;
    for (std::size_t i = 0; i < bit_count; ++i) {
        const double turned = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(bit_count);
        const double share = static_cast<double>(i) / static_cast<double>(bit_count);
        time += drive.cell * (1 + drive.speed_error) * (1 + drive.wow * std::sin(turned)) *
                (1 + drive.drift * (share - 0.5));
        const std::size_t bit = (first + i) % bit_count;
        if (((static_cast<unsigned>(bits[bit / 8]) >> (7 - bit % 8)) & 1U) != 0) {
            ideal.push_back(time);
        }
    }
    std::vector<long> times;
    for (std::size_t i = 0; i < ideal.size(); ++i) {
        const double before = i > 0 ? ideal[i] - ideal[i - 1] : ideal[0] + time - ideal.back();
        const double after = i + 1 < ideal.size() ? ideal[i + 1] - ideal[i] : ideal[0] + time - ideal.back();
        const double shift = before < after - 1 ? drive.peak_shift : before > after + 1 ? -drive.peak_shift : 0.0;
        const double moved =
            (drive.jitter > 0 ? jitter(generator) : 0.0) + (drive.sigma > 0 ? drive.sigma * gaussian(generator) : 0.0);
        times.push_back(std::lround(ideal[i] + shift + moved));
    }
    const long revolution = std::lround(time);
    flux_list flux;
    if (times.empty()) {
        put_interval(flux, revolution);
        return flux;
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        long interval = i == 0 ? times[0] + revolution - times.back() : times[i] - times[i - 1];
        interval = std::max(interval, 1L);
        if (drive.noise_every != 0 && i % drive.noise_every == drive.noise_every - 1 &&
            interval > static_cast<long>(drive.noise_after) + 20) {
            put_interval(flux, static_cast<long>(drive.noise_after));
            interval -= static_cast<long>(drive.noise_after);
        }
        put_interval(flux, interval);
    }
    return flux;
}

// The loop of bits our own writer makes of track, as WOZ holds it.
struct track_loop {
    unsigned char bits[MOST_ENCODED_TRACK_BYTES];
    std::size_t count;
};

inline track_loop loop_of(const track_data &sectors, std::size_t track)
{
    track_loop loop{};
    loop.count = encode_track(sectors, track, SYNC_BITS_DISK, loop.bits);
    return loop;
}

// Where fields stand on a track our writer lays out: a first gap of 48
// sync bytes, then each sector's 14-nibble address field, 6 sync bytes,
// 349-nibble data field and 20 sync bytes, sync bytes of 10 bits.
constexpr std::size_t SECTOR_BITS = 14 * 8 + 6 * 10 + 349 * 8 + 20 * 10;
constexpr std::size_t address_at(std::size_t sector)
{
    return 48 * 10 + sector * SECTOR_BITS;
}
constexpr std::size_t data_at(std::size_t sector)
{
    return address_at(sector) + 14 * 8 + 6 * 10;
}

// The value that the data nibble number value of sector's data field
// writes, in a loop our writer laid out, and that nibble put in its place.
inline unsigned nibble_value(const track_loop &loop, std::size_t sector, std::size_t value)
{
    const std::size_t at = data_at(sector) + 3 * 8 + value * 8;
    unsigned nibble = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        nibble = (nibble << 1) | ((static_cast<unsigned>(loop.bits[(at + i) / 8]) >> (7 - (at + i) % 8)) & 1U);
    }
    const auto *place = std::find(std::begin(DISK_BYTES), std::end(DISK_BYTES), nibble);
    return place != std::end(DISK_BYTES) ? static_cast<unsigned>(place - DISK_BYTES) : 64;
}

inline void put_nibble(track_loop &loop, std::size_t sector, std::size_t value, unsigned nibble)
{
    const std::size_t at = data_at(sector) + 3 * 8 + value * 8;
    for (std::size_t i = 0; i < 8; ++i) {
        const auto mask = static_cast<unsigned char>(0x80U >> ((at + i) % 8));
        unsigned char &byte = loop.bits[(at + i) / 8];
        byte = static_cast<unsigned char>(((nibble >> (7 - i)) & 1U) != 0 ? byte | mask : byte & ~mask);
    }
}

// The loop with one data nibble of sector changed to the next one 6-and-2
// writes: only its data checksum shows it.
inline track_loop spoilt(track_loop loop, std::size_t sector)
{
    constexpr std::size_t VALUE = 200;
    const unsigned value = nibble_value(loop, sector, VALUE);
    put_nibble(loop, sector, VALUE, value < 64 ? DISK_BYTES[(value + 1) % 64] : 0xAA);
    return loop;
}

// The loop with sector's byte 114 changed and its data checksum still
// right: each nibble writes a value XORed with the one before it, so two
// in a row changed by the same bits change the one value between them
// alone. A worn sector that passes its checksum with wrong bytes, as a
// one-byte checksum lets one in 256 do.
inline track_loop forged(track_loop loop, std::size_t sector)
{
    constexpr std::size_t VALUE = 200; // of the high bits of byte 200 - 86
    for (const std::size_t value : {VALUE, VALUE + 1}) {
        put_nibble(loop, sector, value, DISK_BYTES[nibble_value(loop, sector, value) ^ 1U]);
    }
    return loop;
}

// A WOZ 2.1 file of a disk: our own writer's WOZ 2, INFO made version 3,
// the flux of each track that flux_tracks names stored after the bits in
// TRKS entries 35 on, and a FLUX chunk naming them at 4t - 1 to 4t + 1.
// Tracks that bit_tracks does not name lose their bits and TMAP entries. drive
// makes each track's flux, turned a little more on each track so that
// fields run across the index; edit, where given, changes a track's flux
// before it is stored, and flux_source, where given, is the disk it is of.
struct flux_woz_plan {
    std::uint64_t flux_tracks = (std::uint64_t{1} << TRACKS) - 1;
    std::uint64_t bit_tracks = 0;
    flux_drive drive;
    std::function<void(std::size_t track, flux_list &flux)> edit;
    const track_data *flux_source = nullptr; // the disk the flux is of, when not the bits' own
};

// The drive as it reads track t of a flux WOZ: turned a little more on
// each track, and its jitter seeded anew.
inline flux_drive drive_of_track(const flux_drive &drive, std::size_t track)
{
    flux_drive turned = drive;
    turned.rotation = std::fmod(drive.rotation + 0.029 * static_cast<double>(track), 1.0);
    turned.seed += static_cast<unsigned>(track);
    return turned;
}

constexpr std::size_t FLUX_WOZ_INFO = 20;
constexpr std::size_t FLUX_WOZ_TMAP = 88;
constexpr std::size_t FLUX_WOZ_TRKS = 256;
constexpr std::size_t FLUX_ENTRY_0 = TRACKS; // the TRKS entry of track 0's flux

inline void put_field(std::vector<unsigned char> &file, std::size_t at, std::size_t count, std::size_t value)
{
    for (std::size_t i = 0; i < count; ++i) {
        file.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
    }
}

inline void put_crc(std::vector<unsigned char> &file)
{
    put_field(file, 8, 4, plain_crc32(file.data() + 12, file.size() - 12));
}

inline std::vector<unsigned char> flux_woz(const track_data *physical, const flux_woz_plan &plan)
{
    std::vector<unsigned char> bit_woz(WOZ_WRITTEN_BYTES);
    bit_woz.resize(encode_woz(physical, TRACKS, nullptr, "skewdisk flux tests", bit_woz.data()));
    // The header, INFO, TMAP and TRKS's entries, then the bits of the tracks kept as bits.
    std::vector<unsigned char> file(bit_woz.begin(), bit_woz.begin() + 1536);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        const std::size_t entry = FLUX_WOZ_TRKS + 8 * t;
        if (((plan.bit_tracks >> t) & 1U) == 0) {
            std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(entry), 8, 0);
            continue;
        }
        const auto from =
            bit_woz.begin() + static_cast<std::ptrdiff_t>(bit_woz[entry] + 256 * bit_woz[entry + 1]) * 512;
        const std::size_t blocks = bit_woz[entry + 2] + 256U * bit_woz[entry + 3];
        put_field(file, entry, 2, file.size() / 512);
        file.insert(file.end(), from, from + static_cast<std::ptrdiff_t>(blocks * 512));
    }
    std::size_t largest = 0;
    for (std::size_t t = 0; t < TRACKS; ++t) {
        if (((plan.flux_tracks >> t) & 1U) == 0) {
            continue;
        }
        const track_loop loop = loop_of((plan.flux_source != nullptr ? plan.flux_source : physical)[t], t);
        flux_list flux = flux_of(loop.bits, loop.count, drive_of_track(plan.drive, t));
        if (plan.edit) {
            plan.edit(t, flux);
        }
        const std::size_t blocks = (flux.size() + 511) / 512;
        const std::size_t entry = FLUX_WOZ_TRKS + 8 * (FLUX_ENTRY_0 + t);
        put_field(file, entry, 2, file.size() / 512);
        put_field(file, entry + 2, 2, blocks);
        put_field(file, entry + 4, 4, flux.size());
        flux.resize(blocks * 512, 0);
        file.insert(file.end(), flux.begin(), flux.end());
        largest = std::max(largest, blocks);
    }
    put_field(file, 252, 4, file.size() - FLUX_WOZ_TRKS); // TRKS runs on over the flux
    std::vector<unsigned char> map(160, 0xFF);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        for (std::size_t q = 4 * t - (t > 0 ? 1 : 0); q <= 4 * t + 1; ++q) {
            if (((plan.flux_tracks >> t) & 1U) != 0) {
                map[q] = static_cast<unsigned char>(FLUX_ENTRY_0 + t);
            }
            if (((plan.bit_tracks >> t) & 1U) == 0) {
                file[FLUX_WOZ_TMAP + q] = 0xFF;
            }
        }
    }
    file[FLUX_WOZ_INFO] = 3;
    put_field(file, FLUX_WOZ_INFO + 46, 2, file.size() / 512);
    put_field(file, FLUX_WOZ_INFO + 48, 2, largest);
    const unsigned char header[] = {'F', 'L', 'U', 'X', 160, 0, 0, 0};
    file.insert(file.end(), std::begin(header), std::end(header));
    file.insert(file.end(), map.begin(), map.end());
    put_crc(file);
    return file;
}

// A DOS-order image as a file holds it, its tracks in physical order.
inline std::vector<track_data> physical_of(const std::string &dos)
{
    std::vector<track_data> sectors(TRACKS);
    std::vector<track_data> physical(TRACKS);
    std::memcpy(sectors.data(), dos.data(), TOTAL_BYTES);
    DOS_to_physical(sectors.data(), physical.data());
    return physical;
}

// The same, of a DOS-order image as a file holds it, as a file's bytes.
inline std::string flux_woz_of(const std::string &dos, const flux_woz_plan &plan = {})
{
    const std::vector<unsigned char> file = flux_woz(physical_of(dos).data(), plan);
    return {reinterpret_cast<const char *>(file.data()), file.size()};
}

// A WOZ 2.1 of flux alone, of a DOS-order image, with one data nibble of
// the given physical sector of track changed: a worn sector in a flux
// capture, which only its data checksum shows.
inline std::string flux_woz_spoilt(const std::string &dos, std::size_t track, std::size_t sector)
{
    const std::vector<track_data> physical = physical_of(dos);
    flux_woz_plan plan;
    plan.edit = [&physical, &plan, track, sector](std::size_t t, flux_list &flux) {
        if (t == track) {
            const track_loop loop = spoilt(loop_of(physical[t], t), sector);
            flux = flux_of(loop.bits, loop.count, plan.drive);
        }
    };
    const std::vector<unsigned char> file = flux_woz(physical.data(), plan);
    return {reinterpret_cast<const char *>(file.data()), file.size()};
}

#endif
