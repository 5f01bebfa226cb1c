// skewdisk --salvage: what was lost in reading a damaged source, told once
// the destination is in place. The source itself is read by salvage_form
// (forms/salvage_read.h), which marks each sector that could not be read.
#ifndef SKEWDISK_SKEWDISK_SALVAGE_H
#define SKEWDISK_SKEWDISK_SALVAGE_H

#include "forms/forms.h"

#include <cstdint>

constexpr int STATUS_SALVAGED = 2; // written, but not whole

// When the read that report tells of lost sectors, or set aside a WOZ's
// CRC-32, says so on standard error and returns STATUS_SALVAGED: the
// file's fault, a line for each lost sector (its track, its sector and
// why), how many were lost, and what each held on the volume of rbf_image,
// the image in RBF order that was written, which apple_interleave made.
// Otherwise prints nothing and returns 0. Standard error, because the
// destination may be standard output, which the image alone must reach.
int report_salvage(const form_report &report, const track_data *rbf_image, const std::int32_t *apple_interleave);

#endif
