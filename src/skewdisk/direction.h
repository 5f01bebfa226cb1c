// No silent wrong turn: -o and -a reorder a bare image, and an image that
// is already in the order the option writes would come out scrambled.
#ifndef SKEWDISK_SKEWDISK_DIRECTION_H
#define SKEWDISK_SKEWDISK_DIRECTION_H

#include "image_conversion/disk_geometry.h"
#include "rbf/rbf_volume.h"
#include "skewdisk/command_line.h"

#include <cstddef>
#include <cstdint>

// Whether source, a bare image of tracks tracks that convert is to reorder,
// is already in the order that convert writes: read in that order, it holds
// a sound OS-9 volume, as find_volume (rbf/rbf_volume.h) tells it. For -o
// the image is read as it stands, in RBF order; for -a it is first put in
// RBF order as Apple order would be, through interleave, into scratch. An
// image converted once too often, a damaged volume and an image with no
// volume at all are in neither order: they are converted as asked.
bool already_in_order(const track_data *source, std::size_t tracks, action convert, const std::int32_t *interleave,
                      track_data *scratch, rbf_volume &volume);

// The refusal: which order the image is in, and which option converts it
// (the other one), or --force.
void print_direction_refusal(action convert, const rbf_volume &volume);

#endif
