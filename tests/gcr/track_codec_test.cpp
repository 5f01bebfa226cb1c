/*
 * Tests three steps in handling a disk track: encoding sector data into a loop of bits, cutting
 * that loop into nibbles, and finding the sectors among the nibbles. Track data, zeros or bytes
 * from fixed seeds, goes through encode_track or the helper lay_out, is often rotated to start
 * elsewhere, and is then read back and compared sector by sector. Bits are held one to a list
 * element; packed and unpacked go between that form and bytes. Expected results come from nibbles
 * worked by hand, from lay_out, or from the plain reader read_bit_by_bit, and each test builds its
 * own data.
 */
#include "gcr/track_codec.h"

#include "test_tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::size_t TRACK = 9;
constexpr std::size_t FAULTY = 6; // the sector a fault row damages

// The encoder writes into a buffer of the greatest size a track may take and returns how many bits
// it used; just that many are unpacked, one to an element. The buffer is not filled beforehand, so
// what lies past *bit_count is left to WritesTheTrackAsLaidOut to check.
bit_list encoded_bits(const track_data &sectors, std::size_t track, std::size_t sync_bits, std::size_t *bit_count)
{
    unsigned char bits[MOST_ENCODED_TRACK_BYTES];
    *bit_count = encode_track(sectors, track, sync_bits, bits);
    return unpacked(bits, *bit_count);
}

// With 8-bit sync bytes every byte of the track is a nibble in step.
nibble_list encoded_nibbles(const track_data &sectors, std::size_t track)
{
    std::size_t bit_count = 0;
    const bit_list bits = encoded_bits(sectors, track, SYNC_BITS_NIB, &bit_count);
    return packed(bits);
}

// The count is checked as well as the sectors, so a decoder that fills in the right bytes but
// miscounts them still fails. EXPECT lets the loop go on after a mismatch, and the trace then
// names each sector that differs.
void expect_all_read(const decoded_track &decoded, const track_data &expected)
{
    EXPECT_EQ(decoded.read, SECTORS);
    for (std::size_t s = 0; s < SECTORS; ++s) {
        SCOPED_TRACE("sector " + std::to_string(s));
        EXPECT_EQ(decoded.faults[s], sector_read);
        EXPECT_TRUE(same_sector(decoded, expected, s));
    }
}

// Worked by hand from the 4-and-4 rule: 254 = FE, 17 = 11, 5, and their
// XOR, EA.
TEST(EncodeTrack, WritesAddressFieldsAsWorkedByHand)
{
    const track_image zeros{};
    const nibble_list nibbles = encoded_nibbles(zeros.data, 17);
    // After the prologue come four pairs, for volume, track, sector and their XOR, each written as
    // (v >> 1) | AA and then v | AA. Track 17 is 11 in hex: 08 | AA = AA and 11 | AA = BB. The
    // XOR, EA, gives 75 | AA = FF and EA | AA = EA. With the epilogue DE AA EB the field is 14
    // nibbles long.
    const nibble_list expected = {0xD5, 0xAA, 0x96, 0xFF, 0xFE, 0xAA, 0xBB, 0xAA, 0xAF, 0xFF, 0xEA, 0xDE, 0xAA, 0xEB};
    std::vector<std::size_t> sectors_met;
    for (std::size_t at = 0; at + 14 <= nibbles.size(); ++at) {
        if (nibbles[at] == 0xD5 && nibbles[at + 1] == 0xAA && nibbles[at + 2] == 0x96) {
            // Undoes 4-and-4 for the sector pair. Sector 5 is written AA AF: AA shifted left with
            // a 1 put in below is 155, and 155 & AF is 05. The ninth bit needs no mask of its own,
            // as the second nibble has none there. The loop's bound of 14 keeps these reads, and
            // the copy below, inside the list.
            sectors_met.push_back(((static_cast<unsigned>(nibbles[at + 7]) << 1U) | 1U) & nibbles[at + 8]);
            if (sectors_met.back() == 5) {
                EXPECT_EQ(nibble_list(nibbles.begin() + static_cast<std::ptrdiff_t>(at),
                                      nibbles.begin() + static_cast<std::ptrdiff_t>(at + 14)),
                          expected);
            }
        }
    }
    // Physical sectors 0 to 15, in that order, once each.
    ASSERT_EQ(sectors_met.size(), SECTORS);
    for (std::size_t s = 0; s < SECTORS; ++s) {
        EXPECT_EQ(sectors_met[s], s);
    }
}

