// Turning a track's loop of bits into nibbles, as a drive's controller
// reads them.
#include "gcr/track_codec.h"

#include "gcr/track_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <span>

namespace {

// The read register of a drive's controller, 8 bits at a time. A state
// word holds in its low byte the nibble just completed, if any, in bits 8
// to 14 the bits of a nibble begun, as a number (0 when none: leading 0 bits
// fall away), and in bit 15 whether a nibble was completed.
constexpr unsigned NIBBLE_TOP = 0x80;
constexpr unsigned BEGUN_SHIFT = 8;
constexpr unsigned BEGUN_MASK = 0x7F00;
constexpr unsigned DONE_SHIFT = 15;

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

// A whole byte shifted in, by the bits of a nibble the register holds, 0
// to 7: whether a nibble completes, and how many bits it holds after. What
// a step gives depends only on how many bits were held, not on what they
// were, and the nibble itself is the last byte and this one as 16 bits,
// shifted right by as many: a table of 2,048 bytes, which stays in the
// first level of cache (one of every begun value's words would be 64 KB).
constexpr unsigned HELD_MASK = 0x7;
constexpr unsigned STEP_DONE_SHIFT = 3;
constexpr std::size_t HELD_VALUES = NIBBLE_BITS;
constexpr std::size_t STEP_ENTRIES = HELD_VALUES * BYTE_VALUES;

constexpr std::array<std::uint8_t, STEP_ENTRIES> step_table()
{
    std::array<std::uint8_t, STEP_ENTRIES> table{};
    for (unsigned held = 0; held < HELD_VALUES; ++held) {
        const unsigned begun = held == 0 ? 0 : 1U << (held - 1);
        for (unsigned byte = 0; byte < BYTE_VALUES; ++byte) {
            const unsigned state = shift_in(begun, byte, NIBBLE_BITS);
            const auto after = static_cast<unsigned>(std::bit_width((state & BEGUN_MASK) >> BEGUN_SHIFT));
            table[(held << NIBBLE_BITS) | byte] =
                static_cast<std::uint8_t>(after | ((state >> DONE_SHIFT) << STEP_DONE_SHIFT));
        }
    }
    return table;
}

constexpr std::array<std::uint8_t, STEP_ENTRIES> STEP = step_table();

struct nibble_reader {
    unsigned char *nibbles = nullptr;
    std::size_t capacity = 0;
    std::size_t count = 0;
    unsigned state = 0;
};

// Eight bytes of bits as one number, the first byte highest, and back: a
// load or a store, and a byte swap where the machine is little-endian.
lanes in_order(lanes word)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr lanes ODD_BYTES = 0x00FF00FF00FF00FF;
        constexpr lanes ODD_PAIRS = 0x0000FFFF0000FFFF;
        constexpr unsigned HALF_BITS = 32;
        word = ((word & ODD_BYTES) << NIBBLE_BITS) | ((word >> NIBBLE_BITS) & ODD_BYTES);
        word = ((word & ODD_PAIRS) << (2 * NIBBLE_BITS)) | ((word >> (2 * NIBBLE_BITS)) & ODD_PAIRS);
        word = (word << HALF_BITS) | (word >> HALF_BITS);
    }
    return word;
}

lanes big_endian_at(const unsigned char *bytes)
{
    return in_order(lanes_at(bytes));
}

void put_big_endian(unsigned char *bytes, lanes word)
{
    put_lanes(bytes, in_order(word));
}

constexpr lanes NIBBLE_TOPS = NIBBLE_TOP * EACH_LANE;

// The 64 bits from the first bit of the nibble begun, of which the register
// holds held, when it is read to byte i: bytes i - 1 to i + 7.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a byte's place, then a count of bits
lanes window_at(const unsigned char *bits, std::size_t i, unsigned held)
{
    const unsigned past = NIBBLE_BITS - held;
    return (big_endian_at(bits + i - 1) << past) | ((static_cast<lanes>(bits[i + LANES - 1]) << past) >> NIBBLE_BITS);
}

// In a field the nibbles follow one another with no 0 bits between them.
// Take the 64 bits from the first bit of the nibble begun (from the next
// bit, when none is): where the first k of their bytes have their top bit
// set, those k bytes are the next k nibbles, whatever the rest hold, and
// the register then holds what it held, k bytes on. Up to eight nibbles a
// step instead of eight steps each waiting on the last. Each step keeps the
// same held bits; where the register holds fewer after eight (the bits
// after them begin with 0), the next 64 begin with 0, and the table takes
// them. Bytes i - 1 to i + 7 must lie in the loop, and eight nibbles fit,
// as i + 8 <= end ensures. Returns the next byte to read.
// NOLINTBEGIN(bugprone-easily-swappable-parameters): a place and its bound, the reader's count and bits held
std::size_t whole_nibbles(const unsigned char *bits, std::size_t i, std::size_t end, unsigned char *nibbles,
                          std::size_t &count, unsigned &held)
