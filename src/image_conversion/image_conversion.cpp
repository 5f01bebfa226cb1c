/*
 * Copies 256-byte sectors from one sector order to another, track by track, no sector leaving its
 * track. The two-image functions read one image while writing the other, so the two must not
 * overlap; the in-place ones pass each track through a copy on the stack. RBF order takes the
 * interleave plus an exchange of two sectors on track 0, which is either copied over the result
 * afterwards or folded into the lookup by apple_place.
 */
#include "image_conversion/image_conversion.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

void copy_sector(unsigned char *to, const unsigned char *from)
{
    std::memcpy(to, from, BYTES_SECTOR);
}

// The Mill keeps the first and last sectors of track 0 swapped relative to
// RBF order, in both directions; the interleave alone leaves them in place.
void exchange_track_zero(const track_data *source, track_data *dest)
{
    copy_sector(dest[0][0], source[0][SECTORS - 1]);
    copy_sector(dest[0][SECTORS - 1], source[0][0]);
}

std::size_t place(const std::int32_t *interleave, std::size_t sector)
{
    return static_cast<std::size_t>(interleave[sector]);
}

} // namespace

void convert_to_OS9(const track_data *source, track_data *dest, const std::int32_t *interleave)
{
    convert_tracks_to_OS9(source, dest, interleave, TRACKS);
}

void convert_to_apple(const track_data *source, track_data *dest, const std::int32_t *interleave)
{
    convert_tracks_to_apple(source, dest, interleave, TRACKS);
}

// Each RBF sector is fetched from its interleaved place: with the fixed map, sector 1 comes from
// place 12. The exchange must follow the loop, since it overwrites what the loop put in places 0
// and 15 of track 0. It counts on a map that leaves 0 and 15 where they are, as the fixed one
// does.
void convert_tracks_to_OS9(const track_data *source, track_data *dest, const std::int32_t *interleave,
                           std::size_t tracks)
{
    for (std::size_t track = 0; track < tracks; ++track) {
        for (std::size_t sector = 0; sector < SECTORS; ++sector) {
            copy_sector(dest[track][sector], source[track][place(interleave, sector)]);
        }
    }
    exchange_track_zero(source, dest);
}

// Here the map picks the place written, not the place read, so the same table serves without an
// inverse: sector 1 goes back to place 12.
void convert_tracks_to_apple(const track_data *source, track_data *dest, const std::int32_t *interleave,
                             std::size_t tracks)
{
    for (std::size_t track = 0; track < tracks; ++track) {
        for (std::size_t sector = 0; sector < SECTORS; ++sector) {
            copy_sector(dest[track][place(interleave, sector)], source[track][sector]);
        }
    }
    exchange_track_zero(source, dest);
}

std::size_t apple_place(std::size_t track, std::size_t rbf_sector, const std::int32_t *interleave)
{
    constexpr std::size_t LAST = SECTORS - 1;
    if (track == 0 && (rbf_sector == 0 || rbf_sector == LAST)) {
        // Sector 0 gives place 15 and sector 15 gives place 0; the map is not consulted.
        return LAST - rbf_sector;
    }
    return place(interleave, rbf_sector);
}

void swap_prodos_DOS(const track_data *source, track_data *dest, std::size_t tracks)
{
    // Place p of a ProDOS-order track holds what place 15 - p of a DOS-order
    // one holds, but for places 0 and 15, which stay.
    constexpr std::size_t LAST_PLACE = SECTORS - 1;
    for (std::size_t track = 0; track < tracks; ++track) {
        for (std::size_t place = 0; place < SECTORS; ++place) {
            const std::size_t from = place == 0 || place == LAST_PLACE ? place : LAST_PLACE - place;
            copy_sector(dest[track][place], source[track][from]);
        }
    }
}

void physical_to_DOS(const track_data *physical, track_data *dos, std::size_t tracks)
{
    for (std::size_t track = 0; track < tracks; ++track) {
        for (std::size_t place = 0; place < SECTORS; ++place) {
            copy_sector(dos[track][place], physical[track][DOS_PHYSICAL[place]]);
        }
    }
}

void DOS_to_physical(const track_data *dos, track_data *physical, std::size_t tracks)
{
    for (std::size_t track = 0; track < tracks; ++track) {
        for (std::size_t place = 0; place < SECTORS; ++place) {
            copy_sector(physical[track][DOS_PHYSICAL[place]], dos[track][place]);
        }
    }
}

namespace {

// Track becomes the sectors that were at from[0], from[1] ... of it.
// cppcheck-suppress [constParameter, constParameterReference] ; copy_sector writes each of its rows
void reorder_track(track_data &track, const std::size_t (&from)[SECTORS])
{
    // The rows are overwritten in turn, so the old track must be kept: with DOS_PHYSICAL, place 1
    // receives sector 13 before place 7 asks for the old sector 1.
    track_data was;
    std::memcpy(was, track, sizeof was);
    for (std::size_t sector = 0; sector < SECTORS; ++sector) {
        copy_sector(track[sector], was[from[sector]]);
    }
}

} // namespace

void physical_to_DOS_in_place(track_data *image, std::size_t tracks)
{
    std::size_t from[SECTORS];
    std::copy(std::begin(DOS_PHYSICAL), std::end(DOS_PHYSICAL), from);
    for (std::size_t track = 0; track < tracks; ++track) {
        reorder_track(image[track], from);
    }
}

void convert_tracks_to_OS9_in_place(track_data *image, const std::int32_t *interleave, std::size_t tracks)
{
    for (std::size_t track = 0; track < tracks; ++track) {
        std::size_t from[SECTORS];
        for (std::size_t sector = 0; sector < SECTORS; ++sector) {
            // Built anew for each track because track 0 differs: its list starts with 15 and ends
            // with 0, so no exchange step follows.
            from[sector] = apple_place(track, sector, interleave);
        }
        reorder_track(image[track], from);
    }
}
