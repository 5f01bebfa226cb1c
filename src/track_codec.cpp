#include "track_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

// The marks of a field: a prologue of three nibbles, D5 AA and a third
// saying which field, and an epilogue DE AA EB.
constexpr unsigned char MARK_FIRST = 0xD5;
constexpr unsigned char MARK_SECOND = 0xAA;
constexpr unsigned char ADDRESS_MARK = 0x96;
constexpr unsigned char ADDRESS_13_MARK = 0xB5;
constexpr unsigned char DATA_MARK = 0xAD;
constexpr unsigned char EPILOGUE_FIRST = 0xDE;
constexpr unsigned char EPILOGUE_SECOND = 0xAA;
constexpr unsigned char EPILOGUE_THIRD = 0xEB;
constexpr unsigned char SYNC = 0xFF;
constexpr std::size_t MARK_NIBBLES = 3;
constexpr std::size_t CHECKED_EPILOGUE = 2; // readers check DE AA only

// An address field: volume, track, sector and checksum, 4-and-4 each.
constexpr std::size_t VOLUME_AT = MARK_NIBBLES;
constexpr std::size_t TRACK_AT = VOLUME_AT + 2;
constexpr std::size_t SECTOR_AT = TRACK_AT + 2;
constexpr std::size_t CHECKSUM_AT = SECTOR_AT + 2;
constexpr std::size_t ADDRESS_EPILOGUE_AT = CHECKSUM_AT + 2;
constexpr std::size_t ADDRESS_NIBBLES = ADDRESS_EPILOGUE_AT + MARK_NIBBLES;
constexpr std::size_t ADDRESS_READ = ADDRESS_EPILOGUE_AT + CHECKED_EPILOGUE;
constexpr unsigned FOUR_AND_FOUR = 0xAA; // the bits 4-and-4 sets in both nibbles

// A data field: 86 values of each byte's low two bits, 256 of its high six,
// and the checksum.
constexpr std::size_t LOW_VALUES = 86;
constexpr std::size_t DATA_VALUES = LOW_VALUES + BYTES_SECTOR + 1;
constexpr std::size_t DATA_EPILOGUE_AT = MARK_NIBBLES + DATA_VALUES;
constexpr std::size_t DATA_NIBBLES = DATA_EPILOGUE_AT + MARK_NIBBLES;
constexpr std::size_t DATA_READ = DATA_EPILOGUE_AT + CHECKED_EPILOGUE;
constexpr unsigned LOW_PARTS = 3; // bytes i, i + 86 and i + 172 share value i
constexpr unsigned LOW_BITS = 2;
constexpr unsigned LOW_MASK = 3;
constexpr unsigned VALUE_BITS = 6;
constexpr unsigned VALUE_MASK = 0x3F;

// DOS writes its data field 5 to 10 sync bytes after the address field.
constexpr std::size_t DATA_SEARCH_NIBBLES = 64;

