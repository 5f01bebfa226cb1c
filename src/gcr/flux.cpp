// Turning a revolution of flux into bits, as a drive's data separator
// does, and reading its sectors from them.
#include "gcr/flux.h"

#include "gcr/track_fields.h"

#include <algorithm>
#include <iterator>

namespace {

// Within the loop, time is kept in fractions of a bit cell, and the cell
// as cells a tick in the same fractions: whole numbers throughout.
constexpr unsigned FRACTION_BITS = 20;
constexpr std::uint32_t ONE_CELL = 1U << FRACTION_BITS;
constexpr std::uint32_t HALF_CELL = ONE_CELL / 2;
constexpr std::uint32_t FRACTION_MASK = ONE_CELL - 1;
// The cell stays within 10 % of nominal either way.
constexpr std::uint32_t FASTEST_RATE = ONE_CELL * 10 / (FLUX_CELL_TICKS * 9);
constexpr std::uint32_t SLOWEST_RATE = ONE_CELL * 10 / (FLUX_CELL_TICKS * 11);
// A pulse closer than 2.5 us to the last is noise.
constexpr unsigned NOISE_TICKS = 20;
// The bits are stored a word at a time.
constexpr unsigned WORD_BITS = 32;
constexpr std::size_t WORD_BYTES = WORD_BITS / NIBBLE_BITS;
constexpr std::size_t STREAM_BYTES = MOST_FLUX_BITS / NIBBLE_BITS;

// How far each transition pulls the loop toward it: the phase by all of
// its error but kept / 2^kept_shift of it, the rate by 1 / 2^rate_shift
// of it (the rate being about 2^15 fractions, a 2^10th of the error in
// fractions is a 32nd of it in cells a cell).
struct loop_gains {
    std::int32_t kept;
    unsigned kept_shift;
    unsigned rate_shift;
};
constexpr loop_gains NORMAL_LOOP = {.kept = 3, .kept_shift = 3, .rate_shift = 10}; // phase 62.5 %, cell 3 %
constexpr loop_gains SLOW_LOOP = {.kept = 7, .kept_shift = 3, .rate_shift = 12};   // phase 12.5 %, cell 0.8 %

struct separator {
    std::uint32_t rate;    // cells a tick, in fractions of a cell
    unsigned held_count;   // bits not yet stored
    std::uint64_t held;    // those bits, the latest in bit 0
    std::uint32_t phase;   // the part of the last transition's error kept, plus half a cell
    std::uint64_t pending; // ticks since the last transition, where the bytes ran out before the next
    unsigned char *start;
    unsigned char *out;
    unsigned char *end; // storing stops here
};

std::size_t bits_made(const separator &s)
{
    return static_cast<std::size_t>(s.out - s.start) * NIBBLE_BITS + s.held_count;
}

void put_word(unsigned char *out, std::uint32_t word)
{
    for (std::size_t i = 0; i < WORD_BYTES; ++i) {
        out[i] = static_cast<unsigned char>(word >> (WORD_BITS - NIBBLE_BITS * (i + 1)));
    }
}

// Stores a word once one is held; false once the buffer is full.
bool store(separator &s)
{
    if (s.held_count < WORD_BITS) {
        return true;
    }
    s.held_count -= WORD_BITS;
    put_word(s.out, static_cast<std::uint32_t>(s.held >> s.held_count));
    s.out += WORD_BYTES;
    return s.out < s.end;
}

// The loop after a transition that came fraction of a cell past the grid's
// last point (half a cell added, so that it rounds): the phase and the
// cell pulled toward it.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the two the loop keeps, both pulled
template <loop_gains gains> void follow(std::uint32_t fraction, std::uint32_t &phase, std::uint32_t &rate)
{
    const std::int32_t error = static_cast<std::int32_t>(fraction) - static_cast<std::int32_t>(HALF_CELL);
    phase =
        static_cast<std::uint32_t>(((error * gains.kept) >> gains.kept_shift) + static_cast<std::int32_t>(HALF_CELL));
    rate = static_cast<std::uint32_t>(static_cast<std::int32_t>(rate) - (error >> gains.rate_shift));
}

// The cell is held within its bounds as each word is stored. Every
// transition adds at least one bit, so a word comes within 32 of them,
// in which the rate moves by 32 half-cell errors at most: it stays above
// 0, its product with a byte of ticks within 32 bits, and its cells
// within 14.
std::uint32_t bounded(std::uint32_t rate)
{
    return std::clamp(rate, SLOWEST_RATE, FASTEST_RATE);
}
constexpr std::uint32_t MOST_RATE_MOVE = WORD_BITS * (HALF_CELL >> NORMAL_LOOP.rate_shift);
static_assert(SLOW_LOOP.rate_shift >= NORMAL_LOOP.rate_shift && SLOWEST_RATE > MOST_RATE_MOVE);
static_assert(std::uint64_t{FLUX_MORE_TICKS} * (FASTEST_RATE + MOST_RATE_MOVE) + ONE_CELL <= UINT32_MAX);

// An interval of more than one byte, or of noise merged into the next:
// its cells may be many, their zeros put 16 at a time and stored as they
// come. False once the buffer is full.
template <loop_gains gains> bool long_interval(separator &s, std::uint64_t ticks)
{
    const std::uint64_t place = std::max<std::uint64_t>(ticks * s.rate + s.phase, ONE_CELL);
    follow<gains>(static_cast<std::uint32_t>(place & FRACTION_MASK), s.phase, s.rate);
    s.rate = bounded(s.rate);
    std::uint64_t cells = place >> FRACTION_BITS;
    for (; cells > WORD_BITS; cells -= WORD_BITS / 2) {
        s.held <<= WORD_BITS / 2;
        s.held_count += WORD_BITS / 2;
        if (!store(s)) {
            return false;
        }
    }
    s.held = (s.held << cells) | 1U;
    s.held_count += static_cast<unsigned>(cells);
    return store(s);
}

// Runs the loop over the bytes from flux to end, going on from where it
// stood; false once the buffer is full. An interval that the bytes end
// inside of is left pending, for the next run to finish. The usual
// interval, one byte of 20 to 254 ticks, is taken in registers.
template <loop_gains gains> bool separate(separator &s, const unsigned char *flux, const unsigned char *end)
{
    std::uint32_t rate = s.rate;
    std::uint32_t phase = s.phase;
    std::uint64_t held = s.held;
    unsigned held_count = s.held_count;
    unsigned char *out = s.out;
    const auto stopped = [&](bool room) {
        s.rate = rate;
        s.phase = phase;
        s.held = held;
        s.held_count = held_count;
        s.out = out;
        return room;
    };
    // Finishes, byte by byte, an interval of ticks so far; or leaves it
    // pending where the bytes end first.
    enum finished : std::uint8_t { interval_read, bytes_ended, buffer_full };
    const auto finish = [&](std::uint64_t ticks) {
        for (;;) {
            if (flux == end) {
                s.pending = ticks;
                return bytes_ended;
            }
            const unsigned byte = *flux++;
            ticks += byte;
            if (byte != FLUX_MORE_TICKS && ticks >= NOISE_TICKS) {
                break;
            }
        }
        (void)stopped(true);
        const bool room = long_interval<gains>(s, ticks);
        rate = s.rate;
        phase = s.phase;
        held = s.held;
        held_count = s.held_count;
        out = s.out;
        return room ? interval_read : buffer_full;
    };
    const std::uint64_t pending = s.pending;
    s.pending = 0;
    if (pending != 0) {
        const finished first = finish(pending);
        if (first != interval_read) {
            return stopped(first == bytes_ended);
        }
    }
    unsigned char *const stop = s.end;
    while (flux != end) {
        const unsigned byte = *flux;
        if (byte - NOISE_TICKS >= FLUX_MORE_TICKS - NOISE_TICKS) {
            const finished longer = finish(0);
            if (longer != interval_read) {
                return stopped(longer == bytes_ended);
            }
            continue;
        }
        ++flux;
        const std::uint32_t place = std::max(byte * rate + phase, ONE_CELL);
        follow<gains>(place & FRACTION_MASK, phase, rate);
        const unsigned cells = place >> FRACTION_BITS;
        held = (held << cells) | 1U;
        held_count += cells;
        if (held_count >= WORD_BITS) {
            held_count -= WORD_BITS;
            put_word(out, static_cast<std::uint32_t>(held >> held_count));
            out += WORD_BYTES;
            rate = bounded(rate);
            if (out >= stop) {
                return stopped(false);
            }
        }
    }
    return stopped(true);
}

// The ticks of a revolution, added in pieces small enough that a 32-bit
// sum of each cannot overflow, so that the compiler adds many at once.
std::uint64_t ticks_in(const unsigned char *flux, std::size_t size)
{
    constexpr std::size_t PIECE = 1U << 16U;
    std::uint64_t total = 0;
    for (std::size_t at = 0; at < size; at += PIECE) {
        const std::size_t end = std::min(size, at + PIECE);
        std::uint32_t sum = 0;
        for (std::size_t i = at; i < end; ++i) {
            sum += flux[i];
        }
        total += sum;
    }
    return total;
}

// Where the run-in begins: just after a transition, at least ticks before
// the revolution's end, or at its start when it is no longer.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a length, then a time
std::size_t run_in_start(const unsigned char *flux, std::size_t size, std::uint64_t ticks)
{
    std::size_t at = size;
    std::uint64_t seen = 0;
    while (at > 0 && (seen < ticks || flux[at - 1] == FLUX_MORE_TICKS)) {
        --at;
        seen += flux[at];
    }
    return at;
}

template <loop_gains gains>
void separate_revolution(const unsigned char *flux, std::size_t size, separator &s, std::size_t start, flux_bits &made)
{
    const unsigned char *end = flux + size;
    bool room = separate<gains>(s, flux + start, end);
    made.run_in = bits_made(s);
    room = room && separate<gains>(s, flux, end);
    made.turn_end = bits_made(s);
    // On into the second turn as far as a field begun at the end can run.
    constexpr std::size_t RUN_ON_BYTES = (FIELD_RUN_ON_BITS / WORD_BITS + 1) * WORD_BYTES;
    s.end = s.out + std::min(static_cast<std::size_t>(s.end - s.out), RUN_ON_BYTES);
    if (room) {
        (void)separate<gains>(s, flux, end);
    }
}

unsigned char stream[STREAM_BYTES];
unsigned char nibbles[STREAM_BYTES];
track_data later;
sector_fault later_faults[SECTORS];

bool read_flux(const unsigned char *flux, std::size_t size, flux_loop loop, std::size_t track, track_data &physical,
               sector_fault *faults)
{
    flux_bits made{};
    if (!flux_to_bits(flux, size, loop, stream, made)) {
        return false;
    }
    std::size_t first_turn = 0;
    const std::size_t count =
        stream_to_nibbles(stream, made.run_in, made.turn_end, made.count, nibbles, std::size(nibbles), &first_turn);
    decode_track(nibbles, count, first_turn, track, physical, faults);
    return true;
}

// Takes the sectors that a later reading found and the earlier ones did
// not; true when every sector is now read.
bool keep_later(track_data &physical, sector_fault *faults)
{
    bool all = true;
    for (std::size_t s = 0; s < SECTORS; ++s) {
        if (faults[s] != sector_read && later_faults[s] == sector_read) {
            std::copy_n(later[s], BYTES_SECTOR, physical[s]);
            faults[s] = sector_read;
        }
        all = all && faults[s] == sector_read;
    }
    return all;
}

bool every_sector_read(const sector_fault *faults)
{
    return std::all_of(faults, faults + SECTORS, [](sector_fault f) { return f == sector_read; });
}

} // namespace

