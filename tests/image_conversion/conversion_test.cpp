/*
 * Checks the conversions between sector orders in memory, by filling an image with known bytes,
 * converting it and looking at where each sector landed. Labelled images show which sector arrived
 * at a place, and are compared with tables written out by hand; random images show that two routes
 * give identical bytes. The same cases run for both directions between Apple and OS-9 order,
 * through parameterised suites. Destinations are often filled with a marker byte first, so that a
 * place left unwritten, or one written beyond the tracks asked for, is noticed.
 */
#include "image_conversion/image_conversion.h"
#include "test_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using converter = void (*)(const track_data *, track_data *, const std::int32_t *);
using tracks_converter = void (*)(const track_data *, track_data *, const std::int32_t *, std::size_t);

// Every byte depends on its track, sector and position, so a sector moved
// whole to the wrong place, or shifted within itself, cannot pass as another.
unsigned char label_byte(std::size_t track, std::size_t sector, std::size_t byte)
{
    // The cast keeps the low eight bits: track 1, sector 2, byte 3 gives 18 * 7 + 3 * 13 = 165. At
    // the same position, two sectors of one track differ by 7 times their distance, at most 105,
    // so the sum cannot wrap round to an equal value.
    return static_cast<unsigned char>((track * 16 + sector) * 7 + byte * 13 + (byte >> 8));
}

// Built by the same label_byte that label_of recomputes, so no second copy of the source is needed
// to recognise a sector.
std::unique_ptr<image> labelled_image()
{
    auto result = new_image(0);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        for (std::size_t s = 0; s < SECTORS; ++s) {
            for (std::size_t b = 0; b < BYTES_SECTOR; ++b) {
                result->data[t][s][b] = label_byte(t, s, b);
            }
        }
    }
    return result;
}

// The sector of the labelled image that this sector is a copy of, or -1.
int label_of(const unsigned char *sector_bytes, std::size_t track)
{
    // Searches the 16 sectors of the given track alone, so a sector brought in from a neighbouring
    // track matches none of them.
    for (std::size_t s = 0; s < SECTORS; ++s) {
        bool same = true;
        for (std::size_t b = 0; b < BYTES_SECTOR && same; ++b) {
            same = sector_bytes[b] == label_byte(track, s, b);
        }
        if (same) {
            return static_cast<int>(s);
        }
    }
    // No table holds -1, so a sector that is damaged, or still holds the marker byte, fails the
    // comparison in the caller.
    return -1;
}

// The seed fixes the bytes, so a failure can be repeated from the seed it reports.
std::unique_ptr<image> random_image(unsigned seed)
{
    auto result = new_image(0);
    std::mt19937 generator(seed);
    // The distribution is over int because the standard does not allow character types here; the
    // values 0 to 255 then fit the cast below.
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t i = 0; i < TOTAL_BYTES; ++i) {
        (&result->data[0][0][0])[i] = static_cast<unsigned char>(byte(generator));
    }
    return result;
}

bool same_image(const image &a, const image &b)
{
    return std::memcmp(a.data, b.data, TOTAL_BYTES) == 0;
}

// Destination sector n of each track receives source sector table[n] of the
// same track. Track 0 also has its first and last sectors exchanged.
struct net_mapping {
    const char *name;
    converter convert;
    tracks_converter convert_tracks;
    // Differs from other_tracks in its first and last entries alone, which are exchanged: 15 and 0
    // for 0 and 15.
    std::array<int, SECTORS> track_zero;
    std::array<int, SECTORS> other_tracks;
};