constexpr unsigned char WRITE_6_AND_2[1U << VALUE_BITS] = {
    0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3,
    0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCB, 0xCD, 0xCE, 0xCF, 0xD3,
    0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC,
    0xED, 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

constexpr std::size_t BYTE_VALUES = 256;
constexpr unsigned LOW_BYTE = 0xFF;

// Reading, each nibble becomes its value shifted left 2, where a byte holds
// it; a nibble 6-and-2 never writes becomes NOT_WRITTEN, below every value.
// XORed into the running value, it is set there from the first such nibble
// on, until a second clears it: so some value kept always shows it.
constexpr unsigned char NOT_WRITTEN = 0x01;

constexpr std::array<unsigned char, BYTE_VALUES> read_table()
{
    std::array<unsigned char, BYTE_VALUES> table{};
    table.fill(NOT_WRITTEN);
    for (unsigned value = 0; value < (1U << VALUE_BITS); ++value) {
        table[WRITE_6_AND_2[value]] = static_cast<unsigned char>(value << LOW_BITS);
    }
    return table;
}

constexpr std::array<unsigned char, BYTE_VALUES> READ_6_AND_2 = read_table();

// The first 86 values hold each byte's low bits with the two exchanged:
// read through this table they come out the right way round. Exchanging
// bits commutes with XOR, so the running value can be kept so too.
constexpr unsigned char exchanged_pairs(unsigned read)
{
    constexpr unsigned LOW_OF_PAIRS = 0x54;
    constexpr unsigned HIGH_OF_PAIRS = 0xA8;
    return static_cast<unsigned char>(((read & HIGH_OF_PAIRS) >> 1U) | ((read & LOW_OF_PAIRS) << 1U) |
                                      (read & NOT_WRITTEN));
}

constexpr std::array<unsigned char, BYTE_VALUES> exchanged_table()
{
    std::array<unsigned char, BYTE_VALUES> table{};
    for (unsigned nibble = 0; nibble < BYTE_VALUES; ++nibble) {
        table[nibble] = exchanged_pairs(READ_6_AND_2[nibble]);
    }
    return table;
}

constexpr std::array<unsigned char, BYTE_VALUES> READ_LOW_BITS = exchanged_table();

// Eight bytes at a time, each in a lane of its own: every operation on
// them keeps each lane's bits in that lane, or masks off what crosses, so
// the order of the bytes in the word does not matter.
using lanes = std::uint64_t;
constexpr std::size_t LANES = sizeof(lanes);
constexpr lanes EACH_LANE = 0x0101010101010101;

lanes lanes_at(const unsigned char *bytes)
{
    lanes word = 0;
    std::memcpy(&word, bytes, LANES);
    return word;
}

void put_lanes(unsigned char *bytes, lanes word)
{
    std::memcpy(bytes, &word, LANES);
}

unsigned four_and_four(const unsigned char *at)
{
    return ((static_cast<unsigned>(at[0]) << 1U) | 1U) & at[1];
}

bool ends_well(const unsigned char *epilogue)
{
    return epilogue[0] == EPILOGUE_FIRST && epilogue[1] == EPILOGUE_SECOND;
}

sector_fault address_fault(const unsigned char *field, std::size_t track)
{
    if (field[2] == ADDRESS_13_MARK) {
        return sector_13_sector;
    }
    const unsigned volume = four_and_four(field + VOLUME_AT);
    const unsigned named_track = four_and_four(field + TRACK_AT);
    const unsigned sector = four_and_four(field + SECTOR_AT);
    if (four_and_four(field + CHECKSUM_AT) != (volume ^ named_track ^ sector)) {
        return sector_address_checksum;
    }
    if (!ends_well(field + ADDRESS_EPILOGUE_AT)) {
        return sector_address_epilogue;
    }
    return named_track == track ? sector_read : sector_wrong_track;
}

// Where the data field following an address field starts, or count if it
// has none: it must start within DATA_SEARCH_NIBBLES, before any other
// address field, and end within the buffer.
std::size_t find_data(const unsigned char *nibbles, std::size_t from, std::size_t count)
{
    const std::size_t last = std::min(from + DATA_SEARCH_NIBBLES, count - MARK_NIBBLES + 1);
    for (std::size_t at = from; at < last; ++at) {
        if (nibbles[at] != MARK_FIRST || nibbles[at + 1] != MARK_SECOND) {
            continue;
        }
        if (nibbles[at + 2] == DATA_MARK) {
            return count - at >= DATA_READ ? at : count;
        }
        if (nibbles[at + 2] == ADDRESS_MARK || nibbles[at + 2] == ADDRESS_13_MARK) {
            return count;
        }
    }
    return count;
}

// Decodes the data field at field into sector, which is written only when
// every check passes.
sector_fault read_data(const unsigned char *field, unsigned char *sector)
{
    constexpr std::size_t LOW_WORDS = (LOW_VALUES + LANES - 1) / LANES;
    const unsigned char *nibble = field + MARK_NIBBLES;
    // The running value after each nibble: the low bits' in lows, the
    // bytes' high bits in bytes. A part's last word runs on past it: lows
    // ends in 0s, so what it reaches there gains no bits, and bytes has room
    // past the sector's end.
    unsigned char lows[LOW_WORDS * LANES];
    unsigned char bytes[BYTES_SECTOR + LANES];
    unsigned char running = 0;
    // Two at a time: a loop's own count and test cost as much as the work
    // of one.
    const auto low_value = [&](std::size_t i) {
        running ^= READ_LOW_BITS[nibble[i]];
        lows[i] = running;
    };
    for (std::size_t i = 0; i < LOW_VALUES; i += 2) {
        low_value(i);
        low_value(i + 1);
    }
    for (std::size_t i = LOW_VALUES; i < std::size(lows); ++i) {
        lows[i] = 0;
    }
    nibble += LOW_VALUES;
    running = exchanged_pairs(running);
    const auto high_value = [&](std::size_t i) {
        running ^= READ_6_AND_2[nibble[i]];
        bytes[i] = running;
    };
    for (std::size_t i = 0; i < BYTES_SECTOR; i += 2) {
        high_value(i);
        high_value(i + 1);
    }
    running ^= READ_6_AND_2[nibble[BYTES_SECTOR]];
    lanes seen = running;
    for (std::size_t i = 0; i < std::size(lows); i += LANES) {
        seen |= lanes_at(lows + i);
    }
    for (std::size_t i = 0; i < BYTES_SECTOR; i += LANES) {
        seen |= lanes_at(bytes + i);
    }
    if ((seen & (NOT_WRITTEN * EACH_LANE)) != 0) {
        return sector_bad_nibble;
    }
    if (running != 0) {
        return sector_data_checksum;
    }
    if (!ends_well(field + DATA_EPILOGUE_AT)) {
        return sector_data_epilogue;
    }
    // Value i's bits 2p + 2 and 2p + 3 are the low bits of byte i + 86p.
    put_lanes(bytes + BYTES_SECTOR, 0);
    for (unsigned part = 0; part < LOW_PARTS; ++part) {
        const unsigned shift = LOW_BITS * (part + 1);
        unsigned char *to = bytes + part * LOW_VALUES;
        for (std::size_t i = 0; i < std::size(lows); i += LANES) {
            const lanes low = (lanes_at(lows + i) >> shift) & (LOW_MASK * EACH_LANE);
            put_lanes(to + i, lanes_at(to + i) | low);
        }
    }
    std::memcpy(sector, bytes, BYTES_SECTOR);
    return sector_read;
}

} // namespace