// Each row sets one byte of an otherwise zero sector; every nibble not
// listed is 96, the nibble of value 0. Worked by hand from the 6-and-2
// table: a byte's low bits, exchanged, go to value i % 86, in the pair
// 2 * (i / 86); its high bits to value 86 + i; each value is written XORed
// with the one before, and the last is written again as the checksum.
TEST(EncodeTrack, WritesDataFieldsAsWorkedByHand)
{
    // The place is counted from the first nibble after the prologue: 0 to 85 carry low bits, 86 to
    // 341 carry high bits, and 342 is the checksum.
    struct nibble_at {
        std::size_t at;
        unsigned char nibble;
    };
    // A single nonzero value shows in two nibbles, since it is XORed into its own place and into
    // the one after. Byte 86 set to 01 has low bits that exchange to 2; moved up one pair they
    // make value 0 equal 8, whose nibble is A7, so nibbles 0 and 1 are both A7. Byte 255 set to FC
    // gives value 341 = 3F, nibble FF, and the FF after it is the checksum.
    const struct {
        const char *name;
        std::size_t byte;
        unsigned char value;
        std::vector<nibble_at> nibbles;
    } cases[] = {
        {"all zero", 0, 0x00, {}},
        {"low bit 0 of byte 0 goes to bit 1 of value 0", 0, 0x01, {{0, 0x9A}, {1, 0x9A}}},
        {"low bit 1 of byte 0 goes to bit 0 of value 0", 0, 0x02, {{0, 0x97}, {1, 0x97}}},
        {"byte 86 uses bits 2-3 of value 0", 86, 0x01, {{0, 0xA7}, {1, 0xA7}}},
        {"byte 172 uses bits 4-5 of value 0", 172, 0x03, {{0, 0xED}, {1, 0xED}}},
        {"byte 85 uses value 85", 85, 0x02, {{85, 0x97}, {86, 0x97}}},
        {"byte 0's high bits are value 86", 0, 0x04, {{86, 0x97}, {87, 0x97}}},
        {"byte 255's high bits are the last value and the checksum", 255, 0xFC, {{341, 0xFF}, {342, 0xFF}}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        track_image sectors{};
        // The changed byte goes into sector 3. The encoder writes sectors in physical order, so
        // the fourth data field found, data_fields[3] below, is the one that has to show it.
        sectors.data[3][row.byte] = row.value;
        const nibble_list nibbles = encoded_nibbles(sectors.data, TRACK);
        std::vector<std::size_t> data_fields;
        for (std::size_t at = 0; at + 3 <= nibbles.size(); ++at) {
            if (nibbles[at] == 0xD5 && nibbles[at + 1] == 0xAA && nibbles[at + 2] == 0xAD) {
                data_fields.push_back(at);
            }
        }
        ASSERT_EQ(data_fields.size(), SECTORS);
        // The expected field is 3 prologue nibbles, 343 for the 342 values and the checksum, and 3
        // of epilogue: 349 in all. Places in a row are counted past the prologue, hence the 3
        // added to each.
        nibble_list expected = {0xD5, 0xAA, 0xAD};
        expected.insert(expected.end(), 343, 0x96);
        for (const nibble_at &listed : row.nibbles) {
            expected[3 + listed.at] = listed.nibble;
        }
        expected.insert(expected.end(), {0xDE, 0xAA, 0xEB});
        const auto first = nibbles.begin() + static_cast<std::ptrdiff_t>(data_fields[3]);
        EXPECT_EQ(nibble_list(first, first + static_cast<std::ptrdiff_t>(expected.size())), expected);
    }
}

// The whole track, bit for bit: 48 sync bytes, then each sector's address
// field, 6 sync bytes, data field, 20 sync bytes; zero past the last bit.
TEST(EncodeTrack, WritesTheTrackAsLaidOut)
{
    // The bit counts follow from the layout. The fields are 16 * (14 + 349) = 5,808 nibbles, or
    // 46,464 bits, and there are 48 + 16 * (6 + 20) = 464 sync bytes. At 10 bits each the track is
    // 46,464 + 4,640 = 51,104 bits; at 8 bits each it is 50,176, which is 6,272 whole bytes.
    const struct {
        std::size_t sync_bits;
        std::size_t fewest_bits;
        std::size_t most_bits;
    } cases[] = {
        {SYNC_BITS_DISK, 50000, 51200},
        {SYNC_BITS_NIB, 0, 6656 * 8},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE("sync bytes of " + std::to_string(row.sync_bits) + " bits");
        const track_image sectors = random_track(static_cast<unsigned>(row.sync_bits));
        unsigned char bits[MOST_ENCODED_TRACK_BYTES];
        // The fill replaces whatever the stack held, so the zeros looked for past the last bit
        // have to be the encoder's own work. The check runs to the end of the buffer, not just to
        // the end of the last byte used. It proves this only while UNWRITTEN is not 0.
        std::memset(bits, UNWRITTEN, sizeof bits);
        const std::size_t bit_count = encode_track(sectors.data, 21, row.sync_bits, bits);
        EXPECT_GE(bit_count, row.fewest_bits);
        EXPECT_LE(bit_count, row.most_bits);

        track_layout layout;
        // A sync byte is eight 1 bits followed by 0 bits, so 10-bit sync bytes have 2 of them and
        // 8-bit ones have none.
        layout.sync_zeros = static_cast<unsigned>(row.sync_bits - 8);
        const laid_track expected = lay_out(plain_sectors(sectors.data, 21, layout), layout);
        ASSERT_EQ(bit_count, expected.bits.size());
        EXPECT_EQ(unpacked(bits, bit_count), expected.bits);
        const bit_list after = unpacked(bits, sizeof bits * 8);
        EXPECT_EQ(bit_list(after.begin() + static_cast<std::ptrdiff_t>(bit_count), after.end()),
                  bit_list(after.size() - bit_count, 0));
    }
}

TEST(TrackCodec, ReadsBackWhatItWrites)
{
    // The seed is also used as the track number, both to encode and to decode, so the rows differ
    // in their address fields as well as in their data.
    const struct {
        unsigned seed;
        std::size_t sync_bits;
    } cases[] = {{1, SYNC_BITS_DISK}, {2, SYNC_BITS_DISK}, {3, SYNC_BITS_NIB}, {4, SYNC_BITS_NIB}};
    for (const auto &row : cases) {
        SCOPED_TRACE("seed " + std::to_string(row.seed) + ", sync bits " + std::to_string(row.sync_bits));
        const track_image sectors = random_track(row.seed);
        std::size_t bit_count = 0;
        const bit_list bits = encoded_bits(sectors.data, row.seed, row.sync_bits, &bit_count);
        expect_all_read(decoded_bits(bits, row.seed), sectors.data);
        // With 8-bit sync bytes the packed bytes are the nibbles themselves, so such a track can
        // also go straight to the nibble decoder, without the step that cuts bits into nibbles.
        if (row.sync_bits == SYNC_BITS_NIB) {
            expect_all_read(decoded_nibbles(packed(bits), row.seed), sectors.data);
        }
    }
    // Every byte value in every place: bytes i + 1 of sector s.
    track_image counting{};
    for (std::size_t s = 0; s < SECTORS; ++s) {
        for (std::size_t i = 0; i < BYTES_SECTOR; ++i) {
            // The cast wraps past 255, so each sector holds the byte values 0 to 255 once, moved
            // on by one place from the sector before: byte 250 of sector 15 is 265 - 256 = 9. Two
            // sectors exchanged by mistake would therefore differ at every byte.
            counting.data[s][i] = static_cast<unsigned char>(i + s);
        }
    }
    expect_all_read(decoded_nibbles(encoded_nibbles(counting.data, 0), 0), counting.data);
}

// A loop may be cut anywhere: where it starts, a reader is out of step
// and may cut a field in two; the field must still be read, from its start
// at the end of the first turn on into the second.
TEST(DecodeTrack, ReadsTheLoopCutAnywhere)
{
    const track_image sectors = random_track(7);
    std::size_t bit_count = 0;
    const bit_list bits = encoded_bits(sectors.data, TRACK, SYNC_BITS_DISK, &bit_count);
    // The prologues are looked for at every bit, not just in step with the bytes. A chance match
    // elsewhere would shift the indexes used in the rows below, so the two size checks must pass
    // before any of those places is trusted to be what its name says.
    const std::vector<std::size_t> addresses = bits_found(bits, 0xD5AA96, 24);
    const std::vector<std::size_t> data_fields = bits_found(bits, 0xD5AAAD, 24);
    ASSERT_EQ(addresses.size(), SECTORS);
    ASSERT_EQ(data_fields.size(), SECTORS);
    // Places inside a field are in bits, 8 to a nibble. In the address field, 60 falls in nibble 7
    // and 100 in nibble 12, the second of the epilogue. In the data field, (3 + 342) * 8 + 3
    // passes the prologue and the 342 values and stops 3 bits into the checksum, so that nibble is
    // split between the loop's end and its start.
    const struct {
        const char *name;
        std::size_t start;
    } cases[] = {
        {"where it was written", 0},
        {"one bit on", 1},
        {"three bits on", 3},
        {"in its first sync byte's 0 bits", 9},
        {"in the first gap", 211},
        {"in an address prologue", addresses[4] + 5},
        {"in an address field", addresses[7] + 60},
        {"in an address epilogue", addresses[10] + 100},
        {"in a data field", data_fields[11] + 1200},
        {"just after a data prologue", data_fields[2] + 24},
        {"in the last data field's checksum", data_fields[15] + (3 + 342) * 8 + 3},
        {"at its last bit", bit_count - 1},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        expect_all_read(decoded_bits(rotated(bits, row.start), TRACK), sectors.data);
    }
    // Every bit from the gap before a field to well into it.
    for (const std::size_t field : {addresses[5], data_fields[8]}) {
        // 50 bits back is still inside the gap before either field, as the shorter gap, the one
        // ahead of a data field, is 6 sync bytes of 10 bits. 30 bits on is past the 24-bit
        // prologue, so every way of splitting the prologue is tried.
        for (std::size_t start = field - 50; start < field + 30; ++start) {
            SCOPED_TRACE("cut " + std::to_string(start) + " of a field at " + std::to_string(field));
            expect_all_read(decoded_bits(rotated(bits, start), TRACK), sectors.data);
        }
    }
}

// Hardware captures hold runs of 0 bits between bytes; a reader skips
// them, and a track whose length is no whole number of bytes still reads.
TEST(DecodeTrack, ReadsTracksLaidOutOtherwise)
{
    const track_image sectors = random_track(11);
    // Each row starts from the default layout and changes just the members it names, so a new
    // default would reach every row here.
    const auto with = [](const std::function<void(track_layout &)> &change) {
        track_layout layout;
        change(layout);
        return layout;
    };
    // The cuts are bit numbers and depend on the default gaps. 48 sync bytes take bits 0 to 479,
    // so 77 is in the first gap. The first data field starts at 480 + 112 + 60 = 652 and is 2,792
    // bits long, so 3000 is inside it. The second address field starts at 480 + 3,164 = 3644, so
    // 3694 is 50 bits into it. Changing a gap moves these places.
    const struct {
        const char *name;
        track_layout layout;
        std::size_t start;
    } cases[] = {
        {"as DOS writes it", {}, 0},
        {"1 more 0 bit after each sync byte", with([](track_layout &l) { l.gap_zeros = 1; }), 0},
        {"2 more", with([](track_layout &l) { l.gap_zeros = 2; }), 0},
        {"9 more", with([](track_layout &l) { l.gap_zeros = 9; }), 0},
        {"10 more", with([](track_layout &l) { l.gap_zeros = 10; }), 0},
        {"19 more", with([](track_layout &l) { l.gap_zeros = 19; }), 0},
        {"1 0 bit after every nibble", with([](track_layout &l) { l.field_zeros = 1; }), 0},
        {"2 after every nibble", with([](track_layout &l) { l.field_zeros = 2; }), 0},
        {"9 after every nibble", with([](track_layout &l) { l.field_zeros = 9; }), 0},
        {"19 after every nibble", with([](track_layout &l) { l.field_zeros = 19; }), 0},
        {"sync bytes of 9 bits", with([](track_layout &l) { l.sync_zeros = 1; }), 0},
        {"long gaps", with([](track_layout &l) { l.first_gap = 400, l.address_gap = 40, l.sector_gap = 120; }), 0},
        {"short gaps", with([](track_layout &l) { l.first_gap = 5, l.address_gap = 1, l.sector_gap = 2; }), 0},
        {"no gaps at all", with([](track_layout &l) { l.first_gap = l.address_gap = l.sector_gap = 0; }), 0},
        {"1 bit past whole bytes", with([](track_layout &l) { l.end_zeros = 1; }), 0},
        {"3 bits past, cut in the first gap", with([](track_layout &l) { l.end_zeros = 3; }), 77},
        {"5 bits past, cut in a data field", with([](track_layout &l) { l.end_zeros = 5; }), 3000},
        {"7 bits past, cut in an address field", with([](track_layout &l) { l.end_zeros = 7; }), 3694},
        {"19 0 bits, cut in them", with([](track_layout &l) {
             // A sync byte here takes 8 + 2 + 19 = 29 bits. Bit 1005 is 34 * 29 + 19, so the cut
             // falls among the 0 bits of the 35th sync byte.
             l.gap_zeros = 19;
             l.end_zeros = 6;
         }),
         1005},
    };
    // Guards the table itself: if the rows were changed so that their lengths left fewer than five
    // different remainders by 8, the test would no longer cover tracks that end inside a byte, and
    // the check after the loop would fail.
    std::set<std::size_t> lengths_past_bytes;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const laid_track laid = lay_out(plain_sectors(sectors.data, TRACK, row.layout), row.layout);
        lengths_past_bytes.insert(laid.bits.size() % 8);
        if (row.start == 0) {
            // In step from the first bit: the reader hands over the very
            // bytes laid, turn after turn.
            const nibble_list bytes = packed(laid.bits);
            // There is room for two turns and one nibble more, so a reader that hands over a
            // nibble too many shows it in the count instead of being stopped by the capacity.
            nibble_list nibbles(laid.nibbles.size() * 2 + 1, UNWRITTEN);
            std::size_t first_turn = 0;
            const std::size_t count =
                bits_to_nibbles(bytes.data(), laid.bits.size(), laid.bits.size(), nibbles, &first_turn);
            nibble_list twice = laid.nibbles;
            twice.insert(twice.end(), laid.nibbles.begin(), laid.nibbles.end());
            EXPECT_EQ(first_turn, laid.nibbles.size());
            ASSERT_EQ(count, twice.size());
            EXPECT_EQ(nibble_list(nibbles.begin(), nibbles.begin() + static_cast<std::ptrdiff_t>(count)), twice);
        }
        expect_all_read(decoded_bits(rotated(laid.bits, row.start), TRACK), sectors.data);
    }
    EXPECT_GE(lengths_past_bytes.size(), 5U);
}

