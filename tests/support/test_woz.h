// What the WOZ tests share: the CRC-32 as plainly as it can be written, to
// check the reader's against, and a decode that shows what it left alone.
#ifndef SKEWDISK_TESTS_TEST_WOZ_H
#define SKEWDISK_TESTS_TEST_WOZ_H

#include "forms/woz/woz.h"
#include "test_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// CRC-32 a bit at a time.
inline std::uint32_t plain_crc32(const unsigned char *data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

// Filled into every sector before a decode, so that one it did not write
// shows.
constexpr unsigned char WOZ_UNWRITTEN = 0xA5;

struct decoded {
    woz_fault fault;
    std::unique_ptr<image> physical;
    disk_faults faults;
    woz_facts facts;
};

// As a conversion reads it, or with ways_every as a salvage does.
inline decoded decode(const std::vector<unsigned char> &file, flux_ways ways = ways_while_lost)
{
    decoded result{woz_sound, new_image(WOZ_UNWRITTEN), {}, {}};
    std::memset(&result.faults, sector_missing, sizeof result.faults);
    std::memset(&result.facts, 0x5A, sizeof result.facts);
    result.fault = decode_woz(file, {ALL_TRACKS, ways, false}, result.physical->data, result.faults, result.facts);
    return result;
}

inline bool untouched(const unsigned char *sector)
{
    return std::all_of(sector, sector + BYTES_SECTOR, [](unsigned char b) { return b == WOZ_UNWRITTEN; });
}

// Every sector read, and the same as in source.
inline void expect_every_sector(const decoded &got, const image &source)
{
    ASSERT_EQ(got.fault, woz_sound);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        for (std::size_t s = 0; s < SECTORS; ++s) {
            EXPECT_EQ(got.faults[t][s], sector_read) << "track " << t << ", sector " << s;
            EXPECT_EQ(std::memcmp(got.physical->data[t][s], source.data[t][s], BYTES_SECTOR), 0)
                << "track " << t << ", sector " << s;
        }
    }
}

#endif
