// The last guard of a run without --force: before the destination
// replaces anything, what is to be written is read back as a user would
// read it, and searched with the same light test as the source (finding/):
// a source that held a sound volume must give a destination that holds
// the same volume sound, where the call puts it.
#ifndef SKEWDISK_SKEWDISK_READ_BACK_H
#define SKEWDISK_SKEWDISK_READ_BACK_H

#include "finding/fitting_call.h"

#include <cstddef>
#include <span>

// True when written, the destination that call writes of a source as
// found, holds the source's volume, whose identification sector is
// source_id, sound in the order the call gives it; true too of a source
// that held no volume. A form of tracks read back is read into scratch,
// which has room for 40 tracks, as far as the test needs it.
bool destination_holds_volume(const volume_finding &found, const conversion_call &call,
                              const unsigned char (&source_id)[BYTES_SECTOR], std::span<const unsigned char> written,
                              track_data *scratch);

#endif