// Loops small enough to read by hand. A loop this short is read once
// whole before its first turn, as a drive would have read it turning.
TEST(BitsToNibbles, ReadsAsADriveDoes)
{
    // The 13-bit row shows the rules together. The turn before the first gives D5 and leaves 10101
    // held; the loop's first three bits, 110, complete AE. The next eight give AD, a 0 is skipped,
    // and the last 1 is held. Seven extra bits, 1101010, make it EA, and the six left over
    // complete nothing. AE was begun before the first turn and EA ended after it, yet both count
    // in first_turn, which leaves out only nibbles begun in the extra bits.
    const struct {
        const char *name;
        const char *loop;
        std::size_t extra_bits;
        nibble_list nibbles;
        std::size_t first_turn;
    } cases[] = {
        {"one nibble a turn", "11010101", 8, {0xD5, 0xD5}, 1},
        {"leading 0 bits fall away", "0011111111", 10, {0xFF, 0xFF}, 1},
        {"a 1 and seven 0 bits make a nibble", "1000000000", 10, {0x80, 0x80}, 1},
        {"a nibble across the end of the loop, read in step", "1111000000001111", 16, {0xFF, 0xFF}, 2},
        {"13 bits", "1101010110101", 13, {0xAE, 0xAD, 0xEA}, 3},
        {"no second turn", "1111111100", 0, {0xFF}, 1},
        {"several turns more", "11111111", 24, {0xFF, 0xFF, 0xFF, 0xFF}, 1},
        {"a few bits more begin a nibble, and end none", "1111111111111111", 4, {0xFF, 0xFF}, 2},
        {"a nibble begun and not ended is not handed over", "1111111100001111", 2, {0xFF, 0xF0}, 2},
        {"0 bits only", "0000000000000", 13, {}, 0},
        {"an empty loop", "", 100, {}, 0},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        bit_list loop;
        for (const char *bit = row.loop; *bit != '\0'; ++bit) {
            loop.push_back(*bit == '1' ? 1 : 0);
        }
        const nibble_list bits = packed(loop);
        unsigned char nibbles[16];
        std::memset(nibbles, UNWRITTEN, sizeof nibbles);
        // Starts at a value no row expects, so the rows that expect 0 prove that bits_to_nibbles
        // sets it even when it finds no nibble.
        std::size_t first_turn = 99;
        const std::size_t count = bits_to_nibbles(bits.data(), loop.size(), row.extra_bits, nibbles, &first_turn);
        EXPECT_EQ(nibble_list(nibbles, nibbles + count), row.nibbles);
        EXPECT_EQ(first_turn, row.first_turn);
    }
}

