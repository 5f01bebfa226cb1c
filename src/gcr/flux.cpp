// Turning a revolution of flux into bits, as a drive's data separator
// does: a phase-locked loop, in whole numbers.
#include "gcr/flux.h"

#include "gcr/track_fields.h"

#include <algorithm>
#include <iterator>
#include <span>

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
// A pulse that comes within 0.35 of a cell of the last transition, by the
// loop's own cell, is noise, merged into the interval that follows: a
// pulse 9 ticks (1.1 us) after a transition is 0.31 of the shortest cell
// the loop follows. Jitter does not bring a real transition that close: a
// one-cell interval would have to lose 19 ticks or more, 5.4 times its
// jitter on a worn disk (2.5 ticks at each end). One that jitter moved
// early but not so far keeps its bit: a cut of a fixed 20 ticks,
// 0.63 of a cell, took those too, and the bits slipped. Not merging at all
// would keep every noise pulse as a bit of its own.
constexpr std::uint32_t NOISE_PLACE = ONE_CELL * 35 / 100;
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

// The cell is pulled toward the transitions once for every group of 8
// bytes of flux, counted from the revolution's first, by the errors of the
// transitions that end in the group, and held within its bounds there; and
// at the end of the revolution, the last group however short. So the rate
// is the same through a group, and always within its bounds, and the loop
// at a byte of the revolution depends only on where it stood at the start
// of that byte's group.
constexpr std::size_t GROUP_BYTES = LANES;

