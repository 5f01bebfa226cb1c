// Reading a track's sectors from its flux: the normal loop, then the slow
// one and the track's bits where the file keeps them too, then the slow
// loop again over the flux with its peaks moved back; a sector that two
// of them read into other bytes is doubtful.
#include "gcr/flux.h"

#include "gcr/track_fields.h"

#include <algorithm>
#include <iterator>
#include <span>

namespace {

// A revolution's bits, as flux_to_bits makes them, and their nibbles.
constexpr std::size_t STREAM_BYTES = MOST_FLUX_BITS / NIBBLE_BITS;

unsigned char stream[STREAM_BYTES];
unsigned char nibbles[STREAM_BYTES];
unsigned char unshifted[MOST_UNSHIFTED_BYTES];
track_data later;
sector_fault later_faults[SECTORS];

bool read_flux(std::span<const unsigned char> flux, flux_loop loop, std::size_t track, track_data &physical,
               sector_fault *faults)
{
    flux_bits made{};
    if (!flux_to_bits(flux, loop, stream, made)) {
        return false;
    }
    std::size_t first_turn = 0;
    const std::size_t count = stream_to_nibbles(stream, made.run_in, made.turn_end, made.count, nibbles, &first_turn);
    decode_track({nibbles, count}, first_turn, track, physical, faults);
    return true;
}

// Takes what a later reading found: a sector that no reading before it
// read; and a sector that one before it read well into other bytes is
// doubtful, for one of the two passed its checksum wrongly.
void fold_later(track_data &physical, sector_fault *faults)
{
    for (std::size_t s = 0; s < SECTORS; ++s) {
        if (later_faults[s] != sector_read || faults[s] == sector_doubtful) {
            continue;
        }
        if (faults[s] != sector_read) {
            std::copy_n(later[s], BYTES_SECTOR, physical[s]);
            faults[s] = sector_read;
        } else if (!std::equal(later[s], later[s] + BYTES_SECTOR, physical[s])) {
            faults[s] = sector_doubtful;
        }
    }
}

// True when a sector is lost, neither read nor doubtful: doubt stays
// whatever another reading finds.
bool any_lost(const sector_fault *faults)
{
    return std::any_of(faults, faults + SECTORS,
                       [](sector_fault f) { return f != sector_read && f != sector_doubtful; });
}

} // namespace

std::size_t decode_flux_track(const flux_track &held, std::size_t track, flux_ways ways, track_data &physical,
                              sector_fault *faults)
{
    const bool every_way = ways == ways_every;
    if (!read_flux(held.flux, flux_loop_normal, track, physical, faults)) {
        std::fill_n(faults, SECTORS, sector_no_flux);
    } else if (!every_way && !any_lost(faults)) {
        return SECTORS; // read once, as a sound track is
    } else if (read_flux(held.flux, flux_loop_slow, track, later, later_faults)) {
        fold_later(physical, faults);
    }
    if ((every_way || any_lost(faults)) && held.bit_count > 0) {
        std::size_t first_turn = 0;
        const std::size_t count = bits_to_nibbles(held.bits, held.bit_count, FIELD_RUN_ON_BITS, nibbles, &first_turn);
        decode_track({nibbles, count}, first_turn, track, later, later_faults);
        fold_later(physical, faults);
    }
    if (any_lost(faults)) {
        const std::size_t size = unshift_peaks(held.flux, unshifted);
        if (size > 0 && read_flux({unshifted, size}, flux_loop_slow, track, later, later_faults)) {
            fold_later(physical, faults);
        }
    }
    return static_cast<std::size_t>(std::count(faults, faults + SECTORS, sector_read));
}
