// The disk every form in this tool holds: a 5.25" Apple II floppy of 35
// tracks of 16 sectors of 256 bytes, 140 KB in all, or of up to 40 tracks
// where a drive reached that far.
#ifndef SKEWDISK_IMAGE_CONVERSION_DISK_GEOMETRY_H
#define SKEWDISK_IMAGE_CONVERSION_DISK_GEOMETRY_H

#include <cstddef>

constexpr std::size_t TRACKS = 35;        // tracks on a 5.25" 140 KB disk
constexpr std::size_t SECTORS = 16;       // sectors per track
constexpr std::size_t BYTES_SECTOR = 256; // bytes per sector

constexpr std::size_t BYTES_TRACK = SECTORS * BYTES_SECTOR; // 4,096
constexpr std::size_t TOTAL_BYTES = TRACKS * BYTES_TRACK;   // 143,360 bytes per image
constexpr std::size_t TOTAL_SECTORS = TRACKS * SECTORS;     // 560

// One track, and a whole image as 35 of them: [track][sector][byte], so the
// byte at (t, s, b) lies at offset t * 4096 + s * 256 + b in memory and in
// the file alike. Which sector of the disk a place holds is the image's
// sector order (image_conversion.h).
using track_data = unsigned char[SECTORS][BYTES_SECTOR];
using disk_image = track_data[TRACKS];

static_assert(sizeof(disk_image) == TOTAL_BYTES);

// 40-track drives were sold too, and their disks hold up to five more
// tracks of the same kind: every form holds 35 to 40 tracks, and an image
// of them has room for 40.
constexpr std::size_t TRACKS_40 = 40;
constexpr std::size_t TOTAL_BYTES_40 = TRACKS_40 * BYTES_TRACK; // 163,840
constexpr std::size_t TOTAL_SECTORS_40 = TRACKS_40 * SECTORS;   // 640

using disk_image_40 = track_data[TRACKS_40];

// How many tracks of track_bytes each size bytes are, from 35 to 40; 0
// when they are not a whole number of such tracks.
constexpr std::size_t whole_tracks(std::size_t size, std::size_t track_bytes)
{
    const std::size_t tracks = size / track_bytes;
    return size % track_bytes == 0 && tracks >= TRACKS && tracks <= TRACKS_40 ? tracks : 0;
}

#endif