// NOLINTEND(bugprone-easily-swappable-parameters)
{
    while (i + LANES <= end) {
        const lanes window = window_at(bits, i, held);
        put_big_endian(nibbles + count, window);
        const lanes unbegun = ~window & NIBBLE_TOPS;
        if (unbegun == 0) {
            count += LANES;
            i += LANES;
            continue;
        }
        const auto taken = static_cast<std::size_t>(std::countl_zero(unbegun)) / LANES;
        count += taken;
        i += taken;
        break;
    }
    held = static_cast<unsigned>(std::bit_width(bits[i - 1] & ((1U << held) - 1U)));
    return i;
}

// A gap's sync bytes: FF and the same few 0 bits, over and over. Where the
// 64 bits from the nibble begun (after up to 4 zeros, where none is) begin
// with n of them whole, 8 ones and z zeros each (z from 1 to 4, as the
// first shows; n up to as many as fit), they are n nibbles of FF, and the
// register then holds the bits after them to the next byte. The first
// always matches, as z is read from it.
// A gap goes up to 5 to 7 sync bytes a step instead of one table step for
// each byte; the same bounds as whole_nibbles', n nibbles taking no fewer
// bytes.
constexpr unsigned MOST_SYNC_ZEROS = 4;

constexpr lanes sync_run(unsigned zeros)
{
    const unsigned period = NIBBLE_BITS + zeros;
    lanes run = 0;
    for (unsigned n = 0; n < LANES * NIBBLE_BITS / period; ++n) {
        run = (run << period) | (lanes{SYNC} << zeros);
    }
    return run;
}

// Entry z - 1: the sync bytes of z zeros.
constexpr std::array<lanes, MOST_SYNC_ZEROS> SYNC_RUNS = {sync_run(1), sync_run(2), sync_run(3), sync_run(4)};

// NOLINTBEGIN(bugprone-easily-swappable-parameters): a place and its bound, the reader's count and bits held
std::size_t sync_bytes(const unsigned char *bits, std::size_t i, std::size_t end, unsigned char *nibbles,
                       std::size_t &count, unsigned &held)
// NOLINTEND(bugprone-easily-swappable-parameters)
{
    constexpr unsigned WINDOW_BITS = LANES * NIBBLE_BITS;
    while (i + LANES <= end) {
        // Where no nibble is begun, the 0 bits before the next fall away.
        lanes window = window_at(bits, i, held);
        const auto skipped = static_cast<unsigned>(std::countl_zero(window));
        if (skipped > MOST_SYNC_ZEROS) {
            break;
        }
        window <<= skipped;
        const auto zeros = static_cast<unsigned>(std::countl_zero(window << NIBBLE_BITS));
        if ((window >> (WINDOW_BITS - NIBBLE_BITS)) != SYNC || zeros == 0 || zeros > MOST_SYNC_ZEROS) {
            break;
        }
        const unsigned period = NIBBLE_BITS + zeros;
        const unsigned most = WINDOW_BITS / period;
        const lanes differ = window ^ (SYNC_RUNS[zeros - 1] << (WINDOW_BITS - most * period));
        const unsigned matched = differ == 0 ? most : static_cast<unsigned>(std::countl_zero(differ)) / period;
        const unsigned run = std::min(matched, (WINDOW_BITS - skipped) / period);
        put_lanes(nibbles + count, ~lanes{0});
        count += run;
        const std::size_t next = i * NIBBLE_BITS - held + skipped + static_cast<std::size_t>(run) * period;
        i = (next + NIBBLE_BITS - 1) / NIBBLE_BITS;
        const auto left = static_cast<unsigned>(i * NIBBLE_BITS - next);
        held = static_cast<unsigned>(std::bit_width(bits[i - 1] & ((1U << left) - 1U)));
    }
    return i;
}

