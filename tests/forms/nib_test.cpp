/*
 * Checks the .nib encoder, decoder and recogniser against disks of seeded random bytes and against
 * tracks laid out field by field by the test helpers. A disk in physical sector order is encoded
 * into a whole file, one track of that file may be cut out, altered and put back, and the file is
 * then decoded into an image prefilled with a marker, so that untouched sectors show. Recognition
 * is tried on whole files, both real and made to resemble a .nib. Where floptool was found at
 * build time, it converts an encoded file back as an outside check.
 */
#include "forms/nib.h"

#include "image_conversion/image_conversion.h"
#include "test_image.h"
#include "test_tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using file_bytes_list = std::vector<unsigned char>;

// The bytes are the low eight bits of successive mt19937 outputs. The standard fixes that
// generator's sequence, so a seed gives the same disk on every platform and a failure can be
// repeated.
std::unique_ptr<image> random_disk(unsigned seed)
{
    auto result = new_image();
    std::mt19937 generator(seed);
    for (std::size_t i = 0; i < TOTAL_BYTES; ++i) {
        (&result->data[0][0][0])[i] = static_cast<unsigned char>(generator());
    }
    return result;
}

// The buffer is filled with UNWRITTEN before encoding, so a byte the encoder skipped keeps the
// marker and shows up in a comparison with the expected track.
file_bytes_list encoded_nib(const image &physical)
{
    file_bytes_list file(NIB_BYTES, UNWRITTEN);
    encode_nib(physical.data, TRACKS, file.data());
    return file;
}

struct decoded_nib {
    // Prefilled with the marker, so a test can tell a sector the decoder left alone from one it
    // wrote.
    std::unique_ptr<image> physical = new_image(UNWRITTEN);
    disk_faults faults{};
    std::size_t unread = 0;
};

// The length handed to the decoder is always 35 tracks of 6,656 bytes, not file.size(), so the
// file must hold at least 232,960 bytes.
decoded_nib decoded(const file_bytes_list &file)
{
    decoded_nib result;
    result.unread =
        decode_nib({file.data(), TRACKS * NIB_TRACK_BYTES}, ALL_TRACKS, result.physical->data, result.faults);
    return result;
}

nibble_list track_of(const file_bytes_list &file, std::size_t track)
{
    const auto first = file.begin() + static_cast<std::ptrdiff_t>(track * NIB_TRACK_BYTES);
    // The braces pick the vector's iterator-range constructor, since iterators do not convert to
    // bytes. The result is a copy, so a test can alter it without touching the file.
    return {first, first + static_cast<std::ptrdiff_t>(NIB_TRACK_BYTES)};
}

void put_track(file_bytes_list &file, std::size_t track, const nibble_list &nibbles)
{
    // A track of another length would run into its neighbour or leave old bytes behind. A failed
    // ASSERT returns from this helper only, and the calling test goes on with the file unchanged.
    ASSERT_EQ(nibbles.size(), NIB_TRACK_BYTES);
    std::copy(nibbles.begin(), nibbles.end(), file.begin() + static_cast<std::ptrdiff_t>(track * NIB_TRACK_BYTES));
}

// A .nib track laid out from fields: sync bytes as plain FF, padded with FF.
nibble_list nib_track(const std::vector<sector_fields> &sectors)
{
    track_layout layout;
    // In a .nib each sync nibble takes one whole byte, so the extra zero bits that a bit stream
    // carries after sync are left out.
    layout.sync_zeros = 0;
    nibble_list nibbles = lay_out(sectors, layout).nibbles;
    // With gaps of 48, 6 and 20, fields and gaps take at most 48 + 16 * (14 + 6 + 349 + 20) =
    // 6,272 bytes, so at least 384 bytes of FF follow. A longer layout would be cut off here.
    nibbles.resize(NIB_TRACK_BYTES, 0xFF);
    return nibbles;
}

// Each track: DOS's fields with their gaps (48, 6 and 20 sync bytes),
// then FF to the end of the track's 6,656 bytes.
TEST(EncodeNib, WritesEachTrackAsLaidOut)
{
    const auto physical = random_disk(1);
    const file_bytes_list file = encoded_nib(*physical);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        // The expected track comes from the helpers' own layout and not from the decoder, so an
        // error made alike by encoder and decoder would still show.
        EXPECT_EQ(track_of(file, t), nib_track(plain_sectors(physical->data[t], t)));
    }
}

