// The .nib form: 35 tracks of 6,656 bytes (40 from a 40-track drive), each
// the nibbles of one turn of the track starting anywhere, sync bytes as
// plain FF, padded with FF. There is no published description of it: this
// is the form as emulators and nibble copiers write it.
#ifndef SKEWDISK_FORMS_NIB_H
#define SKEWDISK_FORMS_NIB_H

#include "gcr/track_codec.h"
#include "image_conversion/disk_geometry.h"

#include <cstddef>
#include <span>

constexpr std::size_t NIB_TRACK_BYTES = 6656;
constexpr std::size_t NIB_BYTES = TRACKS * NIB_TRACK_BYTES;       // 232,960
constexpr std::size_t NIB_BYTES_40 = TRACKS_40 * NIB_TRACK_BYTES; // 266,240

// The tracks a .nib of size bytes holds: 35 to 40, or 0 for a size that
// is no whole number of them.
constexpr std::size_t nib_tracks(std::size_t size)
{
    return whole_tracks(size, NIB_TRACK_BYTES);
}

// A .nib by its size and its contents: the size of one (nib_tracks), and
// an address field that reads cleanly somewhere in it. A bare image of
// sectors never passes.
bool nib_recognised(std::span<const unsigned char> file);

// A .nib by its contents alone, whatever its size: the first track's
// bytes (all of a shorter file's) are nibbles, each with its top bit set
// as a drive hands them over, among them a run of sync bytes and an
// address field that reads cleanly. An image of sectors does not pass: an
// OS-9 volume's LSN 0, on track 0 in every order, begins with bytes below
// 0x80.
bool nib_content(std::span<const unsigned char> file);

// Reads the chosen tracks of file, of the whole tracks it holds (40 at
// the most), into physical order; faults says, for every sector of them, whether it was
// read, and sector_no_track for every other track. Returns the number of
// sectors of the chosen tracks that the file holds not read.
std::size_t decode_nib(std::span<const unsigned char> file, track_set chosen, track_data *physical,
                       disk_faults &faults);

// Writes the tracks tracks of physical as a .nib at file, tracks times
// NIB_TRACK_BYTES.
void encode_nib(const track_data *physical, std::size_t tracks, unsigned char *file);

#endif