// Reads the loop's first bit_count bits, going on from the reader's state.
void read_bits(nibble_reader &reader, const unsigned char *bits, std::size_t bit_count)
{
    // In locals, which the nibbles written cannot alias.
    unsigned char *const nibbles = reader.nibbles;
    const std::size_t capacity = reader.capacity;
    std::size_t count = reader.count;
    // The register as the table steps keep it: the bits held, and the last
    // byte read, whose low held bits they are.
    unsigned last = reader.state >> BEGUN_SHIFT;
    auto held = static_cast<unsigned>(std::bit_width(last));
    const std::size_t whole = bit_count / NIBBLE_BITS;
    std::size_t i = 0;
    while (i < whole && count < capacity) {
        // A byte completes one nibble at most: so many fit, whatever they hold.
        const std::size_t end = i + std::min(whole - i, capacity - count);
        while (i < end) {
            const unsigned byte = bits[i];
            ++i;
            const unsigned step = STEP[(held << NIBBLE_BITS) | byte];
            const auto nibble = static_cast<unsigned char>(((last << NIBBLE_BITS) | byte) >> held);
            nibbles[count] = nibble;
            count += step >> STEP_DONE_SHIFT;
            held = step & HELD_MASK;
            last = byte;
            // After a nibble of a field, or a sync byte, whose 0 bits would
            // stop a field's run at once.
            if ((step >> STEP_DONE_SHIFT) != 0) {
                i = nibble != SYNC ? whole_nibbles(bits, i, end, nibbles, count, held)
                                   : sync_bytes(bits, i, end, nibbles, count, held);
                last = bits[i - 1];
            }
        }
    }
    unsigned state = (last & ((1U << held) - 1U)) << BEGUN_SHIFT;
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
    // Room for a nibble from every byte read, so that all are read.
    unsigned char passed[RUN_IN_BITS / NIBBLE_BITS + 1];
    nibble_reader reader;
    reader.nibbles = passed;
    reader.capacity = std::size(passed);
    read_bits(reader, bits + from, bit_count - from * NIBBLE_BITS);
    return reader.state;
}

} // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as track_codec.h declares it
std::size_t bits_to_nibbles(const unsigned char *bits, std::size_t bit_count, std::size_t extra_bits,
                            std::span<unsigned char> nibbles, std::size_t *first_turn)
{
    nibble_reader reader;
    reader.nibbles = nibbles.data();
    reader.capacity = nibbles.size();
    *first_turn = 0;
    if (bit_count == 0) {
        return 0;
    }
    reader.state = run_in(bits, bit_count);
    read_bits(reader, bits, bit_count);
    // A nibble begun at the end of the loop belongs to the first turn.
    const std::size_t begun = reader.count + (reader.state != 0 ? 1 : 0);
    for (std::size_t left = extra_bits; left > 0 && reader.count < reader.capacity;) {
        const std::size_t turn = std::min(left, bit_count);
        read_bits(reader, bits, turn);
        left -= turn;
    }
    *first_turn = std::min(begun, reader.count);
    return reader.count;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as track_codec.h declares it
std::size_t stream_to_nibbles(const unsigned char *bits, std::size_t from, std::size_t turn_end, std::size_t bit_count,
                              std::span<unsigned char> nibbles, std::size_t *first_turn)
{
    nibble_reader reader;
    reader.nibbles = nibbles.data();
    reader.capacity = nibbles.size();
    // Bits [first, last), which may begin inside a byte: its last bits are
    // shifted in first, and the rest read a byte at a time.
    const auto read_between = [&](std::size_t first, std::size_t last) {
        const auto head = static_cast<unsigned>((NIBBLE_BITS - first % NIBBLE_BITS) % NIBBLE_BITS);
        if (head != 0 && first < last && reader.count < reader.capacity) {
            const auto count = static_cast<unsigned>(std::min<std::size_t>(head, last - first));
            const unsigned chunk =
                (static_cast<unsigned>(bits[first / NIBBLE_BITS]) >> (head - count)) & ((1U << count) - 1U);
            const unsigned state = shift_in((reader.state & BEGUN_MASK) >> BEGUN_SHIFT, chunk, count);
            nibbles[reader.count] = static_cast<unsigned char>(state & LOW_BYTE);
            reader.count += state >> DONE_SHIFT;
            reader.state = state & BEGUN_MASK;
            first += count;
        }
        if (first < last) {
            read_bits(reader, bits + first / NIBBLE_BITS, last - first);
        }
    };
    read_between(0, from);
    reader.count = 0;
    read_between(from, turn_end);
    // A nibble begun at the end of the revolution belongs to it.
    const std::size_t begun = reader.count + (reader.state != 0 ? 1 : 0);
    read_between(turn_end, bit_count);
    *first_turn = std::min(begun, reader.count);
    return reader.count;
}