// Encoding and decoding must undo each other: no sector counted unread, the same 143,360 bytes,
// and each fault entry set to sector_read, which a matching count alone would not prove.
TEST(NibImage, ReadsBackWhatItWrites)
{
    for (const unsigned seed : {2U, 3U}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto physical = random_disk(seed);
        const decoded_nib got = decoded(encoded_nib(*physical));
        EXPECT_EQ(got.unread, 0U);
        EXPECT_EQ(std::memcmp(got.physical->data, physical->data, TOTAL_BYTES), 0);
        for (std::size_t t = 0; t < TRACKS; ++t) {
            for (std::size_t s = 0; s < SECTORS; ++s) {
                EXPECT_EQ(got.faults[t][s], sector_read) << "track " << t << ", sector " << s;
            }
        }
    }
}

// A .nib track starts anywhere: a field may run across the end of its
// 6,656 bytes and on from their start.
TEST(DecodeNib, ReadsFieldsAcrossTheEndOfATrack)
{
    const auto physical = random_disk(4);
    const file_bytes_list written = encoded_nib(*physical);
    const nibble_list track = track_of(written, 12);
    std::vector<std::size_t> addresses;
    std::vector<std::size_t> data_fields;
    // The scan stops three bytes before the end and does not wrap. That suffices here, because a
    // track as written begins with sync bytes and ends in padding, so no prologue crosses its end.
    for (std::size_t at = 0; at + 3 <= track.size(); ++at) {
        // D5 AA can only be a prologue: D5 occurs neither among 4-and-4 address bytes nor among
        // 6-and-2 data nibbles. A third byte of 96 marks an address field, and anything else is
        // taken for a data field.
        if (track[at] == 0xD5 && track[at + 1] == 0xAA) {
            (track[at + 2] == 0x96 ? addresses : data_fields).push_back(at);
        }
    }
    // Both counts must be 16 before the cases index up to addresses[9] and data_fields[15].
    ASSERT_EQ(addresses.size(), SECTORS);
    ASSERT_EQ(data_fields.size(), SECTORS);
    // Each start cuts a different part of a field. An address field is 14 bytes, so its start + 7
    // is the first sector byte. A data field has 3 prologue bytes and 343 nibbles, so its epilogue
    // starts at 346 and start + 347 splits it after DE.
    const struct {
        const char *name;
        std::size_t start;
    } cases[] = {
        {"as written", 0},
        {"in a prologue", addresses[3] + 1},
        {"in an address field", addresses[9] + 7},
        {"in a data field", data_fields[0] + 200},
        {"in a data epilogue", data_fields[15] + 347},
        {"in the padding", NIB_TRACK_BYTES - 100},
        {"at the last byte", NIB_TRACK_BYTES - 1},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Each case begins from the file as written and turns track 12 alone, so the comparison of
        // the whole image also shows the other 34 tracks undisturbed.
        file_bytes_list file = written;
        put_track(file, 12, rotated(track, row.start));
        const decoded_nib got = decoded(file);
        EXPECT_EQ(got.unread, 0U);
        EXPECT_EQ(std::memcmp(got.physical->data, physical->data, TOTAL_BYTES), 0);
    }
}

