// skewdisk --salvage: what was lost in reading a damaged source, told once
// the destination is in place. The source itself is read by salvage_form
// (forms/salvage_read.h), which marks each sector that could not be read.
#ifndef SKEWDISK_SKEWDISK_SALVAGE_H
#define SKEWDISK_SKEWDISK_SALVAGE_H

#include "forms/forms.h"
#include "skewdisk/captures.h"

#include <cstdint>

constexpr int STATUS_SALVAGED = 2; // written, but not whole

// -a with --from writes the sectors read in the order they hold them. The
// lost ones are named on the volume as -o would put it in RBF order, or,
// where they hold one in RBF order already, as they stand: fills rbf with
// that image of tracks tracks, and returns true for the first.
bool rbf_view(const track_data *dos, track_data *rbf, const std::int32_t *apple_interleave, std::size_t tracks);

// True when a salvage has something to tell of the read that report and
// captures tell of: sectors lost or doubtful, or a WOZ's CRC-32 set aside,
// of the source or of a capture. A file cut short that still gave every
// sector of its disk, as a .nib of a 35-track disk cut in its 40th track
// does, gave the disk whole.
bool salvage_to_tell(const form_report &report, const captures_read &captures);

// When salvage_to_tell, says so on standard error and returns
// STATUS_SALVAGED: the file's fault, which sectors came from which other
// capture (captures), a line for each lost sector (its track, its sector
// and why, read two ways that differ among the whys), how many were lost,
// and what each held on the volume of rbf_image, the sectors read in RBF
// order, which apple_interleave put there when apple_view is set; each
// line about sectors that held nothing in use says they are harmless.
// Otherwise prints nothing and returns 0. Standard error, because the
// destination may be standard output, which the image alone must reach.
int report_salvage(const run_options &options, const form_report &report, const captures_read &captures,
                   const track_data *rbf_image, bool apple_view, const std::int32_t *apple_interleave);

#endif
