// What the size of a bare source says: how many tracks it holds (35, or
// 40 of a 40-track drive's disk), and whether it is the form that --from
// names at all.
#ifndef SKEWDISK_SKEWDISK_SOURCE_SIZE_H
#define SKEWDISK_SKEWDISK_SOURCE_SIZE_H

#include "forms/forms.h"

#include <cstddef>

// The tracks of a bare image of which size bytes were read, whole when its
// end was reached: 40 for a dsk of exactly 163,840 bytes, 35 for any other
// (of a longer one only the first 143,360 bytes are an image, as ever).
std::size_t bare_tracks(disk_form form, std::size_t size, bool whole);

// A bare form named by --from holds its source to the form's size: a dsk
// to 35 or 40 tracks, a po to 35. False when it does not fit, and line then
// says what the source holds and what the form would.
bool named_size_fits(disk_form form, std::size_t size, bool whole, fault_line &line);

// The refusal of a 40-track image for a form that holds 35 tracks.
void print_tracks_refusal(disk_form to);

#endif
