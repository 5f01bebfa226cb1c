// Dates between the volume and the host. OS-9 keeps a date in local
// time, naming no zone; a change is dated by the host's clock, or by
// SOURCE_DATE_EPOCH where it is set, as reproducible builds set it, so
// that an archive made twice is the same bytes.
#ifndef SKEWDISK_FILES_FILES_DATES_H
#define SKEWDISK_FILES_FILES_DATES_H

#include "rbf/volume_files.h"

#include <cstdint>

// A descriptor's date as the host's time, read in local time; NO_HOST_TIME
// (platform/host_files.h) for one that is no date (a month of 0, say).
std::int64_t host_time_of(const file_date &date);

enum clock_verdict {
    clock_read,
    clock_bad_epoch, // SOURCE_DATE_EPOCH is not a count of seconds
    clock_unread,    // the clock could not be read
};

// Now, in local time; or SOURCE_DATE_EPOCH, in UTC, where it is set, so
// that the date does not hang on the zone of whoever runs it.
clock_verdict date_now(file_date &date);

#endif
