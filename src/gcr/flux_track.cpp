// Reading a track's sectors from its flux: the normal loop, then the slow
// one for what is still missing, then the track's bits where the file
// keeps them too.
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

// Takes the sectors that a later reading found and the earlier ones did
// not.
void keep_later(track_data &physical, sector_fault *faults)
{
    for (std::size_t s = 0; s < SECTORS; ++s) {
        if (faults[s] != sector_read && later_faults[s] == sector_read) {
            std::copy_n(later[s], BYTES_SECTOR, physical[s]);
            faults[s] = sector_read;
        }
    }
}

bool every_sector_read(const sector_fault *faults)
{
    return std::all_of(faults, faults + SECTORS, [](sector_fault f) { return f == sector_read; });
}

} // namespace

std::size_t decode_flux_track(const flux_track &held, std::size_t track, track_data &physical, sector_fault *faults)
{
    if (!read_flux(held.flux, flux_loop_normal, track, physical, faults)) {
        std::fill_n(faults, SECTORS, sector_no_flux);
    } else if (!every_sector_read(faults) && read_flux(held.flux, flux_loop_slow, track, later, later_faults)) {
        keep_later(physical, faults);
    }
    if (!every_sector_read(faults) && held.bit_count > 0) {
        std::size_t first_turn = 0;
        const std::size_t count = bits_to_nibbles(held.bits, held.bit_count, FIELD_RUN_ON_BITS, nibbles, &first_turn);
        decode_track({nibbles, count}, first_turn, track, later, later_faults);
        keep_later(physical, faults);
    }
    return static_cast<std::size_t>(std::count(faults, faults + SECTORS, sector_read));
}
