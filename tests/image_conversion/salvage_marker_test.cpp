// The marker a salvage writes in a sector that could not be read: its
// exact text, and that nothing but that text reads back as one.
#include "image_conversion/salvage_marker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

std::string marker(std::size_t track, std::size_t sector)
{
    unsigned char bytes[BYTES_SECTOR + 1];
    std::memset(bytes, 0xEE, sizeof bytes);
    write_salvage_marker(bytes, {track, sector});
    EXPECT_EQ(bytes[BYTES_SECTOR], 0xEE) << "written past the sector";
    return {reinterpret_cast<const char *>(bytes), BYTES_SECTOR};
}

bool reads_as(const std::string &sector, std::size_t track, std::size_t physical)
{
    marked_place place{99, 99};
    const bool marked = read_salvage_marker(reinterpret_cast<const unsigned char *>(sector.data()), place);
    return marked && place.track == track && place.sector == physical;
}

bool is_marker(const std::string &sector)
{
    marked_place place{};
    return read_salvage_marker(reinterpret_cast<const unsigned char *>(sector.data()), place);
}

TEST(SalvageMarker, NamesTheSectorInTextRepeatedToFillIt)
{
    std::string expected;
    while (expected.size() < BYTES_SECTOR) {
        expected += "UNREADABLE track 17 sector 5 ";
    }
    expected.resize(BYTES_SECTOR);
    EXPECT_EQ(marker(17, 5), expected);
    EXPECT_EQ(marker(0, 15).substr(0, 60), "UNREADABLE track 0 sector 15 UNREADABLE track 0 sector 15 UN");
    for (const char c : marker(34, 15)) {
        EXPECT_TRUE(c >= ' ' && c <= '~') << static_cast<int>(c);
    }
}

TEST(SalvageMarker, EverySectorOfTheDiskReadsBackAsItself)
{
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        for (std::size_t s = 0; s < SECTORS; ++s) {
            EXPECT_TRUE(reads_as(marker(t, s), t, s)) << "track " << t << ", sector " << s;
        }
    }
}

TEST(SalvageMarker, NothingElseIsOne)
{
    const std::string good = marker(17, 5);
    std::string cases[] = {
        std::string(BYTES_SECTOR, '\0'),
        std::string(BYTES_SECTOR, ' '),
        good.substr(0, 255) + "X",                    // its last byte changed
        "u" + good.substr(1),                         // its first
        good.substr(0, 100) + "7" + good.substr(101), // a byte in the middle
        marker(40, 0),                                // no such track, even on a 40-track disk
        marker(3, 16),                                // no such sector
        good.substr(29) + good.substr(0, 29),         // the same text, begun elsewhere
    };
    for (std::string &sector : cases) {
        sector.resize(BYTES_SECTOR, ' ');
        EXPECT_FALSE(is_marker(sector)) << sector;
    }
    // Leading zeros are not how it writes a number.
    std::string zeros;
    while (zeros.size() < BYTES_SECTOR) {
        zeros += "UNREADABLE track 07 sector 5 ";
    }
    zeros.resize(BYTES_SECTOR);
    EXPECT_FALSE(is_marker(zeros));
    std::mt19937 generator(7);
    for (int i = 0; i < 1000; ++i) {
        std::string noise = good;
        noise[generator() % BYTES_SECTOR] = static_cast<char>(generator() % 26 + 'a');
        EXPECT_EQ(is_marker(noise), noise == good) << noise;
    }
}

} // namespace