// The expected orders are literals, not worked out from APPLE_INTERLEAVE_VALUES, so a wrong
// interleave table cannot agree with itself. The two directions undo each other: to_OS9 has 12 at
// entry 1, and to_apple has 1 at entry 12.
const net_mapping NET_MAPPINGS[] = {
    {"to_OS9",
     convert_to_OS9,
     convert_tracks_to_OS9,
     {15, 12, 2, 7, 4, 9, 14, 11, 1, 6, 3, 8, 13, 10, 5, 0},
     {0, 12, 2, 7, 4, 9, 14, 11, 1, 6, 3, 8, 13, 10, 5, 15}},
    {"to_apple",
     convert_to_apple,
     convert_tracks_to_apple,
     {15, 8, 2, 10, 4, 14, 9, 3, 11, 5, 13, 7, 1, 12, 6, 0},
     {0, 8, 2, 10, 4, 14, 9, 3, 11, 5, 13, 7, 1, 12, 6, 15}},
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the
// struct's raw bytes.
void PrintTo(const net_mapping &mapping, std::ostream *out)
{
    *out << mapping.name;
}

class NetMapping : public testing::TestWithParam<net_mapping> {};

TEST_P(NetMapping, EverySectorLandsWhereTheTableSays)
{
    const net_mapping &mapping = GetParam();
    const auto source = labelled_image();
    const auto dest = new_image(0xA5);
    mapping.convert(source->data, dest->data, APPLE_INTERLEAVE_VALUES);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        const auto &row = t == 0 ? mapping.track_zero : mapping.other_tracks;
        for (std::size_t n = 0; n < SECTORS; ++n) {
            // For to_OS9, sector 1 must carry label 12 on each track, while sector 0 must carry 15
            // on track 0 and 0 elsewhere.
            EXPECT_EQ(label_of(dest->data[t][n], t), row[n]) << "track " << t << ", sector " << n;
        }
    }
}

TEST_P(NetMapping, WritesEveryDestinationByte)
{
    // An all-zero image must come out all zero, whatever the destination held.
    const auto source = new_image(0);
    const auto dest = new_image(0xA5);
    GetParam().convert(source->data, dest->data, APPLE_INTERLEAVE_VALUES);
    EXPECT_TRUE(same_image(*source, *dest));
}

TEST_P(NetMapping, TwiceIsNotTheInput)
{
    // The map is not its own inverse: only sectors 0, 2, 4 and 15 come back.
    const auto source = labelled_image();
    const auto once = new_image(0);
    const auto twice = new_image(0);
    GetParam().convert(source->data, once->data, APPLE_INTERLEAVE_VALUES);
    GetParam().convert(once->data, twice->data, APPLE_INTERLEAVE_VALUES);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        for (std::size_t n = 0; n < SECTORS; ++n) {
            // Sector n ends up with row[row[n]]. For to_OS9, 1 leads to 12 and then 13, so it does
            // not come back, while 2 leads to itself. On track 0, sectors 0 and 15 change places
            // twice and so return too.
            const bool fixed = n == 0 || n == 2 || n == 4 || n == 15;
            EXPECT_EQ(label_of(twice->data[t][n], t) == static_cast<int>(n), fixed)
                << "track " << t << ", sector " << n;
        }
    }
}

// A 40-track image: each of its tracks goes through the same map, track
// 0's exchange as ever, and nothing past the tracks asked for is touched.
TEST_P(NetMapping, FortyTracksEachGoThroughTheSameMap)
{
    const net_mapping &mapping = GetParam();
    // One track more than is converted, to stand guard behind the fortieth.
    constexpr std::size_t SENTINEL_TRACKS = TRACKS_40 + 1;
    std::vector<unsigned char> source(SENTINEL_TRACKS * BYTES_TRACK);
    std::vector<unsigned char> dest(SENTINEL_TRACKS * BYTES_TRACK, 0xA5);
    auto *in = reinterpret_cast<track_data *>(source.data());
    auto *out = reinterpret_cast<track_data *>(dest.data());
    // The guard track is labelled in the source as well, so a conversion that ran one track too
    // far would copy labels over the 0xA5 bytes checked below.
    for (std::size_t t = 0; t < SENTINEL_TRACKS; ++t) {
        for (std::size_t s = 0; s < SECTORS; ++s) {
            for (std::size_t b = 0; b < BYTES_SECTOR; ++b) {
                in[t][s][b] = label_byte(t, s, b);
            }
        }
    }
    mapping.convert_tracks(in, out, APPLE_INTERLEAVE_VALUES, TRACKS_40);
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        const auto &row = t == 0 ? mapping.track_zero : mapping.other_tracks;
        for (std::size_t n = 0; n < SECTORS; ++n) {
            EXPECT_EQ(label_of(out[t][n], t), row[n]) << "track " << t << ", sector " << n;
        }
    }
    EXPECT_TRUE(std::all_of(dest.begin() + TOTAL_BYTES_40, dest.end(), [](unsigned char c) { return c == 0xA5; }));

    // Over 35 tracks it is the whole-image conversion.
    const auto labelled = labelled_image();
    const auto whole = new_image(0);
    const auto over_tracks = new_image(0);
    mapping.convert(labelled->data, whole->data, APPLE_INTERLEAVE_VALUES);
    mapping.convert_tracks(labelled->data, over_tracks->data, APPLE_INTERLEAVE_VALUES, TRACKS);
    EXPECT_TRUE(same_image(*whole, *over_tracks));
}