// Damage of whole tracks and of single sectors: each sector not read is
// named, its bytes left as they were; the count of them is returned.
TEST(DecodeNib, SaysWhichSectorsItCouldNotRead)
{
    const auto physical = random_disk(5);
    const file_bytes_list written = encoded_nib(*physical);
    // A constexpr value read this way needs no capture, so the lambdas below with empty brackets
    // can use it too.
    constexpr std::size_t HIT = 20;
    const struct {
        const char *name;
        std::function<void(file_bytes_list &)> damage;
        std::vector<sector_fault> faults; // of the sectors of track HIT
    } cases[] = {
        {"a track of zeros", [](file_bytes_list &f) { put_track(f, HIT, nibble_list(NIB_TRACK_BYTES, 0)); },
         std::vector<sector_fault>(SECTORS, sector_missing)},
        {"a track of sync bytes only",
         [](file_bytes_list &f) { put_track(f, HIT, nibble_list(NIB_TRACK_BYTES, 0xFF)); },
         std::vector<sector_fault>(SECTORS, sector_missing)},
        {"another track's fields",
         [&](file_bytes_list &f) { put_track(f, HIT, nib_track(plain_sectors(physical->data[HIT], HIT + 1))); },
         std::vector<sector_fault>(SECTORS, sector_wrong_track)},
        {"a 13-sector disk's address fields",
         [&](file_bytes_list &f) {
             std::vector<sector_fields> sectors = plain_sectors(physical->data[HIT], HIT);
             for (std::size_t s = 0; s < SECTORS; ++s) {
                 // Only the address fields are replaced: their prologue becomes D5 AA B5, that of
                 // 13-sector disks, while the data fields stay as they were.
                 sectors[s].address = plain_address_field(DOS_VOLUME, HIT, static_cast<unsigned>(s), 0xB5);
             }
             put_track(f, HIT, nib_track(sectors));
         },
         std::vector<sector_fault>(SECTORS, sector_13_sector)},
        {"a byte of one data field",
         [&](file_bytes_list &f) {
             std::vector<sector_fields> sectors = plain_sectors(physical->data[HIT], HIT);
             // Byte 3 is the first nibble after the three-byte prologue. AA is reserved for
             // prologues and epilogues and is no 6-and-2 data nibble, so the sector fails on the
             // nibble itself and not on its checksum.
             sectors[9].data[3] = 0xAA;
             put_track(f, HIT, nib_track(sectors));
         },
         [] {
             // Built by a lambda called on the spot, so that sector 9 alone differs from a track
             // that reads.
             std::vector<sector_fault> faults(SECTORS, sector_read);
             faults[9] = sector_bad_nibble;
             return faults;
         }()},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        file_bytes_list file = written;
        row.damage(file);
        const decoded_nib got = decoded(file);
        // Counted from the expected faults: 16 for the cases that lose the whole track, 1 for the
        // single data field.
        std::size_t expected_unread = 0;
        for (std::size_t t = 0; t < TRACKS; ++t) {
            for (std::size_t s = 0; s < SECTORS; ++s) {
                SCOPED_TRACE("track " + std::to_string(t) + ", sector " + std::to_string(s));
                // Tracks other than HIT must read in full, so damage to one track may not spill
                // into the report or the bytes of another.
                const sector_fault fault = t == HIT ? row.faults[s] : sector_read;
                expected_unread += fault == sector_read ? 0 : 1;
                EXPECT_EQ(got.faults[t][s], fault);
                const unsigned char *bytes = got.physical->data[t][s];
                if (fault == sector_read) {
                    EXPECT_EQ(std::memcmp(bytes, physical->data[t][s], BYTES_SECTOR), 0);
                } else {
                    EXPECT_TRUE(
                        std::all_of(bytes, bytes + BYTES_SECTOR, [](unsigned char b) { return b == UNWRITTEN; }));
                }
            }
        }
        EXPECT_EQ(got.unread, expected_unread);
    }
}

