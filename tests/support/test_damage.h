// A disk damaged as a worn one is, for the salvage tests: a sector of a
// .nib or a WOZ, as skewdisk writes them, spoiled in its data field or its
// address field, found by the LSN that it holds once read in RBF order;
// a WOZ's track taken out of its map; and the marker a salvage must leave
// in a lost sector, spelt out here rather than taken from the code.
#ifndef SKEWDISK_TESTS_TEST_DAMAGE_H
#define SKEWDISK_TESTS_TEST_DAMAGE_H

#include "identify/fault_words.h"
#include "image_conversion/image_conversion.h"
#include "test_forms.h"
#include "test_tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

// Where LSN n of the RBF image that skewdisk -o makes lies on the disk:
// its track, and the physical sector (as its address field numbers it)
// whose place in DOS order the interleave and the track-zero exchange give.
struct disk_place {
    std::size_t track;
    std::size_t sector;
};

inline disk_place place_of_lsn(unsigned n)
{
    const std::size_t track = n / SECTORS;
    std::size_t rbf_sector = n % SECTORS;
    if (track == 0 && (rbf_sector == 0 || rbf_sector == SECTORS - 1)) {
        rbf_sector = SECTORS - 1 - rbf_sector; // the exchange: LSN 0 is place 15
        return {track, DOS_PHYSICAL[rbf_sector]};
    }
    return {track, DOS_PHYSICAL[APPLE_INTERLEAVE_VALUES[rbf_sector]]};
}

// "UNREADABLE track T sector S ", over and over, cut at 256 bytes.
inline std::string marker_text(disk_place at)
{
    const std::string turn =
        "UNREADABLE track " + std::to_string(at.track) + " sector " + std::to_string(at.sector) + " ";
    std::string text;
    while (text.size() < BYTES_SECTOR) {
        text += turn;
    }
    return text.substr(0, BYTES_SECTOR);
}

enum spoiled_field {
    spoil_data,    // a data nibble turned into another: the data field's checksum is wrong
    spoil_address, // the volume's first 4-and-4 byte changed: the address field's checksum is wrong
    // Two data nibbles in a row changed by the same bits of the values
    // they write, each XORed with the one before: one byte of the sector,
    // byte 40, is wrong, and the checksum is right, as a worn sector that
    // passes wrongly.
    forge_data,
};

// What the field's damage is called, at the end of a sector's line.
inline const char *spoiled_text(spoiled_field field)
{
    return sector_fault_text(field == spoil_address ? sector_address_checksum : sector_data_checksum);
}

// Finds the field of the sector at among size places and spoils it.
// get(i) is the nibble that begins at place i, and the next nibble of a
// field begins stride places on: bytes of a .nib, bits of a WOZ's track.
template <typename nibble_at, typename set_nibble>
bool spoil_fields(std::size_t size, std::size_t stride, disk_place at, spoiled_field field, nibble_at get,
                  set_nibble set)
{
    const auto nibble = [&get, stride](std::size_t i, std::size_t k) { return get(i + k * stride); };
    const auto prologue = [&nibble](std::size_t i, unsigned third) {
        return nibble(i, 0) == 0xD5 && nibble(i, 1) == 0xAA && nibble(i, 2) == third;
    };
    const auto four_and_four = [&nibble](std::size_t i, std::size_t k) {
        return ((nibble(i, k) << 1U) | 1U) & nibble(i, k + 1);
    };
    for (std::size_t i = 0; i + 14 * stride < size; ++i) {
        const unsigned sum = four_and_four(i, 3) ^ four_and_four(i, 5) ^ four_and_four(i, 7);
        if (!prologue(i, 0x96) || four_and_four(i, 5) != at.track || four_and_four(i, 7) != at.sector ||
            four_and_four(i, 9) != sum) {
            continue;
        }
        if (field == spoil_address) {
            set(i + 3 * stride, 0xEF); // was FF, the first half of volume 254
            return true;
        }
        for (std::size_t j = i + 14 * stride; j + 3 * stride < size; ++j) {
            if (!prologue(j, 0xAD)) {
                continue;
            }
            if (field == spoil_data) {
                set(j + 3 * stride, nibble(j, 3) == 0x96 ? 0x97 : 0x96);
                return true;
            }
            constexpr std::size_t VALUE = 86 + 40; // the high bits of byte 40
            for (const std::size_t k : {3 + VALUE, 4 + VALUE}) {
                const auto *written = std::find(std::begin(DISK_BYTES), std::end(DISK_BYTES), nibble(j, k));
                set(j + k * stride, DISK_BYTES[(written - DISK_BYTES) ^ 1]);
            }
            return true;
        }
    }
    return false;
}

// In a .nib, whose nibbles are its bytes, one track after another.
inline void spoil_nib(std::string &nib, disk_place at, spoiled_field field)
{
    const std::size_t start = at.track * NIB_TRACK_BYTES;
    const auto get = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(nib[start + i])); };
    const auto set = [&](std::size_t i, unsigned value) { nib[start + i] = static_cast<char>(value); };
    EXPECT_TRUE(spoil_fields(NIB_TRACK_BYTES, 1, at, field, get, set))
        << "track " << at.track << ", sector " << at.sector;
}

inline std::uint32_t woz_field(const std::string &woz, std::size_t at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i > 0; --i) {
        value = (value << 8U) | static_cast<unsigned char>(woz[at + i - 1]);
    }
    return value;
}

// The CRC-32 of everything from byte 12 on, stored where the header keeps it.
inline void fix_woz_crc(std::string &woz)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = 12; i < woz.size(); ++i) {
        crc ^= static_cast<unsigned char>(woz[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1U) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    crc = ~crc;
    for (std::size_t i = 0; i < 4; ++i) {
        woz[8 + i] = static_cast<char>(crc >> (8 * i));
    }
}

// In a WOZ 2, whose tracks are loops of bits: skewdisk writes each field's
// nibbles one after another, eight bits each, between sync bytes of ten.
inline void spoil_woz(std::string &woz, disk_place at, spoiled_field field)
{
    const std::size_t entry = 256 + 8 * std::size_t{static_cast<unsigned char>(woz[88 + 4 * at.track])};
    const std::size_t start = woz_field(woz, entry, 2) * 512;
    const std::size_t count = woz_field(woz, entry + 4, 4);
    bit_list bits = unpacked(reinterpret_cast<const unsigned char *>(woz.data()) + start, count);
    // The nibble that begins at bit i: a field may begin at any bit.
    const auto get = [&](std::size_t i) {
        unsigned value = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            value = (value << 1U) | (i + b < bits.size() ? bits[i + b] : 0U);
        }
        return value;
    };
    const auto set = [&](std::size_t i, unsigned value) {
        for (std::size_t b = 0; b < 8; ++b) {
            bits[i + b] = static_cast<unsigned char>((value >> (7 - b)) & 1U);
        }
    };
    EXPECT_TRUE(spoil_fields(count, 8, at, field, get, set)) << "track " << at.track << ", sector " << at.sector;
    const nibble_list bytes = packed(bits);
    woz.replace(start, bytes.size(), reinterpret_cast<const char *>(bytes.data()), bytes.size());
    fix_woz_crc(woz);
}

// A WOZ without track t: its map entries, and those a head picks it up at,
// name no track.
inline void drop_woz_track(std::string &woz, std::size_t track)
{
    for (std::size_t quarter = 4 * track - (track > 0 ? 1 : 0); quarter <= 4 * track + 1; ++quarter) {
        woz[88 + quarter] = '\xFF';
    }
    fix_woz_crc(woz);
}

#endif