// The last argument names each case after its mapping instead of its index. GoogleTest accepts
// only letters, digits and underscores in such names, so a new mapping's name must keep to them.
INSTANTIATE_TEST_SUITE_P(Directions, NetMapping, testing::ValuesIn(NET_MAPPINGS),
                         [](const auto &test) { return std::string(test.param.name); });

// Two conversions of which the second must undo the first; both orders are listed, since each
// direction has to be the inverse of the other.
struct round_trip {
    const char *name;
    converter first;
    converter second;
};

void PrintTo(const round_trip &trip, std::ostream *out)
{
    *out << trip.name;
}

class RoundTrip : public testing::TestWithParam<round_trip> {};

TEST_P(RoundTrip, GivesBackTheInputExactly)
{
    for (const unsigned seed : {1U, 2U, 3U}) {
        const auto source = random_image(seed);
        const auto middle = new_image(0);
        const auto back = new_image(0);
        GetParam().first(source->data, middle->data, APPLE_INTERLEAVE_VALUES);
        GetParam().second(middle->data, back->data, APPLE_INTERLEAVE_VALUES);
        // The middle image must differ from the source, or two conversions that merely copied
        // their input would pass.
        EXPECT_FALSE(same_image(*source, *middle)) << "seed " << seed;
        EXPECT_TRUE(same_image(*source, *back)) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, RoundTrip,
                         testing::Values(round_trip{"OS9_then_apple", convert_to_OS9, convert_to_apple},
                                         round_trip{"apple_then_OS9", convert_to_apple, convert_to_OS9}),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace

// The orders of the Apple II formats: a labelled physical image, read into
// each, lands at the places the published tables give, and comes back.
TEST(AppleOrders, PhysicalDOSAndProDOSPlacesMatchTheTables)
{
    // Entry n is the physical sector that place n must hold: DOS place 1 holds physical sector 13,
    // and ProDOS place 1 holds sector 2. In these tables ProDOS place p, from 1 to 14, holds what
    // DOS place 15 - p holds, and places 0 and 15 agree.
    constexpr int DOS_PLACE_HOLDS[SECTORS] = {0, 13, 11, 9, 7, 5, 3, 1, 14, 12, 10, 8, 6, 4, 2, 15};
    constexpr int PRODOS_PLACE_HOLDS[SECTORS] = {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15};
    const auto physical = labelled_image();
    auto dos = new_image(0xEE);
    auto prodos = new_image(0xEE);
    auto back = new_image(0xEE);
    physical_to_DOS(physical->data, dos->data);
    swap_prodos_DOS(dos->data, prodos->data);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        for (std::size_t place = 0; place < SECTORS; ++place) {
            SCOPED_TRACE(testing::Message() << "track " << t << ", place " << place);
            EXPECT_EQ(label_of(dos->data[t][place], t), DOS_PLACE_HOLDS[place]);
            EXPECT_EQ(label_of(prodos->data[t][place], t), PRODOS_PLACE_HOLDS[place]);
        }
    }
    // That exchange is its own inverse, so the same function leads back to DOS order.
    swap_prodos_DOS(prodos->data, back->data);
    EXPECT_EQ(std::memcmp(back->data, dos->data, TOTAL_BYTES), 0);
    DOS_to_physical(dos->data, back->data);
    EXPECT_EQ(std::memcmp(back->data, physical->data, TOTAL_BYTES), 0);
}

// The place each RBF sector comes from, as a salvage computes it to name
// the LSN of a sector it lost, is where convert_to_OS9 takes it from.
TEST(ApplePlace, IsWhereConvertToOS9TakesEachSectorFrom)
{
    const auto apple = labelled_image();
    auto rbf = new_image(0xEE);
    convert_to_OS9(apple->data, rbf->data, APPLE_INTERLEAVE_VALUES);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        for (std::size_t s = 0; s < SECTORS; ++s) {
            SCOPED_TRACE(testing::Message() << "track " << t << ", RBF sector " << s);
            // The label found in an RBF sector is the Apple sector it was copied from, which
            // apple_place must give without converting anything.
            EXPECT_EQ(label_of(rbf->data[t][s], t), static_cast<int>(apple_place(t, s, APPLE_INTERLEAVE_VALUES)));
        }
    }
    // The track-zero exchange, and the interleave elsewhere.
    EXPECT_EQ(apple_place(0, 0, APPLE_INTERLEAVE_VALUES), 15U);
    EXPECT_EQ(apple_place(0, 15, APPLE_INTERLEAVE_VALUES), 0U);
    EXPECT_EQ(apple_place(1, 0, APPLE_INTERLEAVE_VALUES), 0U);
    // Fixed numbers tie the function to known places, where the loop above only shows that it
    // agrees with the conversion. On track 5, RBF sector 6 comes from 14, as in the to_OS9 table.
    EXPECT_EQ(apple_place(5, 6, APPLE_INTERLEAVE_VALUES), 14U);
}