// A .nib by its size and its bytes: a bare sector image, or bytes that
// merely look like nibbles, must never pass.
TEST(NibRecognised, KnowsANibByAnAddressFieldThatReads)
{
    const auto physical = random_disk(6);
    const file_bytes_list nib = encoded_nib(*physical);
    const nibble_list clean_address = plain_address_field(DOS_VOLUME, 3, 7);
    // The rest of the file is zeros, which have no high bit and so are no disk nibbles, leaving
    // the given field as the sole evidence. The field must end within NIB_BYTES, because the copy
    // does not check.
    const auto with_field_at = [](std::size_t at, const nibble_list &field) {
        file_bytes_list file(NIB_BYTES, 0);
        std::copy(field.begin(), field.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        return file;
    };
    std::mt19937 generator(6);
    file_bytes_list random_bytes(NIB_BYTES);
    for (auto &byte : random_bytes) {
        byte = static_cast<unsigned char>(generator());
    }
    // Both values are valid disk nibbles and half of them are D5, yet AA never follows, so no
    // prologue forms.
    file_bytes_list ff_d5(NIB_BYTES);
    for (std::size_t i = 0; i < ff_d5.size(); ++i) {
        ff_d5[i] = i % 2 == 0 ? 0xFF : 0xD5;
    }
    // Each prologue is followed by 13 bytes of FF. As 4-and-4 pairs these give FF for volume,
    // track, sector and checksum, and FF ^ FF ^ FF = FF, so the checksum even holds. The epilogue
    // is missing, and a checksum test alone would be fooled.
    file_bytes_list prologues(NIB_BYTES, 0xFF);
    for (std::size_t i = 0; i + 3 <= prologues.size(); i += 16) {
        prologues[i] = 0xD5;
        prologues[i + 1] = 0xAA;
        prologues[i + 2] = 0x96;
    }
    nibble_list bad_checksum = clean_address;
    // Bytes 9 and 10 are the checksum's 4-and-4 pair, so this changes the checksum and leaves the
    // numbers it covers alone.
    bad_checksum[10] = 0xAB;
    nibble_list bad_epilogue = clean_address;
    // Byte 11 is DE and byte 12 is the AA after it, so the field is right up to the middle of its
    // epilogue.
    bad_epilogue[12] = 0xAB;
    nibble_list b5 = plain_address_field(DOS_VOLUME, 3, 7, 0xB5);
    file_bytes_list sector_image(reinterpret_cast<const unsigned char *>(physical->data),
                                 reinterpret_cast<const unsigned char *>(physical->data) + TOTAL_BYTES);
    // 89,600 bytes of FF bring the sector image to the exact size of a .nib, so only its contents
    // can rule it out.
    file_bytes_list padded_image = sector_image;
    padded_image.resize(NIB_BYTES, 0xFF);
    // One byte less, and below one byte more, with address fields that still read: the size must
    // match exactly.
    file_bytes_list short_nib(nib.begin(), nib.end() - 1);
    file_bytes_list long_nib = nib;
    long_nib.push_back(0xFF);

    // The two cases at the file's end fix how much of a field is needed. Without its EB the field
    // has 13 bytes and, placed at NIB_BYTES - 13, still counts. With 12 bytes it ends on DE, the
    // AA is missing, and it does not.
    const struct {
        const char *name;
        file_bytes_list file;
        bool recognised;
    } cases[] = {
        {"a .nib as written", nib, true},
        {"one clean address field, first", with_field_at(0, clean_address), true},
        {"one clean address field, DE AA its last bytes",
         with_field_at(NIB_BYTES - 13, nibble_list(clean_address.begin(), clean_address.end() - 1)), true},
        {"one clean 13-sector address field", with_field_at(5000, b5), true},
        {"a .nib a byte short", short_nib, false},
        {"a .nib a byte long", long_nib, false},
        {"a sector image", sector_image, false},
        {"a sector image padded to the size", padded_image, false},
        {"zeros", file_bytes_list(NIB_BYTES, 0), false},
        {"random bytes", random_bytes, false},
        {"FF only", file_bytes_list(NIB_BYTES, 0xFF), false},
        {"FF and D5 by turns", ff_d5, false},
        {"address prologues only", prologues, false},
        {"an address field with its checksum wrong", with_field_at(700, bad_checksum), false},
        {"an address field with its epilogue wrong", with_field_at(700, bad_epilogue), false},
        {"an address field cut off by the end",
         with_field_at(NIB_BYTES - 12, nibble_list(clean_address.begin(), clean_address.end() - 2)), false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(nib_recognised(row.file), row.recognised);
    }
}

#ifdef FLOPTOOL
std::filesystem::path scratch_dir(const char *name)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / name;
    // Cleared first, so an output left by an earlier run cannot stand in for one that floptool
    // failed to write.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void write_file(const std::filesystem::path &path, const unsigned char *data, std::size_t size)
{
    // Binary mode keeps bytes that look like line ends from being translated. The stream closes on
    // return, so the file is complete before floptool is started.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// A file that cannot be opened gives an empty list, which the caller's size check then catches.
file_bytes_list read_file(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
#endif

// floptool, independent of this code, reads our .nib to the very DOS-order
// image it came from. (It cannot write a .nib, so there is no way back.)
TEST(NibFloptool, FloptoolReadsOurs)
{
#ifdef FLOPTOOL
    const std::filesystem::path dir = scratch_dir("nib_floptool");
    const auto dos = random_disk(7);
    auto physical = new_image();
    // A .nib holds sectors in physical order while floptool is asked for DOS order, so the disk is
    // reordered before encoding and the result is compared with the DOS-order original.
    DOS_to_physical(dos->data, physical->data);
    const file_bytes_list nib = encoded_nib(*physical);
    write_file(dir / "ours.nib", nib.data(), nib.size());
    // Named, not guessed: floptool 0.276 (Debian 13) guesses a .nib of this
    // size to be an Acorn DSD image.
    for (const char *input_format : {"a2_nib"}) {
        SCOPED_TRACE(input_format);
        const std::filesystem::path out = dir / (std::string(input_format) + ".dsk");
        const std::string command = std::string(FLOPTOOL) + " flopconvert " + input_format + " a2_16sect_dos \"" +
                                    (dir / "ours.nib").string() + "\" \"" + out.string() + "\" > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const file_bytes_list back = read_file(out);
        // The size is settled first, since memcmp would read past the end of a shorter file.
        ASSERT_EQ(back.size(), TOTAL_BYTES);
        EXPECT_EQ(std::memcmp(back.data(), dos->data, TOTAL_BYTES), 0);
    }
#else
    // Reported as skipped, so a build without floptool does not look as if the outside check had
    // passed.
    GTEST_SKIP() << "floptool (Debian package mame-tools) was not found when the build was configured";
#endif
}

} // namespace