// The loop, and the bits it has made. A run of the loop holds it in a
// local that no function sees by address, so that the compiler keeps it
// in registers (in memory it would be written back and read again at
// every store through out, bytes that may alias anything); the bytes it
// takes one at a time work on a copy.
struct separator {
    std::uint32_t rate;    // cells a tick, in fractions of a cell
    std::uint32_t phase;   // the part of the last transition's error kept, plus half a cell
    std::int32_t errors;   // of the transitions since the rate was last pulled
    unsigned held_count;   // bits not yet stored
    std::uint64_t held;    // those bits, the latest in bit 0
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

// The phase after a transition that came fraction of a cell past the
// grid's last point (half a cell added, so that it rounds): all of the
// error but its kept part, ((fraction - HALF_CELL) * kept >> kept_shift)
// + HALF_CELL, reckoned without a sign.
template <loop_gains gains> constexpr std::uint32_t next_phase(std::uint32_t fraction)
{
    constexpr auto KEPT = static_cast<std::uint32_t>(gains.kept);
    constexpr std::uint32_t OFFSET = HALF_CELL * ((1U << gains.kept_shift) - KEPT);
    return (fraction * KEPT + OFFSET) >> gains.kept_shift;
}

template <loop_gains gains> constexpr std::uint32_t LEAST_PHASE = next_phase<gains>(0);

// The rate pulled by the errors of a group, and held within its bounds.
template <loop_gains gains> std::uint32_t pulled(std::uint32_t rate, std::int32_t errors)
{
    const auto moved = static_cast<std::uint32_t>(static_cast<std::int32_t>(rate) - (errors >> gains.rate_shift));
    // Seldom out of bounds: one test, as an unsigned distance from the slowest.
    if (moved - SLOWEST_RATE <= FASTEST_RATE - SLOWEST_RATE) {
        return moved;
    }
    return static_cast<std::int32_t>(moved) < static_cast<std::int32_t>(SLOWEST_RATE) ? SLOWEST_RATE : FASTEST_RATE;
}
// A group's errors are 8 half cells at most either way; a transition's
// place, a byte of ticks at the fastest rate plus a phase, stays within 32
// bits, and its cells within 9, its bits within 10 a byte.
constexpr std::uint32_t MOST_CELLS = 9;
constexpr std::size_t MOST_BITS_A_BYTE = MOST_CELLS + 1;
static_assert(std::uint64_t{FLUX_MORE_TICKS} * FASTEST_RATE + ONE_CELL < std::uint64_t{MOST_CELLS + 1}
                                                                             << FRACTION_BITS);
static_assert(std::int64_t{GROUP_BYTES} * HALF_CELL <= INT32_MAX);

// One transition, since (in fractions of a cell) after the last: the phase
// and its error, and its cells, at least one however close, their zeros
// put 16 at a time and stored as they come. False once the buffer is full.
template <loop_gains gains> bool transition(separator &s, std::uint64_t since)
{
    const std::uint64_t place = std::max<std::uint64_t>(since + s.phase, ONE_CELL);
    const auto fraction = static_cast<std::uint32_t>(place & FRACTION_MASK);
    s.phase = next_phase<gains>(fraction);
    s.errors += static_cast<std::int32_t>(fraction) - static_cast<std::int32_t>(HALF_CELL);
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

// One byte: a transition where it ends one, a byte of 255 or noise merged
// into what follows. False once the buffer is full.
template <loop_gains gains> bool one_byte(separator &s, unsigned byte)
{
    const std::uint64_t ticks = s.pending + byte;
    const std::uint64_t since = ticks * s.rate;
    if (byte == FLUX_MORE_TICKS || since < NOISE_PLACE) {
        s.pending = ticks;
        return true;
    }
    s.pending = 0;
    return transition<gains>(s, since);
}

// A group whose every byte is one whole interval of QUICK_LEAST to
// QUICK_MOST ticks, none pending before it, is taken eight transitions in a
// row in registers. At the rate's slowest and the phase's least,
// QUICK_LEAST ticks make a cell, so that no transition needs the "at least
// one" guard (the slow loop, whose phase may fall lower, keeps the guard,
// and its QUICK_LEAST is the least that is never noise, at the slowest
// rate); and none is noise. At the fastest and the most, QUICK_MOST
// make 4 cells at most, so that the group's bits, 31 held before and 32
// more, fit in 64 with no word stored between. Intervals of 1 to 3 cells
// within 10 % of nominal, all a sound track holds, lie between.
template <loop_gains gains> constexpr std::uint32_t MOST_PHASE = next_phase<gains>(FRACTION_MASK);
constexpr std::uint32_t QUICK_CELLS = 4;
template <loop_gains gains>
constexpr unsigned UNGUARDED_LEAST = (ONE_CELL - LEAST_PHASE<gains> + SLOWEST_RATE - 1) / SLOWEST_RATE;
template <loop_gains gains> constexpr bool GUARDED = UNGUARDED_LEAST<gains> > FLUX_CELL_TICKS;
constexpr unsigned NEVER_NOISE = (NOISE_PLACE + SLOWEST_RATE - 1) / SLOWEST_RATE;
template <loop_gains gains> constexpr unsigned QUICK_LEAST = GUARDED<gains> ? NEVER_NOISE : UNGUARDED_LEAST<gains>;
template <loop_gains gains>
constexpr unsigned QUICK_MOST = ((QUICK_CELLS + 1) * ONE_CELL - 1 - MOST_PHASE<gains>) / FASTEST_RATE;
static_assert(NEVER_NOISE * SLOWEST_RATE >= NOISE_PLACE && QUICK_LEAST<NORMAL_LOOP> >= NEVER_NOISE &&
              !GUARDED<NORMAL_LOOP>);
constexpr unsigned SOUND_MOST_TICKS = 3 * FLUX_CELL_TICKS * 11 / 10; // 3 cells at the slowest
constexpr unsigned HELD_BITS = 64;
static_assert(QUICK_MOST<SLOW_LOOP> >= SOUND_MOST_TICKS && WORD_BITS - 1 + GROUP_BYTES * QUICK_CELLS <= HELD_BITS);

// True when every byte of the group lies from least to most, both under
// 128: x - least in a lane borrows into its top bit, where x's is clear,
// exactly where the lowest lane less than least is; x + 127 - most carries
// into it, or x's is set, exactly where a lane is more.
template <unsigned least, unsigned most> bool all_quick(lanes group)
{
    constexpr unsigned TOP = 0x80;
    static_assert(least < TOP && most < TOP);
    constexpr lanes TOPS = TOP * EACH_LANE;
    const lanes below = (group - least * EACH_LANE) & ~group;
    const lanes above = (group + (TOP - 1 - most) * EACH_LANE) | group;
    return ((below | above) & TOPS) == 0;
}

// The eight transitions of a quick group, and their errors; false once the
// buffer is full. A word is stored after each half too, which keeps fewer
// values waiting.
template <loop_gains gains> bool quick_group(separator &s, const unsigned char *group, std::int32_t &errors)
{
    constexpr std::size_t HALF_GROUP = GROUP_BYTES / 2;
    std::uint32_t fractions = 0;
    for (std::size_t half = 0; half < GROUP_BYTES; half += HALF_GROUP) {
        for (std::size_t i = half; i < half + HALF_GROUP; ++i) {
            std::uint32_t place = group[i] * s.rate + s.phase;
            if constexpr (GUARDED<gains>) {
                place = std::max(place, ONE_CELL);
            }
            const std::uint32_t fraction = place & FRACTION_MASK;
            s.phase = next_phase<gains>(fraction);
            fractions += fraction;
            const unsigned cells = place >> FRACTION_BITS;
            s.held = (s.held << cells) | 1U;
            s.held_count += cells;
        }
        if (!store(s)) {
            return false;
        }
    }
    errors = static_cast<std::int32_t>(fractions - GROUP_BYTES * HALF_CELL);
    return true;
}

// The bytes one at a time, the loop going on from s, and the rate pulled
// after them; the loop stops where the buffer is full.
template <loop_gains gains> void one_by_one(separator &s, std::span<const unsigned char> bytes)
{
    for (const unsigned char byte : bytes) {
        // cppcheck-suppress useStlAlgorithm ; each byte moves the loop on, which reads plainest as a loop
        if (!one_byte<gains>(s, byte)) {
            return;
        }
    }
    s.rate = pulled<gains>(s.rate, s.errors);
    s.errors = 0;
}

bool full(const separator &s)
{
    return s.out >= s.end;
}

// Runs the loop over flux, from the start of a group, going on from where
// it stood; false once the buffer is full. An interval that the bytes end
// inside of is left pending, for the next run to finish. The rate is
// pulled at the end of each group and at the end.
template <loop_gains gains> bool separate(separator &state, std::span<const unsigned char> flux)
{
    separator s = state;
    const unsigned char *group = flux.data();
    const unsigned char *const groups_end = group + flux.size() / GROUP_BYTES * GROUP_BYTES;
    while (group != groups_end) {
        if (s.pending == 0 && all_quick<QUICK_LEAST<gains>, QUICK_MOST<gains>>(lanes_at(group))) {
            // Quick groups as long as they come: none leaves an interval
            // pending, so they need not ask.
            do {
                std::int32_t errors = 0;
                if (!quick_group<gains>(s, group, errors)) {
                    state = s;
                    return false;
                }
                s.rate = pulled<gains>(s.rate, errors);
                group += GROUP_BYTES;
            } while (group != groups_end && all_quick<QUICK_LEAST<gains>, QUICK_MOST<gains>>(lanes_at(group)));
            continue;
        }
        separator slow = s;
        one_by_one<gains>(slow, {group, GROUP_BYTES});
        s = slow;
        if (full(s)) {
            state = s;
            return false;
        }
        group += GROUP_BYTES;
    }
    state = s;
    one_by_one<gains>(state, {groups_end, flux.data() + flux.size()});
    return !full(state);
}

// The ticks of a revolution, eight bytes at a time: the even and the odd
// bytes of each word added into lanes of 16 bits, which 128 words cannot
// fill (128 * 2 * 255 < 65,536).
std::uint64_t ticks_in(std::span<const unsigned char> flux)
{
    const std::size_t size = flux.size();
    constexpr lanes EVEN_BYTES = 0x00FF00FF00FF00FF;
    constexpr lanes EVEN_PAIRS = 0x0000FFFF0000FFFF;
    constexpr std::size_t PIECE_WORDS = 128;
    constexpr unsigned HALF_BITS = 32;
    std::uint64_t total = 0;
    std::size_t at = 0;
    while (size - at >= LANES) {
        const std::size_t words = std::min(PIECE_WORDS, (size - at) / LANES);
        lanes sums = 0;
        for (std::size_t i = 0; i < words; ++i) {
            const lanes word = lanes_at(flux.data() + at + i * LANES);
            sums += (word & EVEN_BYTES) + ((word >> NIBBLE_BITS) & EVEN_BYTES);
        }
        sums = (sums & EVEN_PAIRS) + ((sums >> (2 * NIBBLE_BITS)) & EVEN_PAIRS);
        total += (sums & UINT32_MAX) + (sums >> HALF_BITS);
        at += words * LANES;
    }
    for (; at < size; ++at) {
        total += flux[at];
    }
    return total;
}

// The bits of one revolution begin RUN_IN_BITS into the buffer, and what
// lies before them is the revolution's own last bits, as a drive read them
// on coming to the index. The loop is brought into step first over the
// revolution's last SETTLE_BYTES or so, from the start of a group, whose
// bits, 10 a byte at most, fit before the revolution's and are not kept.
constexpr std::size_t RUN_IN_BITS = FIELD_RUN_ON_BITS;
constexpr std::size_t SETTLE_BYTES = 256;
static_assert(RUN_IN_BITS % WORD_BITS == 0 && (SETTLE_BYTES + GROUP_BYTES) * MOST_BITS_A_BYTE <= RUN_IN_BITS);

// The 32 bits from bit at on, reading only the bytes that hold them.
std::uint32_t word_at(const unsigned char *bits, std::size_t at)
{
    const unsigned char *byte = bits + at / NIBBLE_BITS;
    const auto skip = static_cast<unsigned>(at % NIBBLE_BITS);
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < WORD_BYTES; ++i) {
        word = (word << NIBBLE_BITS) | byte[i];
    }
    return skip == 0 ? word : (word << skip) | (byte[WORD_BYTES] >> (NIBBLE_BITS - skip));
}

// Appends count bits from bit from on, which lie before the separator's
// end, to what it holds and stores.
void append_bits(separator &s, const unsigned char *bits, std::size_t from, std::size_t count)
{
    for (; count >= WORD_BITS; count -= WORD_BITS, from += WORD_BITS) {
        s.held = (s.held << WORD_BITS) | word_at(bits, from);
        s.held_count += WORD_BITS;
        (void)store(s);
    }
    if (count > 0) {
        s.held = (s.held << count) | (word_at(bits, from) >> (WORD_BITS - count));
        s.held_count += static_cast<unsigned>(count);
        (void)store(s);
    }
}

void put_bit(unsigned char *bits, std::size_t at, unsigned bit)
{
    const auto mask = static_cast<unsigned char>(1U << (NIBBLE_BITS - 1 - at % NIBBLE_BITS));
    bits[at / NIBBLE_BITS] =
        static_cast<unsigned char>(bit != 0 ? bits[at / NIBBLE_BITS] | mask : bits[at / NIBBLE_BITS] & ~mask);
}

// The run-in: the revolution's last RUN_IN_BITS bits, from turn_end back,
// round and round where it holds fewer; 0 bits where it holds none.
void lay_run_in(unsigned char *bits, std::size_t turn_end)
{
    const std::size_t turn = turn_end - RUN_IN_BITS;
    if (turn >= RUN_IN_BITS) {
        for (std::size_t i = 0; i < RUN_IN_BITS / WORD_BITS; ++i) {
            put_word(bits + i * WORD_BYTES, word_at(bits, turn_end - RUN_IN_BITS + i * WORD_BITS));
        }
        return;
    }
    for (std::size_t i = 0; i < RUN_IN_BITS; ++i) {
        unsigned bit = 0;
        if (turn > 0) {
            const std::size_t from = RUN_IN_BITS + (turn - (RUN_IN_BITS - i) % turn) % turn;
            bit = (static_cast<unsigned>(bits[from / NIBBLE_BITS]) >> (NIBBLE_BITS - 1 - from % NIBBLE_BITS)) & 1U;
        }
        put_bit(bits, i, bit);
    }
}

template <loop_gains gains> void separate_revolution(std::span<const unsigned char> flux, separator &s, flux_bits &made)
{
    const std::size_t size = flux.size();
    const std::size_t settle = size > SETTLE_BYTES ? (size - SETTLE_BYTES) / GROUP_BYTES * GROUP_BYTES : 0;
    (void)separate<gains>(s, flux.subspan(settle));
    const separator in_step = s;
    s.out = s.start + RUN_IN_BITS / NIBBLE_BITS;
    s.held = 0;
    s.held_count = 0;
    made.run_in = RUN_IN_BITS;
    const bool room = separate<gains>(s, flux);
    made.turn_end = bits_made(s);
    made.count = made.turn_end;
    if (s.held_count > 0) {
        put_word(s.out, static_cast<std::uint32_t>(s.held << (WORD_BITS - s.held_count)));
    }
    lay_run_in(s.start, made.turn_end);
    if (!room) {
        return;
    }
    // On into the second turn as far as a field begun at the end can run.
    // Where the loop stands at the end as it stood at the start, it makes
    // the same bits again, which are copied.
    const std::size_t room_bits = static_cast<std::size_t>(s.end - s.start) * NIBBLE_BITS - made.turn_end;
    const std::size_t run_on = std::min(FIELD_RUN_ON_BITS, room_bits);
    const std::size_t turn = made.turn_end - RUN_IN_BITS;
    if (s.rate == in_step.rate && s.phase == in_step.phase && s.pending == in_step.pending) {
        const std::size_t copied = std::min(run_on, turn);
        append_bits(s, s.start, RUN_IN_BITS, copied);
        made.count += copied;
        return;
    }
    const std::size_t stop_bytes = (made.turn_end + run_on + WORD_BITS - 1) / WORD_BITS * WORD_BYTES;
    s.end = s.start + std::min(static_cast<std::size_t>(s.end - s.start), stop_bytes);
    (void)separate<gains>(s, flux);
    made.count = std::min(bits_made(s), made.turn_end + run_on);
}

} // namespace

bool flux_to_bits(std::span<const unsigned char> flux, flux_loop loop, unsigned char *bits, flux_bits &made)
{
    made = flux_bits{};
    const std::uint64_t total = ticks_in(flux);
    if (total == 0 || std::all_of(flux.begin(), flux.end(), [](unsigned char b) { return b == FLUX_MORE_TICKS; })) {
        return false;
    }
    const std::uint64_t rate = (std::uint64_t{FLUX_REVOLUTION_BITS} << FRACTION_BITS) / total;
    separator s{};
    s.rate = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rate, SLOWEST_RATE, FASTEST_RATE));
    s.phase = HALF_CELL;
    s.start = bits;
    s.out = bits;
    s.end = bits + STREAM_BYTES - WORD_BYTES; // room for the last bits held
    if (loop == flux_loop_slow) {
        separate_revolution<SLOW_LOOP>(flux, s, made);
    } else {
        separate_revolution<NORMAL_LOOP>(flux, s, made);
    }
    if (made.count > made.turn_end && s.held_count > 0) {
        put_word(s.out, static_cast<std::uint32_t>(s.held << (WORD_BITS - s.held_count)));
    }
    return true;
}
