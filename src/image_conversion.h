// Sector order conversion between Apple ][ "The Mill" OS9 DSK images and
// OS-9 RBF DSK images. Pure functions over whole in-memory images: no I/O,
// no allocation, no output.
#ifndef SKEWDISK_IMAGE_CONVERSION_H
#define SKEWDISK_IMAGE_CONVERSION_H

#include <cstddef>
#include <cstdint>

constexpr std::size_t TRACKS = 35;        // tracks on a 5.25" 140 KB disk
constexpr std::size_t SECTORS = 16;       // sectors per track
constexpr std::size_t BYTES_SECTOR = 256; // bytes per sector

constexpr std::size_t TOTAL_BYTES = TRACKS * SECTORS * BYTES_SECTOR; // 143,360 bytes per image

// One track, and a whole image as 35 of them: [track][sector][byte], so the
// byte at (t, s, b) lies at offset t * 4096 + s * 256 + b in memory and in
// the file alike.
using track_data = unsigned char[SECTORS][BYTES_SECTOR];
using disk_image = track_data[TRACKS];

static_assert(sizeof(disk_image) == TOTAL_BYTES);

// Entry n is the place, within the same track of an Apple-order image, of
// RBF-order sector n. A permutation of 0..15 that is not its own inverse.
// The driver copies these values into its own map at the start of every run.
constexpr std::int32_t APPLE_INTERLEAVE_VALUES[SECTORS] = {
    0, 12, 2, 7, 4, 9, 14, 11, 1, 6, 3, 8, 13, 10, 5, 15,
};

// Apple order to RBF order. source and dest are whole, distinct images;
// every byte of dest is written. interleave must hold 0..15 once each.
void convert_to_OS9(const track_data *source, track_data *dest, const std::int32_t *interleave);

// RBF order to Apple order; the exact inverse of convert_to_OS9.
void convert_to_apple(const track_data *source, track_data *dest, const std::int32_t *interleave);

#endif
