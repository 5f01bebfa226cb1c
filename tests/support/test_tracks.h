// Tracks as the tests make them: field by field and bit by bit, straight
// from the facts of a Disk II track (6-and-2 and 4-and-4 fields, sync
// bytes, runs of 0 bits), so that the codec is checked against a second,
// plain reading of those facts rather than against itself.
#ifndef SKEWDISK_TESTS_TEST_TRACKS_H
#define SKEWDISK_TESTS_TEST_TRACKS_H

#include "gcr/track_codec.h"

#include <cstring>
#include <random>
#include <vector>

using nibble_list = std::vector<unsigned char>;
using bit_list = std::vector<unsigned char>; // one bit a byte, in the order read

constexpr unsigned char UNWRITTEN = 0xA5; // fills every buffer before the code under test writes it

constexpr unsigned char DISK_BYTES[64] = {
    0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3,
    0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCB, 0xCD, 0xCE, 0xCF, 0xD3,
    0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC,
    0xED, 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

struct track_image {
    track_data data;
};

inline track_image random_track(unsigned seed)
{
    track_image result{};
    std::mt19937 generator(seed);
    for (auto &sector : result.data) {
        for (auto &byte : sector) {
            byte = static_cast<unsigned char>(generator());
        }
    }
    return result;
}

// Address field: D5 AA 96, then volume, track, sector and their XOR, each
// as (x >> 1) | AA and x | AA; then DE AA EB.
inline nibble_list plain_address_field(unsigned volume, unsigned track, unsigned sector, unsigned char third = 0x96)
{
    nibble_list field = {0xD5, 0xAA, third};
    for (const unsigned value : {volume, track, sector, volume ^ track ^ sector}) {
        field.push_back(static_cast<unsigned char>((value >> 1) | 0xAA));
        field.push_back(static_cast<unsigned char>(value | 0xAA));
    }
    field.insert(field.end(), {0xDE, 0xAA, 0xEB});
    return field;
}

// Data field: D5 AA AD, the 342 values each XORed with the one before, the
// last value, DE AA EB. Value i < 86 holds the low bits of bytes i, i + 86
// and i + 172, each pair exchanged; value 86 + i holds byte i >> 2.
inline nibble_list plain_data_field(const unsigned char *sector)
{
    unsigned values[342] = {};
    for (unsigned i = 0; i < 86; ++i) {
        for (unsigned part = 0; part < 3; ++part) {
            const unsigned at = i + 86 * part;
            const unsigned low = at < 256 ? sector[at] & 3U : 0U;
            const unsigned exchanged = ((low & 1U) << 1) | (low >> 1);
            values[i] |= exchanged << (2 * part);
        }
    }
    for (unsigned i = 0; i < 256; ++i) {
        values[86 + i] = sector[i] >> 2;
    }
    nibble_list field = {0xD5, 0xAA, 0xAD};
    unsigned before = 0;
    for (const unsigned value : values) {
        field.push_back(DISK_BYTES[value ^ before]);
        before = value;
    }
    field.push_back(DISK_BYTES[before]);
    field.insert(field.end(), {0xDE, 0xAA, 0xEB});
    return field;
}

// One sector as a track holds it, for a test to damage before laying out.
struct sector_fields {
    nibble_list address;
    nibble_list data;
    std::size_t address_gap; // sync bytes after the address field
    std::size_t sector_gap;  // and after the data field
};

struct track_layout {
    std::size_t first_gap = 48;
    std::size_t address_gap = 6;
    std::size_t sector_gap = 20;
    unsigned sync_zeros = 2;  // 0 bits after each sync FF
    unsigned gap_zeros = 0;   // more 0 bits after each sync byte
    unsigned field_zeros = 0; // 0 bits after each nibble of a field
    unsigned end_zeros = 0;   // 0 bits at the very end of the loop
};

inline std::vector<sector_fields> plain_sectors(const track_data &sectors, std::size_t track,
                                                const track_layout &layout = {})
{
    std::vector<sector_fields> result;
    for (unsigned s = 0; s < SECTORS; ++s) {
        result.push_back({plain_address_field(DOS_VOLUME, static_cast<unsigned>(track), s),
                          plain_data_field(sectors[s]), layout.address_gap, layout.sector_gap});
    }
    return result;
}

// A track's loop as a drive's head meets it: bytes, each with the 0 bits
// that follow it.
struct laid_track {
    nibble_list nibbles; // what a reader in step hands over
    bit_list bits;
};

inline void lay_byte(laid_track &track, unsigned char value, unsigned zeros)
{
    track.nibbles.push_back(value);
    for (int bit = 7; bit >= 0; --bit) {
        track.bits.push_back(static_cast<unsigned char>((static_cast<unsigned>(value) >> bit) & 1U));
    }
    track.bits.insert(track.bits.end(), zeros, 0);
}

inline void lay_sync(laid_track &track, std::size_t count, const track_layout &layout)
{
    for (std::size_t i = 0; i < count; ++i) {
        lay_byte(track, 0xFF, layout.sync_zeros + layout.gap_zeros);
    }
}

inline laid_track lay_out(const std::vector<sector_fields> &sectors, const track_layout &layout = {})
{
    laid_track track;
    lay_sync(track, layout.first_gap, layout);
    for (const sector_fields &sector : sectors) {
        for (const unsigned char nibble : sector.address) {
            lay_byte(track, nibble, layout.field_zeros);
        }
        lay_sync(track, sector.address_gap, layout);
        for (const unsigned char nibble : sector.data) {
            lay_byte(track, nibble, layout.field_zeros);
        }
        lay_sync(track, sector.sector_gap, layout);
    }
    track.bits.insert(track.bits.end(), layout.end_zeros, 0);
    return track;
}

// Bits packed most significant first, as WOZ and encode_track hold them.
inline nibble_list packed(const bit_list &bits)
{
    nibble_list bytes((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        bytes[i / 8] = static_cast<unsigned char>(bytes[i / 8] | (bits[i] << (7 - i % 8)));
    }
    return bytes;
}

inline bit_list unpacked(const unsigned char *bytes, std::size_t bit_count)
{
    bit_list bits(bit_count);
    for (std::size_t i = 0; i < bit_count; ++i) {
        bits[i] = static_cast<unsigned char>((static_cast<unsigned>(bytes[i / 8]) >> (7 - i % 8)) & 1U);
    }
    return bits;
}

// The same loop, cut at another place: it starts at bit (or nibble) by.
template <typename list> list rotated(const list &loop, std::size_t by)
{
    list result(loop.size());
    for (std::size_t i = 0; i < loop.size(); ++i) {
        result[i] = loop[(i + by) % loop.size()];
    }
    return result;
}

// Every place the bits of pattern (most significant first) start in the loop.
inline std::vector<std::size_t> bits_found(const bit_list &bits, std::uint32_t pattern, unsigned width)
{
    std::vector<std::size_t> places;
    for (std::size_t at = 0; at + width <= bits.size(); ++at) {
        std::uint32_t window = 0;
        for (unsigned i = 0; i < width; ++i) {
            window = (window << 1) | bits[at + i];
        }
        if (window == pattern) {
            places.push_back(at);
        }
    }
    return places;
}

// Bits as a track holds them, to set two readers side by side: runs of
// nibbles one after another, as in a field, sync bytes of 8 to 13 bits,
// runs of 0 bits, and stretches of noise, each of any length.
inline bit_list track_like_bits(std::mt19937 &generator, std::size_t length)
{
    const auto put_byte = [](bit_list &bits, unsigned byte) {
        for (int bit = 7; bit >= 0; --bit) {
            bits.push_back(static_cast<unsigned char>((byte >> bit) & 1U));
        }
    };
    bit_list bits;
    while (bits.size() < length) {
        const auto kind = static_cast<unsigned>(generator() % 8);
        if (kind < 4) {
            for (std::size_t run = 1 + generator() % 400; run > 0; --run) {
                put_byte(bits, 0x80U | static_cast<unsigned>(generator() & 0x7FU));
            }
        } else if (kind < 6) {
            const auto zeros = static_cast<unsigned>(generator() % 6);
            for (std::size_t run = 1 + generator() % 20; run > 0; --run) {
                put_byte(bits, 0xFF);
                bits.insert(bits.end(), zeros, 0);
            }
        } else if (kind == 6) {
            bits.insert(bits.end(), 1 + generator() % 12, 0);
        } else {
            const auto ones = static_cast<unsigned>(1 + generator() % 7); // in 8
            for (std::size_t run = 1 + generator() % 200; run > 0; --run) {
                bits.push_back(generator() % 8 < ones ? 1 : 0);
            }
        }
    }
    bits.resize(length);
    return bits;
}

struct decoded_track {
    track_data data;
    sector_fault faults[SECTORS];
    std::size_t read;
};

// Decodes a loop of nibbles laid twice, as a .nib track is.
inline decoded_track decoded_nibbles(const nibble_list &loop, std::size_t track, std::size_t first_turn)
{
    decoded_track result{};
    std::memset(result.data, UNWRITTEN, sizeof result.data);
    nibble_list twice = loop;
    twice.insert(twice.end(), loop.begin(), loop.end());
    result.read = decode_track(twice, first_turn, track, result.data, result.faults);
    return result;
}

inline decoded_track decoded_nibbles(const nibble_list &loop, std::size_t track)
{
    return decoded_nibbles(loop, track, loop.size());
}

// Decodes a loop of bits read as a drive reads it, one turn and one more.
inline decoded_track decoded_bits(const bit_list &bits, std::size_t track)
{
    const nibble_list bytes = packed(bits);
    nibble_list nibbles(bits.size() / 4 + 1);
    std::size_t first_turn = 0;
    const std::size_t count = bits_to_nibbles(bytes.data(), bits.size(), bits.size(), nibbles, &first_turn);
    decoded_track result{};
    std::memset(result.data, UNWRITTEN, sizeof result.data);
    result.read = decode_track({nibbles.data(), count}, first_turn, track, result.data, result.faults);
    return result;
}

inline bool same_sector(const decoded_track &decoded, const track_data &expected, std::size_t sector)
{
    return std::memcmp(decoded.data[sector], expected[sector], BYTES_SECTOR) == 0;
}

inline bool untouched(const decoded_track &decoded, std::size_t sector)
{
    for (const unsigned char byte : decoded.data[sector]) {
        if (byte != UNWRITTEN) {
            return false;
        }
    }
    return true;
}

#endif