// A second reader, a bit at a time as the controller shifts them in. It
// comes to the loop's first bit having read its last bits, from a byte
// boundary 4,096 bits or a few more before the end, as bits_to_nibbles
// does, or the whole loop once where it is no longer.
nibble_list read_bit_by_bit(const bit_list &loop, std::size_t extra_bits, std::size_t *first_turn)
{
    nibble_list nibbles;
    unsigned held = 0;
    bool begun_in_first_turn = false;
    *first_turn = 0;
    const std::size_t length = loop.size();
    // Rounding the start down to a byte boundary makes the run-in up to 7 bits longer than 4,096.
    // A loop of 4,105 bits starts at bit 8 and runs in over 4,097; one of 4,103 has no such
    // boundary but 0, so all of it is read.
    const std::size_t run_in = length > 4096 ? length - (length - 4096) / 8 * 8 : length;
    for (std::size_t i = 0; length != 0 && i < run_in + length + extra_bits; ++i) {
        // Adding length before taking run_in away keeps the unsigned sum from going below zero. At
        // i = 0 this is bit length - run_in, and at i = run_in it is the loop's bit 0. The loop's
        // own condition keeps an empty list from reaching the division.
        const unsigned bit = loop[(i + length - run_in) % length];
        if (held == 0 && bit == 0) {
            continue;
        }
        // The turn a nibble belongs to is settled by its first 1 bit, not by its last. One begun
        // in the run-in also counts as the first turn's.
        if (held == 0) {
            begun_in_first_turn = i < run_in + length;
        }
        held = (held << 1) | bit;
        if (held >= 0x80) {
            // Nibbles that end during the run-in serve only to bring the reader into step and are
            // dropped. One that begins there and ends at the loop's first bit or later is kept.
            if (i >= run_in) {
                nibbles.push_back(static_cast<unsigned char>(held));
                *first_turn += begun_in_first_turn ? 1U : 0U;
            }
            held = 0;
        }
    }
    return nibbles;
}

