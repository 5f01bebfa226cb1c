// Reading a track: its address and data fields found among the nibbles a
// drive hands over, checked, and decoded into sectors.
#include "gcr/track_codec.h"

#include "gcr/track_fields.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace {

// Readers check an epilogue's DE AA only.
constexpr std::size_t CHECKED_EPILOGUE = 2;
constexpr std::size_t ADDRESS_READ = ADDRESS_EPILOGUE_AT + CHECKED_EPILOGUE;
constexpr std::size_t DATA_READ = DATA_EPILOGUE_AT + CHECKED_EPILOGUE;

// DOS writes its data field 5 to 10 sync bytes after the address field.
constexpr std::size_t DATA_SEARCH_NIBBLES = 64;
static_assert((ADDRESS_NIBBLES + DATA_NIBBLES) * NIBBLE_BITS + DATA_SEARCH_NIBBLES * SYNC_BITS_DISK <=
                  FIELD_RUN_ON_BITS,
              "a field begun at the end of the loop is read to its end");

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

unsigned four_and_four(const unsigned char *at)
{
    return ((static_cast<unsigned>(at[0]) << 1U) | 1U) & at[1];
}

bool ends_well(const unsigned char *epilogue)
{
    return epilogue[0] == EPILOGUE_FIRST && epilogue[1] == EPILOGUE_SECOND;
}

bool address_sum_right(const unsigned char *field)
{
    return four_and_four(field + CHECKSUM_AT) ==
           (four_and_four(field + VOLUME_AT) ^ four_and_four(field + TRACK_AT) ^ four_and_four(field + SECTOR_AT));
}

sector_fault address_fault(const unsigned char *field, std::size_t track)
{
    if (field[2] == ADDRESS_13_MARK) {
        return sector_13_sector;
    }
    const unsigned named_track = four_and_four(field + TRACK_AT);
    if (!address_sum_right(field)) {
        return sector_address_checksum;
    }
    if (!ends_well(field + ADDRESS_EPILOGUE_AT)) {
        return sector_address_epilogue;
    }
    return named_track == track ? sector_read : sector_wrong_track;
}

// Where the data field following an address field starts, or the
// nibbles' size if it has none: it must start within DATA_SEARCH_NIBBLES, before any other
// address field, and end within the buffer.
std::size_t find_data(std::span<const unsigned char> nibbles, std::size_t from)
{
    const std::size_t count = nibbles.size();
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

bool clean_address_field(std::span<const unsigned char> nibbles)
{
    constexpr std::size_t CHECKED = ADDRESS_EPILOGUE_AT + 2; // to the epilogue's DE AA
    const std::size_t count = nibbles.size();
    for (std::size_t at = 0; at + CHECKED <= count; ++at) {
        const void *mark = std::memchr(nibbles.data() + at, MARK_FIRST, count - CHECKED + 1 - at);
        if (mark == nullptr) {
            return false;
        }
        const auto *field = static_cast<const unsigned char *>(mark);
        at = static_cast<std::size_t>(field - nibbles.data());
        if (field[1] == MARK_SECOND && (field[2] == ADDRESS_MARK || field[2] == ADDRESS_13_MARK) &&
            address_sum_right(field) && ends_well(field + ADDRESS_EPILOGUE_AT)) {
            return true;
        }
    }
    return false;
}

bool sector_addressed(sector_fault fault)
{
    switch (fault) {
    case sector_read:
    case sector_no_data:
    case sector_bad_nibble:
    case sector_data_checksum:
    case sector_data_epilogue:
    case sector_doubtful:
        return true;
    case sector_missing:
    case sector_address_checksum:
    case sector_address_epilogue:
    case sector_wrong_track:
    case sector_13_sector:
    case sector_no_track:
    case sector_no_flux:
    case sector_cut_off:
        break;
    }
    return false;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as track_codec.h declares it
std::size_t decode_track(std::span<const unsigned char> nibbles, std::size_t first_turn, std::size_t track,
                         // cppcheck-suppress constParameterReference ; each sector read is written here
                         track_data &physical, sector_fault *faults)
{
    std::fill_n(faults, SECTORS, sector_missing);
    const std::size_t count = nibbles.size();
    std::size_t read = 0;
    const std::size_t end = std::min(first_turn, count);
    std::size_t at = 0;
    while (at < end) {
        const void *found = std::memchr(nibbles.data() + at, MARK_FIRST, end - at);
        if (found == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const unsigned char *>(found) - nibbles.data());
        const unsigned char *field = nibbles.data() + at;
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
            const std::size_t data = find_data(nibbles, at - MARK_NIBBLES + ADDRESS_READ);
            fault = data == count ? sector_no_data : read_data(nibbles.data() + data, physical[sector]);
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