const char *sector_fault_text(sector_fault fault)
{
    switch (fault) {
    case sector_read:
        return "read";
    case sector_missing:
        return "no address field names it";
    case sector_address_checksum:
        return "address field checksum wrong";
    case sector_address_epilogue:
        return "address field does not end DE AA";
    case sector_wrong_track:
        return "its address field names another track";
    case sector_no_data:
        return "no data field follows its address field";
    case sector_bad_nibble:
        return "data field holds a byte 6-and-2 never writes";
    case sector_data_checksum:
        return "data field checksum wrong";
    case sector_data_epilogue:
        return "data field does not end DE AA";
    case sector_13_sector:
        return "a 13-sector address field (D5 AA B5): a DOS 3.2 disk";
    case sector_no_track:
        return "the file holds no such track";
    case sector_flux_only:
        return "stored only as flux timings";
    }
    return "not read";
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as track_codec.h declares it
std::size_t decode_track(const unsigned char *nibbles, std::size_t count, std::size_t first_turn, std::size_t track,
                         track_data &physical, sector_fault *faults)
{
    std::fill_n(faults, SECTORS, sector_missing);
    std::size_t read = 0;
    const std::size_t end = std::min(first_turn, count);
    std::size_t at = 0;
    while (at < end) {
        const void *found = std::memchr(nibbles + at, MARK_FIRST, end - at);
        if (found == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const unsigned char *>(found) - nibbles);
        const unsigned char *field = nibbles + at;
        if (count - at < ADDRESS_READ || field[1] != MARK_SECOND ||
            (field[2] != ADDRESS_MARK && field[2] != ADDRESS_13_MARK)) {
            ++at;
            continue;
        }
        at += MARK_NIBBLES;
        const unsigned sector = four_and_four(field + SECTOR_AT);
        if (sector >= SECTORS || faults[sector] == sector_read) {
            continue;
        }
        sector_fault fault = address_fault(field, track);
        if (fault == sector_read) {
            const std::size_t data = find_data(nibbles, at - MARK_NIBBLES + ADDRESS_READ, count);
            fault = data == count ? sector_no_data : read_data(nibbles + data, physical[sector]);
            if (fault == sector_read) {
                at = data + DATA_READ;
                ++read;
            }
        }
        if (fault == sector_read || faults[sector] == sector_missing) {
            faults[sector] = fault;
        }
    }
    return read;
}

namespace {

// The read register of a drive's controller, 8 bits at a time. A state
// word holds in its low byte the nibble just completed, if any, in bits 8
// to 14 the bits of a nibble begun, as a number (0 when none: leading 0 bits
// fall away), and in bit 15 whether a nibble was completed.
constexpr unsigned NIBBLE_BITS = 8;
constexpr unsigned NIBBLE_TOP = 0x80;
constexpr unsigned BEGUN_SHIFT = 8;
constexpr unsigned BEGUN_MASK = 0x7F00;
constexpr unsigned DONE_SHIFT = 15;
constexpr std::size_t BEGUN_VALUES = 128;

constexpr unsigned completed(unsigned nibble, unsigned begun)
{
    return nibble | (begun << BEGUN_SHIFT) | (1U << DONE_SHIFT);
}

// The state word after count bits (up to 8, the low bits of chunk, first
// bit highest) are shifted into a register holding begun. At most one
// nibble completes: it takes 8 bits from its first 1 bit.
constexpr unsigned shift_in(unsigned begun, unsigned chunk, unsigned count)
{
    const auto held = static_cast<unsigned>(std::bit_width(begun));
    if (held == 0) {
        return count == NIBBLE_BITS && chunk >= NIBBLE_TOP ? completed(chunk, 0) : chunk << BEGUN_SHIFT;
    }
    const unsigned wanted = NIBBLE_BITS - held;
    if (count < wanted) {
        return ((begun << count) | chunk) << BEGUN_SHIFT;
    }
    const unsigned left = count - wanted;
    return completed((begun << wanted) | (chunk >> left), chunk & ((1U << left) - 1U));
}

constexpr std::size_t SHIFT_ENTRIES = BEGUN_VALUES * BYTE_VALUES;

constexpr std::array<std::uint16_t, SHIFT_ENTRIES> shift_table()
{
    std::array<std::uint16_t, SHIFT_ENTRIES> table{};
    for (unsigned begun = 0; begun < BEGUN_VALUES; ++begun) {
        for (unsigned byte = 0; byte < BYTE_VALUES; ++byte) {
            table[(begun << BEGUN_SHIFT) | byte] = static_cast<std::uint16_t>(shift_in(begun, byte, NIBBLE_BITS));
        }
    }
    return table;
}

constexpr std::array<std::uint16_t, SHIFT_ENTRIES> SHIFT_BYTE = shift_table();

struct nibble_reader {
    unsigned char *nibbles = nullptr;
    std::size_t capacity = 0;
    std::size_t count = 0;
    unsigned state = 0;
};

// Reads the loop's first bit_count bits, going on from the reader's state.
void read_bits(nibble_reader &reader, const unsigned char *bits, std::size_t bit_count)
{
    // In locals, which the nibbles written cannot alias.
    unsigned char *const nibbles = reader.nibbles;
    const std::size_t capacity = reader.capacity;
    std::size_t count = reader.count;
    unsigned state = reader.state;
    const std::size_t whole = bit_count / NIBBLE_BITS;
    std::size_t i = 0;
    while (i < whole && count < capacity) {
        // A byte completes one nibble at most: so many fit, whatever they hold.
        const std::size_t end = i + std::min(whole - i, capacity - count);
        for (; i < end; ++i) {
            state = SHIFT_BYTE[(state & BEGUN_MASK) | bits[i]];
            nibbles[count] = static_cast<unsigned char>(state & LOW_BYTE);
            count += state >> DONE_SHIFT;
        }
    }
    const auto rest = static_cast<unsigned>(bit_count % NIBBLE_BITS);
    if (rest != 0 && count < capacity) {
        const unsigned chunk = static_cast<unsigned>(bits[whole]) >> (NIBBLE_BITS - rest);
        state = shift_in((state & BEGUN_MASK) >> BEGUN_SHIFT, chunk, rest);
        nibbles[count] = static_cast<unsigned char>(state & LOW_BYTE);
        count += state >> DONE_SHIFT;
    }
    reader.count = count;
    reader.state = state & BEGUN_MASK;
}

// A drive comes to the first bit of the loop in step, having read the bits
// before it: at least one sector's worth, so as to meet a gap and fall into
// step there, whatever field the loop was cut in.
constexpr std::size_t RUN_IN_BITS = 4096;

// The register's state at the end of the loop, reading its last bits.
unsigned run_in(const unsigned char *bits, std::size_t bit_count)
{
    const std::size_t from = bit_count > RUN_IN_BITS ? (bit_count - RUN_IN_BITS) / NIBBLE_BITS : 0;
    const std::size_t whole = bit_count / NIBBLE_BITS;
    unsigned state = 0;
    for (std::size_t i = from; i < whole; ++i) {
        state = SHIFT_BYTE[(state & BEGUN_MASK) | bits[i]];
    }
    const auto rest = static_cast<unsigned>(bit_count % NIBBLE_BITS);
    if (rest != 0) {
        state = shift_in((state & BEGUN_MASK) >> BEGUN_SHIFT,
                         static_cast<unsigned>(bits[whole]) >> (NIBBLE_BITS - rest), rest);
    }
    return state & BEGUN_MASK;
}

} // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as track_codec.h declares it
std::size_t bits_to_nibbles(const unsigned char *bits, std::size_t bit_count, std::size_t extra_bits,
                            unsigned char *nibbles, std::size_t capacity, std::size_t *first_turn)
{
    nibble_reader reader;
    reader.nibbles = nibbles;
    reader.capacity = capacity;
    *first_turn = 0;
    if (bit_count == 0) {
        return 0;
    }
    reader.state = run_in(bits, bit_count);
    read_bits(reader, bits, bit_count);
    // A nibble begun at the end of the loop belongs to the first turn.
    const std::size_t begun = reader.count + (reader.state != 0 ? 1 : 0);
    for (std::size_t left = extra_bits; left > 0 && reader.count < capacity;) {
        const std::size_t turn = std::min(left, bit_count);
        read_bits(reader, bits, turn);
        left -= turn;
    }
    *first_turn = std::min(begun, reader.count);
    return reader.count;
}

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
