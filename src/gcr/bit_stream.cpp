// Turning a track's loop of bits into nibbles, as a drive's controller
// reads them.
#include "gcr/track_codec.h"

#include "gcr/track_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace {

// The read register of a drive's controller, 8 bits at a time. A state
// word holds in its low byte the nibble just completed, if any, in bits 8
// to 14 the bits of a nibble begun, as a number (0 when none: leading 0 bits
// fall away), and in bit 15 whether a nibble was completed.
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

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as track_codec.h declares it
std::size_t stream_to_nibbles(const unsigned char *bits, std::size_t from, std::size_t turn_end, std::size_t bit_count,
                              unsigned char *nibbles, std::size_t capacity, std::size_t *first_turn)
{
    nibble_reader reader;
    reader.nibbles = nibbles;
    reader.capacity = capacity;
    // Bits [first, last), which may begin inside a byte: its last bits are
    // shifted in first, and the rest read a byte at a time.
    const auto read_span = [&](std::size_t first, std::size_t last) {
        const auto head = static_cast<unsigned>((NIBBLE_BITS - first % NIBBLE_BITS) % NIBBLE_BITS);
        if (head != 0 && first < last && reader.count < capacity) {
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
    read_span(0, from);
    reader.count = 0;
    read_span(from, turn_end);
    // A nibble begun at the end of the revolution belongs to it.
    const std::size_t begun = reader.count + (reader.state != 0 ? 1 : 0);
    read_span(turn_end, bit_count);
    *first_turn = std::min(begun, reader.count);
    return reader.count;
}