TEST(BitsToNibbles, AgreesWithABitByBitReader)
{
    std::mt19937 generator(2024);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // At most 300 bits, so the run-in is always one whole turn here; longer loops are left to
        // the test on whole tracks. The extra bits, up to 699, may go round a short loop many
        // times. The generator's seed is fixed, so a trial number is enough to find a failing loop
        // again.
        const std::size_t length = 1 + generator() % 300;
        const std::size_t extra = generator() % 700;
        const auto ones = static_cast<unsigned>(1 + generator() % 7); // in 8: sparse to dense
        bit_list loop(length);
        for (auto &bit : loop) {
            bit = generator() % 8 < ones ? 1 : 0;
        }
        std::size_t expected_first = 0;
        const nibble_list expected = read_bit_by_bit(loop, extra, &expected_first);
        const nibble_list bits = packed(loop);
        nibble_list nibbles(expected.size() + 8, UNWRITTEN);
        std::size_t first_turn = 0;
        const std::size_t count = bits_to_nibbles(bits.data(), length, extra, nibbles, &first_turn);
        ASSERT_EQ(count, expected.size());
        EXPECT_EQ(nibble_list(nibbles.begin(), nibbles.begin() + static_cast<std::ptrdiff_t>(count)), expected);
        EXPECT_EQ(first_turn, expected_first);
    }
}