// Reordered within one image, a disk comes out as the copying conversions
// give it, over 35 tracks and 40, and nothing past its tracks moves.
TEST(InPlace, GivesWhatTheCopyingConversionsGive)
{
    for (const unsigned seed : {4U, 5U}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const auto physical = random_image(seed);
        auto copied = new_image(0);
        auto in_place = new_image(0);
        physical_to_DOS(physical->data, copied->data);
        // The in-place call overwrites its input, so it works on a copy and the source stays
        // intact for both routes.
        std::memcpy(in_place->data, physical->data, TOTAL_BYTES);
        physical_to_DOS_in_place(in_place->data);
        EXPECT_TRUE(same_image(*copied, *in_place));

        const auto apple = random_image(seed + 10);
        convert_to_OS9(apple->data, copied->data, APPLE_INTERLEAVE_VALUES);
        std::memcpy(in_place->data, apple->data, TOTAL_BYTES);
        convert_tracks_to_OS9_in_place(in_place->data, APPLE_INTERLEAVE_VALUES, TRACKS);
        EXPECT_TRUE(same_image(*copied, *in_place));
    }
    constexpr std::size_t SENTINEL_TRACKS = TRACKS_40 + 1;
    std::vector<unsigned char> source(SENTINEL_TRACKS * BYTES_TRACK);
    std::mt19937 generator(6);
    // No distribution is needed here: the cast keeps the low eight bits of each generated number.
    std::generate(source.begin(), source.end(), [&generator] { return static_cast<unsigned char>(generator()); });
    std::vector<unsigned char> copied(SENTINEL_TRACKS * BYTES_TRACK, 0);
    // Copies the guard track as well, so its bytes start out equal to the source's.
    std::vector<unsigned char> in_place = source;
    convert_tracks_to_OS9(reinterpret_cast<const track_data *>(source.data()),
                          reinterpret_cast<track_data *>(copied.data()), APPLE_INTERLEAVE_VALUES, TRACKS_40);
    convert_tracks_to_OS9_in_place(reinterpret_cast<track_data *>(in_place.data()), APPLE_INTERLEAVE_VALUES, TRACKS_40);
    // The converted tracks are compared with the copying conversion, but the guard track with the
    // source: in the copied buffer that track was never written and still holds zeros.
    EXPECT_TRUE(std::equal(in_place.begin(), in_place.begin() + TOTAL_BYTES_40, copied.begin()));
    EXPECT_TRUE(std::equal(in_place.begin() + TOTAL_BYTES_40, in_place.end(), source.begin() + TOTAL_BYTES_40));
}
