// A revolution's flux with the peaks that worn media shift moved back, for
// one more reading of a sector that the loops lost.
#include "gcr/flux.h"

#include <cstdint>
#include <span>

namespace {

// Where a revolution's intervals are: each ends at a byte under 255 and
// takes in the bytes of 255 before it; the bytes of 255 after the last
// one belong to the first, whose time counts from the last transition.
struct interval_reader {
    std::span<const unsigned char> flux;
    std::size_t at;
};

std::uint64_t next_interval(interval_reader &reader)
{
    std::uint64_t ticks = 0;
    while (reader.at < reader.flux.size()) {
        const unsigned char byte = reader.flux[reader.at++];
        ticks += byte;
        if (byte != FLUX_MORE_TICKS) {
            break;
        }
    }
    return ticks;
}

// The ticks of the last interval, and of the bytes of 255 after it.
struct revolution_end {
    std::uint64_t last;
    std::uint64_t after;
};

revolution_end end_of(std::span<const unsigned char> flux)
{
    revolution_end end{0, 0};
    std::size_t at = flux.size();
    while (at > 0 && flux[at - 1] == FLUX_MORE_TICKS) {
        end.after += flux[--at];
    }
    if (at > 0) {
        end.last = flux[--at];
    }
    while (at > 0 && flux[at - 1] == FLUX_MORE_TICKS) {
        end.last += flux[--at];
    }
    return end;
}

// The revolution's cell: its ticks over FLUX_REVOLUTION_BITS, as the loop
// starts from. Cells are counted by rounding to it, and a shift moved back
// is a tenth of it, in whole ticks.
struct cell_measure {
    std::uint64_t total; // the revolution's ticks
    std::uint64_t shift; // in ticks
};

std::uint64_t cells_of(const cell_measure &cell, std::uint64_t ticks)
{
    return (2 * ticks * FLUX_REVOLUTION_BITS + cell.total) / (2 * cell.total);
}

constexpr std::uint64_t SHIFT_SHARE = 10;

// How far back the transition between interval before and interval after
// moves, later positive.
std::int64_t moved_back(const cell_measure &cell, std::uint64_t before, std::uint64_t after)
{
    const std::uint64_t cells_before = cells_of(cell, before);
    const std::uint64_t cells_after = cells_of(cell, after);
    if (cells_before == 0 || cells_after == 0 || cells_before == cells_after) {
        return 0;
    }
    const auto shift = static_cast<std::int64_t>(cell.shift);
    return cells_before < cells_after ? -shift : shift;
}

// Writes ticks as flux bytes at out[at]; false where out has no room.
bool put_interval(std::span<unsigned char> out, std::size_t &at, std::int64_t ticks)
{
    std::uint64_t left = ticks < 1 ? 1 : static_cast<std::uint64_t>(ticks);
    for (; left >= FLUX_MORE_TICKS; left -= FLUX_MORE_TICKS) {
        if (at == out.size()) {
            return false;
        }
        out[at++] = FLUX_MORE_TICKS;
    }
    if (at == out.size()) {
        return false;
    }
    out[at++] = static_cast<unsigned char>(left);
    return true;
}

} // namespace

std::size_t unshift_peaks(std::span<const unsigned char> flux, std::span<unsigned char> out)
{
    std::size_t transitions = 0;
    std::uint64_t total = 0;
    for (const unsigned char byte : flux) {
        total += byte;
        transitions += byte != FLUX_MORE_TICKS ? 1 : 0;
    }
    constexpr std::size_t LEAST_TRANSITIONS = 3;
    if (transitions < LEAST_TRANSITIONS || total == 0) {
        return 0;
    }
    const cell_measure cell{total,
                            (total + FLUX_REVOLUTION_BITS * SHIFT_SHARE / 2) / (FLUX_REVOLUTION_BITS * SHIFT_SHARE)};
    const revolution_end end = end_of(flux);
    interval_reader reader{flux, 0};
    const std::uint64_t first = next_interval(reader) + end.after;
    // Each interval gains what its last transition moves and loses what
    // the one before it moves: the first's came at the end of the last.
    const std::int64_t before_first = moved_back(cell, end.last, first);
    std::int64_t moved_before = before_first;
    std::uint64_t interval = first;
    std::size_t at = 0;
    for (std::size_t i = 0; i < transitions; ++i) {
        const std::uint64_t next = i + 1 < transitions ? next_interval(reader) : first;
        const std::int64_t moved = i + 1 < transitions ? moved_back(cell, interval, next) : before_first;
        if (!put_interval(out, at, static_cast<std::int64_t>(interval) + moved - moved_before)) {
            return 0;
        }
        moved_before = moved;
        interval = next;
    }
    return at;
}