// Whole tracks, which the reader takes eight nibbles at a time where a
// field's nibbles follow one another: the same nibbles as a bit at a time,
// wherever the loop is cut, whatever its length, through the run-in and
// the wrap, and wherever the nibbles' room runs out.
TEST(BitsToNibbles, AgreesWithABitByBitReaderOnWholeTracks)
{
    const track_image sectors = random_track(12);
    std::size_t bit_count = 0;
    const bit_list disk = encoded_bits(sectors.data, TRACK, SYNC_BITS_DISK, &bit_count);
    const bit_list nib = encoded_bits(sectors.data, TRACK, SYNC_BITS_NIB, &bit_count);
    track_layout spaced;
    spaced.field_zeros = 1;
    spaced.gap_zeros = 3;
    spaced.end_zeros = 5;
    const bit_list zeros_between = lay_out(plain_sectors(sectors.data, TRACK, spaced), spaced).bits;
    std::mt19937 generator(2026);
    struct source {
        std::string name;
        bit_list loop;
    };
    std::vector<source> sources = {{"a track as DOS writes it", disk},
                                   {"a track of 8-bit sync bytes", nib},
                                   {"a track with 0 bits between nibbles", zeros_between},
                                   {"a track cut 3 bits short", bit_list(disk.begin(), disk.end() - 3)}};
    // A field's end, a sync byte, a few 0 bits, then sync bytes of 9 bits,
    // the last with no 0 bit before the nibble after it, over and over:
    // where the register holds nothing at a byte, the 0 bits before a run of
    // sync bytes, and the run's end, take some care.
    bit_list runs;
    // Each run is 57 + zeros_before + 9 * (count - 1) bits long, which is mostly no whole number
    // of bytes, so the runs that follow start at other places within a byte.
    for (unsigned zeros_before = 0; zeros_before < 6; ++zeros_before) {
        for (unsigned count = 1; count < 10; ++count) {
            std::string run = "11010101101010101001011010101010" + std::string("0") + std::string(8, '1') +
                              std::string(zeros_before, '0');
            for (unsigned i = 1; i < count; ++i) {
                run += "111111110";
            }
            run += "11111111";
            run += "11010101";
            for (const char bit : run) {
                runs.push_back(bit == '1' ? 1 : 0);
            }
        }
    }
    sources.push_back({"sync bytes after 0 bits", runs});
    // 4,103 and 4,104 lie on either side of the point where the run-in stops being the whole loop:
    // at 4,104 it starts at bit 8 instead of bit 0. The lengths around 72 and 4,096 try whole
    // bytes and a bit more or less.
    for (const std::size_t length :
         {9U, 64U, 71U, 72U, 73U, 80U, 200U, 4095U, 4096U, 4097U, 4103U, 4104U, 4105U, 6007U, 51203U}) {
        sources.push_back({"track-like bits, " + std::to_string(length), track_like_bits(generator, length)});
    }
    for (const source &from : sources) {
        const std::size_t length = from.loop.size();
        // The first 16 cuts, as far as the loop has them, put each bit of two bytes at the front,
        // and the cut at length - 1 leaves one bit ahead of the old start. No source is empty, so
        // length - 1 cannot wrap.
        std::vector<std::size_t> cuts = {0, length - 1};
        for (std::size_t cut = 1; cut < 16 && cut < length; ++cut) {
            cuts.push_back(cut);
        }
        for (int i = 0; i < 8; ++i) {
            cuts.push_back(generator() % length);
        }
        for (const std::size_t cut : cuts) {
            SCOPED_TRACE(from.name + ", cut at " + std::to_string(cut));
            const bit_list loop = rotated(from.loop, cut);
            const nibble_list bits = packed(loop);
            for (const std::size_t extra : {std::size_t{0}, std::size_t{FIELD_RUN_ON_BITS}, length + 13}) {
                SCOPED_TRACE("extra bits " + std::to_string(extra));
                std::size_t expected_first = 0;
                const nibble_list expected = read_bit_by_bit(loop, extra, &expected_first);
                const std::size_t room = expected.size() + 16;
                // The first capacity has 16 to spare and so shows any nibble too many; the second
                // mostly stops the reader midway. Half the expected count plus at most 15 never
                // exceeds room, so the capacity always lies within the buffer.
                for (const std::size_t capacity : {room, expected.size() / 2 + generator() % 16}) {
                    SCOPED_TRACE("capacity " + std::to_string(capacity));
                    nibble_list nibbles(room, UNWRITTEN);
                    std::size_t first_turn = 0;
                    const std::size_t count =
                        bits_to_nibbles(bits.data(), length, extra, {nibbles.data(), capacity}, &first_turn);
                    // With few nibbles expected, the smaller capacity may still be more than
                    // enough: 1 expected nibble gives a capacity of 0 to 15. Hence the lesser of
                    // the two, which also limits first_turn.
                    const std::size_t kept = std::min(capacity, expected.size());
                    ASSERT_EQ(count, kept);
                    ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(kept),
                                           nibbles.begin()));
                    EXPECT_EQ(first_turn, std::min(expected_first, kept));
                    // Only bytes from the capacity on must be untouched. Those between the count
                    // and the capacity are not checked.
                    EXPECT_TRUE(std::all_of(nibbles.begin() + static_cast<std::ptrdiff_t>(capacity), nibbles.end(),
                                            [](unsigned char b) { return b == UNWRITTEN; }));
                }
            }
        }
    }
}

