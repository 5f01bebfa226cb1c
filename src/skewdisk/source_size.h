// What the size of a bare source says beyond how many tracks it holds
// (bare_tracks, forms/form.h): whether it is the form that --from names at
// all.
#ifndef SKEWDISK_SKEWDISK_SOURCE_SIZE_H
#define SKEWDISK_SKEWDISK_SOURCE_SIZE_H

#include "forms/forms.h"
#include "identify/fault_words.h"

#include <cstddef>

// A bare form named by --from holds its source to the form's size: 35 to
// 40 whole tracks. False when it does not fit, and line then says what the
// source holds and what the form would.
bool named_size_fits(disk_form form, std::size_t size, bool whole, fault_line &line);

#endif