bool flux_to_bits(const unsigned char *flux, std::size_t size, flux_loop loop, unsigned char *bits, flux_bits &made)
{
    made = flux_bits{};
    const std::uint64_t total = ticks_in(flux, size);
    if (total == 0 || std::all_of(flux, flux + size, [](unsigned char b) { return b == FLUX_MORE_TICKS; })) {
        return false;
    }
    const std::uint64_t rate = (std::uint64_t{FLUX_REVOLUTION_BITS} << FRACTION_BITS) / total;
    separator s{};
    s.rate = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rate, SLOWEST_RATE, FASTEST_RATE));
    s.phase = HALF_CELL;
    s.start = bits;
    s.out = bits;
    s.end = bits + STREAM_BYTES - WORD_BYTES; // room for the last bits held
    const std::uint64_t run_in_ticks = (std::uint64_t{FIELD_RUN_ON_BITS} << FRACTION_BITS) / s.rate;
    const std::size_t start = run_in_start(flux, size, run_in_ticks);
    if (loop == flux_loop_slow) {
        separate_revolution<SLOW_LOOP>(flux, size, s, start, made);
    } else {
        separate_revolution<NORMAL_LOOP>(flux, size, s, start, made);
    }
    made.count = bits_made(s);
    if (s.held_count > 0) {
        put_word(s.out, static_cast<std::uint32_t>(s.held << (WORD_BITS - s.held_count)));
    }
    return true;
}

// NOLINTBEGIN(bugprone-easily-swappable-parameters): as flux.h declares it
std::size_t decode_flux_track(const unsigned char *flux, std::size_t size, const unsigned char *bits,
                              std::size_t bit_count, std::size_t track, track_data &physical, sector_fault *faults)
// NOLINTEND(bugprone-easily-swappable-parameters)
{
    if (!read_flux(flux, size, flux_loop_normal, track, physical, faults)) {
        std::fill_n(faults, SECTORS, sector_no_flux);
    } else if (!every_sector_read(faults) && read_flux(flux, size, flux_loop_slow, track, later, later_faults)) {
        (void)keep_later(physical, faults);
    }
    if (!every_sector_read(faults) && bit_count > 0) {
        std::size_t first_turn = 0;
        const std::size_t count =
            bits_to_nibbles(bits, bit_count, FIELD_RUN_ON_BITS, nibbles, std::size(nibbles), &first_turn);
        decode_track(nibbles, count, first_turn, track, later, later_faults);
        (void)keep_later(physical, faults);
    }
    return static_cast<std::size_t>(std::count(faults, faults + SECTORS, sector_read));
}
