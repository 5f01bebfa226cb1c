// A changed disk written back into the file it was read from, in its own
// form: only the tracks whose sectors changed are written again, and
// every other byte the file holds stays as it was (other tracks' bits, a
// WOZ's INFO, META and any other chunk, a 2MG's header, comment and
// creator's data, whatever follows a bare image). Pure: bytes in, bytes out.
#ifndef SKEWDISK_FORMS_FORM_REWRITE_H
#define SKEWDISK_FORMS_FORM_REWRITE_H

#include "forms/forms.h"

#include <span>

// Writes into out, MOST_WRITTEN_BYTES at most, the file (read whole by
// read_form as report says) with each track in changed written
// again from sectors: the sectors as finding.h's source_sectors holds
// them, of a bare image and of a 2MG of sectors in the order its file holds
// them, of every other form in DOS order. Sectors go in place; a track of
// nibbles (a .nib, a 2MG of them) is encoded anew in its 6,656 bytes, and
// a WOZ's as rewrite_woz encodes it.
rewrite_result rewrite_form(std::span<const unsigned char> file, const form_report &report, const track_data *sectors,
                            track_set changed, unsigned char *out);

#endif