TEST(BitsToNibbles, WritesNoMoreThanItsCapacity)
{
    const track_image sectors = random_track(5);
    std::size_t bit_count = 0;
    const bit_list loop = encoded_bits(sectors.data, TRACK, SYNC_BITS_DISK, &bit_count);
    const nibble_list bits = packed(loop);
    std::size_t whole_first = 0;
    nibble_list whole(2 * MOST_TRACK_NIBBLES);
    const std::size_t all = bits_to_nibbles(bits.data(), bit_count, bit_count, whole, &whole_first);
    // The capacities stop just before and just at the end of the first turn, and again at the end
    // of everything. None is above all, so the count must equal the capacity each time, and the 16
    // spare bytes give nibbles[capacity] a place to look at even for the last one.
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, whole_first - 1, whole_first, all - 1, all}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        nibble_list nibbles(all + 16, UNWRITTEN);
        std::size_t first_turn = 0;
        const std::size_t count =
            bits_to_nibbles(bits.data(), bit_count, bit_count, {nibbles.data(), capacity}, &first_turn);
        EXPECT_EQ(count, capacity);
        EXPECT_EQ(first_turn, std::min(capacity, whole_first));
        EXPECT_TRUE(std::equal(nibbles.begin(), nibbles.begin() + static_cast<std::ptrdiff_t>(count), whole.begin()));
        EXPECT_EQ(nibbles[capacity], UNWRITTEN);
    }
}

// One damaged sector: it alone is not read, for the reason given, and its
// bytes are left as they were.
TEST(DecodeTrack, NamesEachFaultForItsSector)
{
    // These helpers build the damage for a row and return it to be run later, so they capture by
    // value: a reference to their arguments would outlive what it refers to.
    const auto changed = [](std::size_t at, unsigned char to) {
        return [at, to](nibble_list &field) { field[at] = to; };
    };
    using change = std::function<void(std::vector<sector_fields> &)>;
    const auto in_address = [](const std::function<void(nibble_list &)> &how) -> change {
        return [how](std::vector<sector_fields> &sectors) { how(sectors[FAULTY].address); };
    };
    const auto in_data = [](const std::function<void(nibble_list &)> &how) -> change {
        return [how](std::vector<sector_fields> &sectors) { how(sectors[FAULTY].data); };
    };
    // Places count from the start of a field. In an address field 3 to 10 are the volume, track,
    // sector and checksum pairs, and 11 to 13 the epilogue; in a data field 3 to 344 are the
    // values, 345 the checksum and 346 to 348 the epilogue. The rows that change a data nibble
    // choose between 96 and 97, so the new one always differs and is always a valid nibble, which
    // leaves the checksum as the fault.
    const struct {
        const char *name;
        change damage;
        sector_fault fault;
    } cases[] = {
        {"address checksum", in_address(changed(10, 0xEB)), sector_address_checksum},
        {"address volume", in_address(changed(4, 0xFA)), sector_address_checksum},
        {"address epilogue DF AA", in_address(changed(11, 0xDF)), sector_address_epilogue},
        {"address epilogue DE AB", in_address(changed(12, 0xAB)), sector_address_epilogue},
        {"address of another track",
         [](std::vector<sector_fields> &s) { s[FAULTY].address = plain_address_field(DOS_VOLUME, TRACK + 1, FAULTY); },
         sector_wrong_track},
        {"no data field", [](std::vector<sector_fields> &s) { s[FAULTY].data.clear(); }, sector_no_data},
        {"data field too far on", [](std::vector<sector_fields> &s) { s[FAULTY].address_gap = 100; }, sector_no_data},
        {"data prologue D5 AA AE", in_data(changed(2, 0xAE)), sector_no_data},
        {"data field cut short, the next sector's fields following",
         [](std::vector<sector_fields> &s) { s[FAULTY].data.resize(200); }, sector_bad_nibble},
        {"bad nibble AA", in_data(changed(100, 0xAA)), sector_bad_nibble},
        {"bad nibble D5 first", in_data(changed(3, 0xD5)), sector_bad_nibble},
        {"bad nibble 95 as checksum", in_data(changed(3 + 342, 0x95)), sector_bad_nibble},
        {"two bad nibbles", in_data([](nibble_list &f) { f[200] = f[201] = 0x80; }), sector_bad_nibble},
        {"two bad nibbles among the low bits", in_data([](nibble_list &f) { f[3 + 10] = f[3 + 20] = 0xAA; }),
         sector_bad_nibble},
        {"data nibble changed", in_data([](nibble_list &f) { f[150] = f[150] == 0x96 ? 0x97 : 0x96; }),
         sector_data_checksum},
        {"data checksum changed", in_data([](nibble_list &f) { f[345] = f[345] == 0x96 ? 0x97 : 0x96; }),
         sector_data_checksum},
        {"data epilogue DF AA", in_data(changed(346, 0xDF)), sector_data_epilogue},
        {"data epilogue DE AB", in_data(changed(347, 0xAB)), sector_data_epilogue},
        {"13-sector prologue", in_address(changed(2, 0xB5)), sector_13_sector},
        {"sector absent", [](std::vector<sector_fields> &s) { s.erase(s.begin() + FAULTY); }, sector_missing},
    };
    const track_image sectors = random_track(13);
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<sector_fields> fields = plain_sectors(sectors.data, TRACK);
        row.damage(fields);
        const laid_track laid = lay_out(fields);
        // The same damage is read both as nibbles and as bits, so the fault named must not depend
        // on which way the track came in.
        for (const decoded_track &decoded : {decoded_nibbles(laid.nibbles, TRACK), decoded_bits(laid.bits, TRACK)}) {
            EXPECT_EQ(decoded.read, SECTORS - 1);
            for (std::size_t s = 0; s < SECTORS; ++s) {
                SCOPED_TRACE("sector " + std::to_string(s));
                EXPECT_EQ(decoded.faults[s], s == FAULTY ? row.fault : sector_read);
                EXPECT_TRUE(s == FAULTY ? untouched(decoded, s) : same_sector(decoded, sectors.data, s));
            }
        }
    }
}

