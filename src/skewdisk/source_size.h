// What the size of a bare source says beyond how many tracks it holds
// (bare_tracks, forms/form.h): whether it is the form that --from names at
// all, and what a 40-track image cannot become.
#ifndef SKEWDISK_SKEWDISK_SOURCE_SIZE_H
#define SKEWDISK_SKEWDISK_SOURCE_SIZE_H

#include "forms/forms.h"

#include <cstddef>

// A bare form named by --from holds its source to the form's size: a dsk
// to 35 or 40 tracks, a po to 35. False when it does not fit, and line then
// says what the source holds and what the form would.
bool named_size_fits(disk_form form, std::size_t size, bool whole, fault_line &line);

// The refusal of a 40-track image for a form that holds 35 tracks.
void print_tracks_refusal(disk_form to);

#endif
