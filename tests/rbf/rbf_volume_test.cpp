#include "identify/identify_image.h"

#include "test_image.h"
#include "test_volume.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// What skewdisk-identify finds in a bare image of exactly one disk.
image_facts identify(const image &candidate)
{
    auto work = std::make_unique<identify_work>();
    return identify_image({&candidate.data[0][0][0], TOTAL_BYTES}, true, *work);
}

TEST(IdentifyOrder, RecognisesAVolumeInEitherOrder)
{
    auto rbf = new_image();
    auto apple = new_image();
    build_test_volume(rbf->data, "SKEWTEST");
    convert_to_apple(rbf->data, apple->data, APPLE_INTERLEAVE_VALUES);

    const image_facts as_rbf = identify(*rbf);
    EXPECT_EQ(as_rbf.order, sectors_RBF);
    EXPECT_STREQ(as_rbf.volume.name, "SKEWTEST");
    EXPECT_EQ(as_rbf.volume.total_sectors, 560U);

    const image_facts as_apple = identify(*apple);
    EXPECT_EQ(as_apple.order, sectors_DOS);
    EXPECT_STREQ(as_apple.volume.name, "SKEWTEST");
    EXPECT_EQ(as_apple.volume.total_sectors, 560U);
}

TEST(IdentifyOrder, NamesUpToThirtyTwoCharactersAndSmallerVolumes)
{
    test_volume_layout small;
    small.total_sectors = 35;
    small.root_descriptor = 9;
    small.root_directory = 10;
    small.root_sectors = 25; // the last sector of the volume
    auto rbf = new_image();
    build_test_volume(rbf->data, "A", small);
    EXPECT_STREQ(identify(*rbf).volume.name, "A");
    EXPECT_EQ(identify(*rbf).volume.total_sectors, 35U);

    build_test_volume(rbf->data, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    EXPECT_EQ(identify(*rbf).order, sectors_RBF);
    EXPECT_STREQ(identify(*rbf).volume.name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
}

// Each case spoils one thing that recognition relies on, in an otherwise
// sound RBF-order volume, and says how far the volume still reads.
struct spoiled {
    const char *name;
    std::function<void(track_data *)> spoil;
    volume_verdict verdict;
    volume_search search = volume_absent; // what the light test makes of it
};

void PrintTo(const spoiled &s, std::ostream *out)
{
    *out << s.name;
}

class SpoiledVolume : public testing::TestWithParam<spoiled> {};

TEST_P(SpoiledVolume, IsNotRecognisedAndIsToldWhy)
{
    auto rbf = new_image();
    build_test_volume(rbf->data, "SKEWTEST");
    ASSERT_EQ(identify(*rbf).order, sectors_RBF);
    ASSERT_EQ(diagnose_volume(rbf->data).verdict, volume_found);
    GetParam().spoil(rbf->data);
    EXPECT_EQ(identify(*rbf).search, GetParam().search);
    const volume_diagnosis told = diagnose_volume(rbf->data);
    EXPECT_EQ(told.verdict, GetParam().verdict);
    if (told.verdict != volume_not_os9) {
        EXPECT_STREQ(told.volume.name, "SKEWTEST");
        EXPECT_TRUE(identification_sector(lsn(rbf->data, 0)));
    }
}

const spoiled SPOILED[] = {
    {"no_sectors", [](track_data *d) { put_big_endian(lsn(d, 0), 0, 3); }, volume_total_wrong},
    {"more_sectors_than_the_disk", [](track_data *d) { put_big_endian(lsn(d, 0), 561, 3); }, volume_larger,
     volume_too_large},
    {"more_sectors_and_a_root_of_zeros",
     [](track_data *d) { put_big_endian(lsn(d, 0), 720, 3), std::memset(lsn(d, 2), 0, BYTES_SECTOR); },
     volume_total_wrong},
    {"more_sectors_and_no_root_on_the_disk",
     [](track_data *d) { put_big_endian(lsn(d, 0), 720, 3), put_big_endian(lsn(d, 0) + 8, 560, 3); }, volume_not_os9},
    {"eighteen_sectors_per_track", [](track_data *d) { lsn(d, 0)[3] = 18; }, volume_not_os9},
    {"map_too_small", [](track_data *d) { put_big_endian(lsn(d, 0) + 4, 69, 2); }, volume_not_os9},
    {"map_too_small_for_the_disk",
     [](track_data *d) { put_big_endian(lsn(d, 0), 720, 3), put_big_endian(lsn(d, 0) + 4, 69, 2); }, volume_not_os9},
    {"no_cluster_size", [](track_data *d) { put_big_endian(lsn(d, 0) + 6, 0, 2); }, volume_not_os9},
    {"root_at_sector_zero", [](track_data *d) { put_big_endian(lsn(d, 0) + 8, 0, 3); }, volume_root_outside},
    {"root_beyond_the_volume", [](track_data *d) { put_big_endian(lsn(d, 0) + 8, 560, 3); }, volume_root_outside},
    {"name_never_ends", [](track_data *d) { std::memset(lsn(d, 0) + 31, 'N', 32); }, volume_not_os9},
    {"root_all_zeros", [](track_data *d) { std::memset(lsn(d, 2), 0, BYTES_SECTOR); }, volume_root_zeros},
    {"root_no_directory", [](track_data *d) { lsn(d, 2)[0] = 0x3F, lsn(d, 3)[1] = '.'; }, volume_root_not_directory},
    {"segment_beyond_the_volume", [](track_data *d) { put_big_endian(lsn(d, 2) + 16, 555, 3); },
     volume_root_no_segment},
    {"empty_segment", [](track_data *d) { put_big_endian(lsn(d, 2) + 19, 0, 2); }, volume_root_no_segment},
    {"no_parent_entry", [](track_data *d) { lsn(d, 3)[1] = '.'; }, volume_root_entries},
    {"no_self_entry", [](track_data *d) { lsn(d, 3)[32] = 'x'; }, volume_root_entries},
    {"parent_entry_names_another", [](track_data *d) { put_big_endian(lsn(d, 3) + 29, 9, 3); }, volume_root_names},
    {"self_entry_names_another", [](track_data *d) { put_big_endian(lsn(d, 3) + 32 + 29, 0, 3); }, volume_root_names},
    {"map_holds_sector_zero_free", [](track_data *d) { lsn(d, 1)[0] &= 0x7F; }, volume_map_unmarked},
    {"map_holds_itself_free", [](track_data *d) { lsn(d, 1)[0] &= 0xBF; }, volume_map_unmarked},
};

INSTANTIATE_TEST_SUITE_P(Volumes, SpoiledVolume, testing::ValuesIn(SPOILED),
                         [](const auto &test) { return std::string(test.param.name); });

TEST(IdentifyOrder, ZerosAndNoiseAreNotRecognised)
{
    auto candidate = new_image();
    std::memset(candidate->data, 0, TOTAL_BYTES);
    EXPECT_EQ(identify(*candidate).search, volume_absent);
    EXPECT_EQ(diagnose_volume(candidate->data).verdict, volume_not_os9);
    EXPECT_FALSE(identification_sector(lsn(candidate->data, 0)));
    for (const unsigned seed : {1U, 2U, 3U, 4U}) {
        std::mt19937 generator(seed);
        for (std::size_t i = 0; i < TOTAL_BYTES; ++i) {
            (&candidate->data[0][0][0])[i] = static_cast<unsigned char>(generator());
        }
        EXPECT_EQ(identify(*candidate).search, volume_absent) << "seed " << seed;
        EXPECT_EQ(diagnose_volume(candidate->data).verdict, volume_not_os9) << "seed " << seed;
    }
}

// Noise where the identification sector should be, even with 16 sectors
// per track, is no damaged volume: the root must lie on the disk too.
TEST(IdentifyOrder, NoiseForAnIdentificationSectorIsNoVolume)
{
    auto candidate = new_image();
    build_test_volume(candidate->data, "SKEWTEST");
    std::mt19937 generator(17);
    std::size_t told = 0;
    for (unsigned round = 0; round < 20000; ++round) {
        for (std::size_t i = 0; i < BYTES_SECTOR; ++i) {
            lsn(candidate->data, 0)[i] = static_cast<unsigned char>(generator());
        }
        lsn(candidate->data, 0)[3] = SECTORS;
        told += diagnose_volume(candidate->data).verdict != volume_not_os9 ? 1U : 0U;
    }
    EXPECT_EQ(told, 0U);
}

// A map marked in use in every cluster it covers, however large it says it
// is, passes: only the system sectors are asked after.
TEST(IdentifyOrder, TheMapIsAskedOnlyForTheSystemSectors)
{
    auto rbf = new_image();
    build_test_volume(rbf->data, "SKEWTEST");
    put_big_endian(lsn(rbf->data, 0) + 6, 4, 2); // 4 sectors to a cluster: clusters 0 to 2 hold 0 to 10
    std::memset(lsn(rbf->data, 1), 0, 8);
    lsn(rbf->data, 1)[0] = 0x80;
    EXPECT_EQ(diagnose_volume(rbf->data).verdict, volume_found);
    EXPECT_EQ(diagnose_volume(rbf->data).system_sectors, 2U);

    // The largest map DD.MAP can give, 65,535 bytes, is 256 sectors of its
    // own: with LSN 0 their bits reach into the map's 33rd byte.
    put_big_endian(lsn(rbf->data, 0) + 6, 1, 2);
    put_big_endian(lsn(rbf->data, 0) + 4, 65535, 2);
    std::memset(lsn(rbf->data, 1), 0xFF, 33);
    EXPECT_EQ(diagnose_volume(rbf->data).verdict, volume_found);
    EXPECT_EQ(diagnose_volume(rbf->data).system_sectors, 257U);
    lsn(rbf->data, 1)[32] = 0x7F;
    rbf_volume volume{};
    EXPECT_FALSE(find_volume(rbf->data, &volume));
}

// Sectors 0, 2 and 4 of each track stay in place however often the map
// is applied: a volume whose root lies there reads as far as its root
// after a conversion once too often, and only the map, which moves, tells.
TEST(IdentifyOrder, AVolumeConvertedOnceTooOftenIsNoVolumeButIsFoundSo)
{
    test_volume_layout fixed;
    fixed.root_descriptor = 2;
    fixed.root_directory = 4;
    fixed.root_sectors = 1;
    auto rbf = new_image();
    auto twice = new_image();
    auto read_as_apple = new_image();
    build_test_volume(rbf->data, "TWICE", fixed);
    convert_to_OS9(rbf->data, twice->data, APPLE_INTERLEAVE_VALUES); // -o given an RBF image
    convert_to_OS9(twice->data, read_as_apple->data, APPLE_INTERLEAVE_VALUES);
    const volume_diagnosis told = diagnose_volume(read_as_apple->data);
    EXPECT_EQ(told.verdict, volume_map_unmarked);
    EXPECT_EQ(told.system_sectors, 2U);
    EXPECT_EQ(diagnose_volume(twice->data).verdict, volume_not_os9);

    const image_facts facts = identify(*twice);
    EXPECT_EQ(facts.search, volume_present);
    EXPECT_EQ(facts.order, sectors_RBF_twice);
    EXPECT_STREQ(facts.volume.name, "TWICE");

    auto apple = new_image();
    convert_to_apple(rbf->data, apple->data, APPLE_INTERLEAVE_VALUES);
    convert_to_apple(apple->data, twice->data, APPLE_INTERLEAVE_VALUES); // -a given an Apple image
    EXPECT_EQ(identify(*twice).order, sectors_DOS_twice);
}

// A 40-track volume holds 640 sectors: the quick test knows it by the
// image's size, and a 35-track image that claims as many is no volume.
TEST(IdentifyOrder, AFortyTrackVolumeIsOneOnlyInAFortyTrackImage)
{
    std::vector<unsigned char> bytes(TOTAL_BYTES_40);
    auto *forty = reinterpret_cast<track_data *>(bytes.data());
    test_volume_layout layout;
    layout.total_sectors = TOTAL_SECTORS_40;
    build_test_volume(forty, "FORTY", layout);
    EXPECT_EQ(diagnose_volume(forty, TOTAL_SECTORS_40).verdict, volume_found);
    EXPECT_EQ(diagnose_volume(forty).verdict, volume_larger);
    EXPECT_EQ(diagnose_volume(forty).image_sectors, TOTAL_SECTORS);

    auto work = std::make_unique<identify_work>();
    const image_facts facts = identify_image(bytes, true, *work);
    EXPECT_EQ(facts.tracks, TRACKS_40);
    EXPECT_EQ(facts.order, sectors_RBF);
    EXPECT_EQ(facts.volume.total_sectors, TOTAL_SECTORS_40);
    // One byte more is a longer file, read as its first 35 tracks.
    bytes.push_back(0);
    EXPECT_EQ(identify_image(bytes, true, *work).tracks, TRACKS);
}

TEST(IdentifyOrder, AVolumeThatReadsAlikeInBothOrdersIsAmbiguous)
{
    // Sectors 2 and 4 of track 0 stay in place in both orders, the
    // identification sector is found at block 0 or block 15, and the map at
    // block 1 or block 12: put each in both.
    test_volume_layout fixed;
    fixed.root_descriptor = 2;
    fixed.root_directory = 4;
    fixed.root_sectors = 1;
    auto both = new_image();
    build_test_volume(both->data, "TWICE", fixed);
    std::memcpy(lsn(both->data, 15), lsn(both->data, 0), BYTES_SECTOR);
    std::memcpy(lsn(both->data, 12), lsn(both->data, 1), BYTES_SECTOR);
    EXPECT_EQ(identify(*both).search, volume_ambiguous);
}

} // namespace