// A sector may be met more than once: a good read wins, and otherwise the
// first fault met stands.
TEST(DecodeTrack, KeepsTheBestOfSeveralFields)
{
    const track_image sectors = random_track(17);
    // The copy goes to the end of the list and is therefore the last field met in the turn; a row
    // makes the earlier or the later one bad by changing s[FAULTY] or s.back().
    const auto copy_of = [](std::vector<sector_fields> &s, std::size_t sector) { s.push_back(s[sector]); };
    const struct {
        const char *name;
        std::function<void(std::vector<sector_fields> &)> change;
        sector_fault fault;
        std::size_t first_turn_less; // nibbles before the end of the loop where fields stop being taken
    } cases[] = {
        {"a bad field, then a good one",
         [&](std::vector<sector_fields> &s) {
             copy_of(s, FAULTY);
             s[FAULTY].data[100] = 0xAA;
         },
         sector_read, 0},
        {"a good field, then a bad one",
         [&](std::vector<sector_fields> &s) {
             copy_of(s, FAULTY);
             s.back().address[10] = 0xEB;
         },
         sector_read, 0},
        {"two faults: the first stands",
         [&](std::vector<sector_fields> &s) {
             copy_of(s, FAULTY);
             s[FAULTY].data[345] = s[FAULTY].data[345] == 0x96 ? 0x97 : 0x96;
             s.back().address = plain_address_field(DOS_VOLUME, TRACK + 2, FAULTY);
         },
         sector_data_checksum, 0},
        {"sector numbers past 15 are no sector's",
         [&](std::vector<sector_fields> &s) {
             copy_of(s, FAULTY);
             // 16 + 6 = 22 and F0 | 6 = F6 both have 6 in their low four bits, so a decoder that
             // kept only those bits would take the fields for sector 6. The first carries good
             // data and would then wrongly count as a read, in place of the checksum fault.
             s.back().address = plain_address_field(DOS_VOLUME, TRACK, 16 + FAULTY);
             s.push_back(s.back());
             s.back().address = plain_address_field(DOS_VOLUME, TRACK, 0xF0 | FAULTY, 0xB5);
             s[FAULTY].address[10] = 0xEB;
         },
         sector_address_checksum, 0},
        {"a field starting in the second turn is not taken",
         [&](std::vector<sector_fields> &s) {
             // Moves the sector to the end of the loop, where it takes 14 + 6 + 349 + 20 = 389
             // nibbles of the 6,272. Its address field starts at nibble 5,883. Taking 389 off
             // makes the first turn end right there, and the field is left out; the next row takes
             // off 388, and it is let in by one nibble.
             s.push_back(s[FAULTY]);
             s.erase(s.begin() + FAULTY);
         },
         sector_missing, 20 + 349 + 6 + 14},
        {"a field starting at the end of the first turn is",
         [&](std::vector<sector_fields> &s) {
             s.push_back(s[FAULTY]);
             s.erase(s.begin() + FAULTY);
         },
         sector_read, 20 + 349 + 6 + 13},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<sector_fields> fields = plain_sectors(sectors.data, TRACK);
        row.change(fields);
        const laid_track laid = lay_out(fields);
        const decoded_track decoded = decoded_nibbles(laid.nibbles, TRACK, laid.nibbles.size() - row.first_turn_less);
        EXPECT_EQ(decoded.faults[FAULTY], row.fault);
        EXPECT_TRUE(row.fault == sector_read ? same_sector(decoded, sectors.data, FAULTY) : untouched(decoded, FAULTY));
        EXPECT_EQ(decoded.read, row.fault == sector_read ? SECTORS : SECTORS - 1);
        for (std::size_t s = 0; s < SECTORS; ++s) {
            if (s != FAULTY) {
                SCOPED_TRACE("sector " + std::to_string(s));
                EXPECT_EQ(decoded.faults[s], sector_read);
                EXPECT_TRUE(same_sector(decoded, sectors.data, s));
            }
        }
    }
}

TEST(DecodeTrack, FindsNothingWhereNothingIs)
{
    // None of these holds a whole address field, so no sector is ever named and each must stay
    // missing rather than get a fault. The last row stops after the track pair, before the sector
    // number.
    const struct {
        const char *name;
        nibble_list loop;
    } cases[] = {
        {"no nibbles", {}},
        {"sync only", nibble_list(6000, 0xFF)},
        {"prologues only", {0xD5, 0xAA, 0x96, 0xD5, 0xAA, 0x96, 0xD5, 0xAA, 0xAD}},
        {"an address field cut short", {0xD5, 0xAA, 0x96, 0xFF, 0xFE, 0xAA, 0xAB}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Once only: nothing past the loop to run on into.
        decoded_track decoded{};
        std::memset(decoded.data, UNWRITTEN, sizeof decoded.data);
        const std::size_t read = decode_track(row.loop, row.loop.size(), TRACK, decoded.data, decoded.faults);
        EXPECT_EQ(read, 0U);
        for (std::size_t s = 0; s < SECTORS; ++s) {
            EXPECT_EQ(decoded.faults[s], sector_missing);
            EXPECT_TRUE(untouched(decoded, s));
        }
    }
}

} // namespace
