// Writing a track: each sector's address and data fields, 6-and-2, between
// gaps of self-sync bytes.
#include "gcr/track_codec.h"

#include "gcr/track_fields.h"

#include <algorithm>
#include <cstring>

namespace {

// Bits are written after a wide accumulator's fashion, whole bytes at a
// time, into a buffer that is zero from at on.
struct track_writer {
    unsigned char *bits = nullptr;
    std::size_t at = 0;
};

void put_bits(track_writer &writer, const unsigned char *from, std::size_t bit_count)
{
    const std::size_t bytes = (bit_count + NIBBLE_BITS - 1) / NIBBLE_BITS;
    const auto shift = static_cast<unsigned>(writer.at % NIBBLE_BITS);
    unsigned char *to = writer.bits + writer.at / NIBBLE_BITS;
    if (shift == 0) {
        std::memcpy(to, from, bytes);
    } else {
        unsigned held = *to;
        for (std::size_t i = 0; i < bytes; ++i) {
            *to++ = static_cast<unsigned char>(held | (static_cast<unsigned>(from[i]) >> shift));
            held = (static_cast<unsigned>(from[i]) << (NIBBLE_BITS - shift)) & LOW_BYTE;
        }
        *to = static_cast<unsigned char>(held);
    }
    writer.at += bit_count;
    // Bits of from past bit_count, if any, are not the track's.
    unsigned char *end = writer.bits + writer.at / NIBBLE_BITS;
    const auto used = static_cast<unsigned>(writer.at % NIBBLE_BITS);
    end[0] = static_cast<unsigned char>(end[0] & ~(LOW_BYTE >> used));
    end[1] = 0;
}

// The gaps: before the first sector, between a sector's address and data
// fields, and after each sector.
constexpr std::size_t FIRST_GAP = 48;
constexpr std::size_t ADDRESS_GAP = 6;
constexpr std::size_t SECTOR_GAP = 20;
constexpr std::size_t LONGEST_GAP = FIRST_GAP;

constexpr std::size_t track_bits(std::size_t sync_bits)
{
    return (FIRST_GAP + SECTORS * (ADDRESS_GAP + SECTOR_GAP)) * sync_bits +
           SECTORS * (ADDRESS_NIBBLES + DATA_NIBBLES) * NIBBLE_BITS;
}
// A real track's length in bits: 300 rpm at 4 us a bit, give or take a drive's speed.
constexpr std::size_t SHORTEST_REAL_TRACK = 50000;
constexpr std::size_t LONGEST_REAL_TRACK = 51200;
static_assert(track_bits(SYNC_BITS_DISK) >= SHORTEST_REAL_TRACK && track_bits(SYNC_BITS_DISK) <= LONGEST_REAL_TRACK);
// One byte more, as put_bits clears the byte after the last it writes.
static_assert(track_bits(SYNC_BITS_DISK) / NIBBLE_BITS + 2 <= MOST_ENCODED_TRACK_BYTES);

void write_address_field(std::size_t track, std::size_t sector, unsigned char *field)
{
    const unsigned values[] = {DOS_VOLUME, static_cast<unsigned>(track), static_cast<unsigned>(sector),
                               DOS_VOLUME ^ static_cast<unsigned>(track) ^ static_cast<unsigned>(sector)};
    field[0] = MARK_FIRST;
    field[1] = MARK_SECOND;
    field[2] = ADDRESS_MARK;
    unsigned char *nibble = field + VOLUME_AT;
    for (const unsigned value : values) {
        *nibble++ = static_cast<unsigned char>((value >> 1U) | FOUR_AND_FOUR);
        *nibble++ = static_cast<unsigned char>(value | FOUR_AND_FOUR);
    }
    nibble[0] = EPILOGUE_FIRST;
    nibble[1] = EPILOGUE_SECOND;
    nibble[2] = EPILOGUE_THIRD;
}

void write_data_field(const unsigned char *sector, unsigned char *field)
{
    constexpr lanes LOW_LANES = LOW_MASK * EACH_LANE;
    constexpr lanes VALUE_LANES = VALUE_MASK * EACH_LANE;
    constexpr lanes PAIR_LANES = 0x15 * EACH_LANE; // the low bit of each of a value's pairs
    // The sector, then zeros: the bytes past 255 that value 84 and 85 take
    // for their third part.
    unsigned char bytes[BYTES_SECTOR + LANES];
    std::memcpy(bytes, sector, BYTES_SECTOR);
    put_lanes(bytes + BYTES_SECTOR, 0);
    // The values, with a 0 before the first and after the last, so that
    // each nibble is that of a value XORed with the one before, and the
    // last the checksum.
    unsigned char values[1 + DATA_VALUES + LANES];
    values[0] = 0;
    for (std::size_t i = 0; i < LOW_VALUES; i += LANES) {
        const lanes low = (lanes_at(bytes + i) & LOW_LANES) | ((lanes_at(bytes + LOW_VALUES + i) & LOW_LANES) << 2U) |
                          ((lanes_at(bytes + 2 * LOW_VALUES + i) & LOW_LANES) << 4U);
        put_lanes(values + 1 + i, ((low & PAIR_LANES) << 1U) | ((low >> 1U) & PAIR_LANES));
    }
    for (std::size_t i = 0; i < BYTES_SECTOR; i += LANES) {
        put_lanes(values + 1 + LOW_VALUES + i, (lanes_at(bytes + i) >> LOW_BITS) & VALUE_LANES);
    }
    put_lanes(values + DATA_VALUES, 0);
    field[0] = MARK_FIRST;
    field[1] = MARK_SECOND;
    field[2] = DATA_MARK;
    unsigned char *nibble = field + MARK_NIBBLES;
    for (std::size_t i = 0; i < DATA_VALUES; i += LANES) {
        put_lanes(nibble + i, lanes_at(values + i) ^ lanes_at(values + i + 1));
    }
    for (std::size_t i = 0; i + 1 < DATA_VALUES; i += 2) {
        nibble[i] = WRITE_6_AND_2[nibble[i]];
        nibble[i + 1] = WRITE_6_AND_2[nibble[i + 1]];
    }
    nibble[DATA_VALUES - 1] = WRITE_6_AND_2[nibble[DATA_VALUES - 1]];
    nibble += DATA_VALUES;
    nibble[0] = EPILOGUE_FIRST;
    nibble[1] = EPILOGUE_SECOND;
    nibble[2] = EPILOGUE_THIRD;
}

} // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as track_codec.h declares it
std::size_t encode_track(const track_data &physical, std::size_t track, std::size_t sync_bits, unsigned char *bits)
{
    // Only these two fit the track and a .nib's 6,656 bytes.
    sync_bits = std::clamp(sync_bits, SYNC_BITS_NIB, SYNC_BITS_DISK);
    std::memset(bits, 0, MOST_ENCODED_TRACK_BYTES);

    unsigned char gap[LONGEST_GAP * SYNC_BITS_DISK / NIBBLE_BITS + 2] = {};
    track_writer sync{gap};
    for (std::size_t i = 0; i < LONGEST_GAP; ++i) {
        put_bits(sync, &SYNC, NIBBLE_BITS);
        sync.at += sync_bits - NIBBLE_BITS;
    }

    track_writer writer{bits};
    put_bits(writer, gap, FIRST_GAP * sync_bits);
    for (std::size_t sector = 0; sector < SECTORS; ++sector) {
        unsigned char field[DATA_NIBBLES];
        write_address_field(track, sector, field);
        put_bits(writer, field, ADDRESS_NIBBLES * NIBBLE_BITS);
        put_bits(writer, gap, ADDRESS_GAP * sync_bits);
        write_data_field(physical[sector], field);
        put_bits(writer, field, DATA_NIBBLES * NIBBLE_BITS);
        put_bits(writer, gap, SECTOR_GAP * sync_bits);
    }
    return writer.at;
}
