/*
 * Tells a .nib by its bytes and moves sectors between its tracks of nibbles and arrays in physical
 * order. Both probes end in clean_address_field, one after a test of the file's size, the other
 * after tests of the first track's bytes. Decoding lays each track twice in a local buffer for
 * decode_track, while encoding has encode_track write straight into the file and pads what is
 * left.
 */
#include "forms/nib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>

namespace {

static_assert(MOST_ENCODED_TRACK_BYTES == NIB_TRACK_BYTES, "a track is encoded in place in the file");

constexpr unsigned char SYNC = 0xFF;
constexpr unsigned char NIBBLE_TOP_BIT = 0x80;
constexpr std::size_t SYNC_RUN = 5; // DOS writes at least five between a sector's fields

bool all_nibbles(std::span<const unsigned char> bytes)
{
    // Eight bytes are tested at a time. The mask is the same in every byte, so the machine's byte
    // order does not matter, and memcpy lets the word be read at any alignment.
    constexpr std::uint64_t TOP_BITS = 0x8080808080808080;
    std::size_t at = 0;
    for (; at + sizeof TOP_BITS <= bytes.size(); at += sizeof TOP_BITS) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        if ((word & TOP_BITS) != TOP_BITS) {
            return false;
        }
    }
    // At most seven bytes are left here: none of a whole track, as 6,656 is 832 times 8, but
    // perhaps some of a shorter file.
    const std::span<const unsigned char> rest = bytes.subspan(at);
    return std::all_of(rest.begin(), rest.end(), [](unsigned char b) { return (b & NIBBLE_TOP_BIT) != 0; });
}

bool sync_run(std::span<const unsigned char> bytes)
{
    std::size_t run = 0;
    for (const unsigned char byte : bytes) {
        run = byte == SYNC ? run + 1 : 0;
        if (run == SYNC_RUN) {
            return true;
        }
    }
    return false;
}

} // namespace

bool nib_recognised(std::span<const unsigned char> file)
{
    return nib_tracks(file.size()) != 0 && clean_address_field(file);
}

bool nib_content(std::span<const unsigned char> file)
{
    const std::span<const unsigned char> first_track = file.first(std::min(file.size(), NIB_TRACK_BYTES));
    // An empty file passes all_nibbles, having no byte to fail it, and is turned away by sync_run.
    return all_nibbles(first_track) && sync_run(first_track) && clean_address_field(first_track);
}

// cppcheck-suppress [constParameter, constParameterReference] ; decode_track writes each track's row
std::size_t decode_nib(std::span<const unsigned char> file, track_set chosen, track_data *physical, disk_faults &faults)
{
    // Each track laid twice, so that a sector across the end of the loop reads.
    unsigned char loop[2 * NIB_TRACK_BYTES];
    const std::size_t tracks = std::min(file.size() / NIB_TRACK_BYTES, TRACKS_40);
    std::size_t unread = 0;
    for (std::size_t track = 0; track < TRACKS_40; ++track) {
        // The loop runs to 40 whatever the file holds, so that every row of faults is set;
        // physical is left as it was for a track skipped here.
        if (track >= tracks || !holds_track(chosen, track)) {
            std::fill(std::begin(faults[track]), std::end(faults[track]), sector_no_track);
            continue;
        }
        std::memcpy(loop, file.data() + track * NIB_TRACK_BYTES, NIB_TRACK_BYTES);
        std::memcpy(loop + NIB_TRACK_BYTES, loop, NIB_TRACK_BYTES);
        // Skipped tracks add nothing, so a result of 0 does not say that the file held every
        // chosen track: faults tells that.
        unread += SECTORS - decode_track(loop, NIB_TRACK_BYTES, track, physical[track], faults[track]);
    }
    return unread;
}

void encode_nib(const track_data *physical, std::size_t tracks, unsigned char *file)
{
    for (std::size_t track = 0; track < tracks; ++track) {
        unsigned char *bytes = file + track * NIB_TRACK_BYTES;
        // The division turns encode_track's result into the bytes used, from which the padding
        // starts.
        const std::size_t used = encode_track(physical[track], track, SYNC_BITS_NIB, bytes) / SYNC_BITS_NIB;
        std::memset(bytes + used, SYNC, NIB_TRACK_BYTES - used);
    }
}
