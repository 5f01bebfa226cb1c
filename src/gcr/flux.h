// A track kept as flux: the times between the transitions a drive's head
// picked up over one revolution, turned into bits as a drive's data
// separator (a phase-locked loop) does, and its sectors read from them.
// Fixed buffers of their own: nothing is sized from the track's bytes.
#ifndef SKEWDISK_GCR_FLUX_H
#define SKEWDISK_GCR_FLUX_H

#include "gcr/track_codec.h"
#include "image_conversion/disk_geometry.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The times are in 125 ns ticks, a byte each; a byte of 255 is 255 ticks
// and no transition yet, the next byte adding on.
constexpr unsigned FLUX_MORE_TICKS = 255;
constexpr unsigned FLUX_CELL_TICKS = 32;            // a 4 us bit cell, nominal
constexpr std::size_t FLUX_REVOLUTION_BITS = 51200; // about 200 ms of them, as real captures hold

// The two loops: the normal one, which follows a drive's speed quickly,
// and a slow one that rides out jitter, for a second reading.
enum flux_loop : std::uint8_t {
    flux_loop_normal,
    flux_loop_slow,
};

// The most bits a revolution makes with what is read before and after it:
// more than a track at the shortest cell the loop allows holds. What is
// past them is not read.
constexpr std::size_t MOST_FLUX_BITS = 81920;

struct flux_bits {
    std::size_t run_in;   // bits read before the revolution, only to come into step
    std::size_t turn_end; // where the revolution ends, its last transition read
    std::size_t count;    // all of them, the second turn's too
};

// Turns one revolution of flux into bits (MOST_FLUX_BITS / 8 bytes, most
// significant bit first): first the revolution's own last
// FIELD_RUN_ON_BITS bits (round and round, where it makes fewer), as a
// drive reads them coming to the index, then the whole revolution, the
// loop brought into step over its end before it, then on into a second
// turn as far as a field begun at its end can run, FIELD_RUN_ON_BITS more.
// The revolution's times repeat: the time before its first transition
// counts from its last. The bit cell is taken from the revolution's own
// length, FLUX_REVOLUTION_BITS to it, and pulled toward the transitions
// once for every 8 bytes of flux. A pulse within 0.35 of a cell of the
// last transition, by the loop's cell, is noise, merged into what
// follows. False when the revolution holds no transition.
bool flux_to_bits(std::span<const unsigned char> flux, flux_loop loop, unsigned char *bits, flux_bits &made);

// Worn media push each transition away from a close neighbour: a
// transition between a shorter interval and a longer one comes late by a
// little, as if the shorter interval had grown at the longer one's cost.
// Writes into out the revolution with every such transition moved back,
// a tenth of a cell (the revolution's own, as flux_to_bits takes it)
// toward the shorter interval, by the cells each of the two rounds to;
// one beside a noise pulse, under half a cell, stays. Its time before the
// first transition counts from the last, as in every revolution, and its
// ticks add up to the same. Returns the bytes written; 0 where the flux
// holds fewer than three transitions, or no ticks, or out has too little
// room.
constexpr std::size_t MOST_UNSHIFTED_BYTES = 65536; // a real revolution's flux is about 36,000
std::size_t unshift_peaks(std::span<const unsigned char> flux, std::span<unsigned char> out);

// What a file holds of one track kept as flux: one revolution, and, where
// the file keeps the track as bits too, its loop of bit_count bits (most
// significant first; none when 0).
struct flux_track {
    std::span<const unsigned char> flux;
    const unsigned char *bits;
    std::size_t bit_count;
};

// How many ways a flux track is read: a way after the first only where a
// sector is still missing, as a drive is asked again; or every way for
// every sector, as a salvage reads a disk, so that two readings that
// differ are found on every track.
enum flux_ways : std::uint8_t {
    ways_while_lost,
    ways_every,
};

// Reads the sectors of track from its flux, as decode_track does from
// nibbles: with the normal loop, then with the slow one, then from the
// track's bits where the file holds them, each of those for every sector
// of the track, where the first reading lost any (with ways_every, always);
// and, for a sector still lost, with the slow loop over the flux with its
// peaks moved back (unshift_peaks). A sector read in any of them is kept;
// one that two of them read well, into bytes that differ, is
// sector_doubtful; one that none reads keeps the first reading's fault
// (sector_no_flux when the flux holds no transition). Returns the number
// of sectors read.
std::size_t decode_flux_track(const flux_track &held, std::size_t track, flux_ways ways, track_data &physical,
                              sector_fault *faults);

#endif
