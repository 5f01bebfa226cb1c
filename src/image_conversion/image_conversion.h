// Every sector order this tool meets, and the mappings between them. All
// are pure functions over whole in-memory images: no I/O, no allocation, no
// output. The orders, each the order of places within every track:
// - physical: place s holds the sector whose address field says s, as the
//   track codec reads and writes them;
// - DOS order, which is Apple ][ "The Mill" order: the .dsk of the disk;
// - ProDOS order: the .po of the same disk;
// - RBF order: OS-9's logical sectors in sequence, LSN n at block n.
// DOS order is the hub: every other order is reached through it.
#ifndef SKEWDISK_IMAGE_CONVERSION_H
#define SKEWDISK_IMAGE_CONVERSION_H

#include "image_conversion/disk_geometry.h"

#include <cstddef>
#include <cstdint>

// Entry n is the place, within the same track of an Apple-order image, of
// RBF-order sector n. A permutation of 0..15 that is not its own inverse.
// The driver copies these values into its own map at the start of every run.
constexpr std::int32_t APPLE_INTERLEAVE_VALUES[SECTORS] = {
    0, 12, 2, 7, 4, 9, 14, 11, 1, 6, 3, 8, 13, 10, 5, 15,
};

// Entry p is the physical sector that place p of a DOS-order track holds.
constexpr std::uint8_t DOS_PHYSICAL[SECTORS] = {0, 13, 11, 9, 7, 5, 3, 1, 14, 12, 10, 8, 6, 4, 2, 15};

// Apple order to RBF order. source and dest are whole, distinct images;
// every byte of dest is written. interleave must hold 0..15 once each.
void convert_to_OS9(const track_data *source, track_data *dest, const std::int32_t *interleave);

// RBF order to Apple order; the exact inverse of convert_to_OS9.
void convert_to_apple(const track_data *source, track_data *dest, const std::int32_t *interleave);

// The same two over the first tracks tracks of images that hold as many
// (a 40-track image, say): every track through the interleave, and track
// 0's exchange as ever. With TRACKS they are the two above.
void convert_tracks_to_OS9(const track_data *source, track_data *dest, const std::int32_t *interleave,
                           std::size_t tracks);
void convert_tracks_to_apple(const track_data *source, track_data *dest, const std::int32_t *interleave,
                             std::size_t tracks);

// The place, within the same track of an Apple-order image, of the sector
// that convert_to_OS9 puts at RBF sector rbf_sector of track track: the
// interleave's, but for the track-zero exchange.
std::size_t apple_place(std::size_t track, std::size_t rbf_sector, const std::int32_t *interleave);

// Where each of a track's RBF sectors lies in an image in some order:
// RBF sector s of track 0 at place track_zero[s], of any other track at
// place other_tracks[s]. A test that reads a few sectors reads them where
// they lie, in any order, and reorders no image to do it.
struct sector_places {
    std::uint8_t track_zero[SECTORS];
    std::uint8_t other_tracks[SECTORS];
};

// The sector that holds RBF sector lsn of a volume, in an image whose
// sectors lie as places says; lsn must be below the sectors it holds.
inline const unsigned char *placed_sector(const track_data *image, const sector_places &places, std::uint32_t lsn)
{
    const std::size_t track = lsn / SECTORS;
    const std::uint8_t *place = track == 0 ? places.track_zero : places.other_tracks;
    return image[track][place[lsn % SECTORS]];
}

// The places that place gives each RBF sector, of track 0 and of the others.
constexpr sector_places places_from(std::uint8_t (*place)(bool track_zero, std::size_t sector))
{
    sector_places places{};
    for (std::size_t sector = 0; sector < SECTORS; ++sector) {
        places.track_zero[sector] = place(true, sector);
        places.other_tracks[sector] = place(false, sector);
    }
    return places;
}

namespace sector_places_detail {

// Place p of a ProDOS-order track holds what place 15 - p of a DOS-order
// one holds, but for places 0 and 15, which stay.
constexpr std::uint8_t prodos_place(std::size_t dos_place)
{
    return static_cast<std::uint8_t>(dos_place == 0 || dos_place == SECTORS - 1 ? dos_place : SECTORS - 1 - dos_place);
}

constexpr std::uint8_t apple(bool track_zero, std::size_t sector)
{
    if (track_zero && (sector == 0 || sector == SECTORS - 1)) {
        return static_cast<std::uint8_t>(SECTORS - 1 - sector);
    }
    return static_cast<std::uint8_t>(APPLE_INTERLEAVE_VALUES[sector]);
}

} // namespace sector_places_detail

// RBF order itself, Apple ][ "The Mill" (DOS) order as convert_to_OS9
// reads it with the fixed map, and ProDOS order, which holds the DOS
// places elsewhere.
constexpr sector_places RBF_PLACES =
    places_from([](bool, std::size_t sector) { return static_cast<std::uint8_t>(sector); });
constexpr sector_places APPLE_PLACES = places_from(sector_places_detail::apple);
constexpr sector_places PRODOS_PLACES = places_from([](bool track_zero, std::size_t sector) {
    return sector_places_detail::prodos_place(sector_places_detail::apple(track_zero, sector));
});

// The orders of the first tracks tracks of images that hold as many (35
// unless told, 40 at the most), the mappings being the same on every
// track.
// ProDOS order to DOS order, or back: the mapping is its own inverse.
void swap_prodos_DOS(const track_data *source, track_data *dest, std::size_t tracks = TRACKS);

// Physical order to DOS order, and back.
void physical_to_DOS(const track_data *physical, track_data *dos, std::size_t tracks = TRACKS);
void DOS_to_physical(const track_data *dos, track_data *physical, std::size_t tracks = TRACKS);

// The same as physical_to_DOS, and as convert_tracks_to_OS9, within one
// image, a track at a time through a track of room: a disk decoded where
// its image is to be needs no second image to reorder it.
void physical_to_DOS_in_place(track_data *image, std::size_t tracks = TRACKS);
void convert_tracks_to_OS9_in_place(track_data *image, const std::int32_t *interleave, std::size_t tracks);

#endif
