// The records of a volume as every reader takes them apart: a descriptor's
// segment list, a directory entry's name, and two names compared as OS-9
// compares them. The check and the files read the volume through these.
#ifndef SKEWDISK_RBF_RBF_RECORDS_H
#define SKEWDISK_RBF_RBF_RECORDS_H

#include "rbf/rbf_fields.h"

#include <cstddef>
#include <cstdint>

struct segment {
    std::uint32_t start;
    std::uint32_t count;
};

// A descriptor's segments, up to the first that holds no sector.
struct file_segments {
    segment list[FD_SEGMENTS];
    std::size_t count;
};

void read_segments(const unsigned char *descriptor, file_segments &segments);

// A name as in its entry, without the end mark.
struct file_name {
    unsigned char bytes[ENTRY_NAME_BYTES];
    std::size_t length;
};

// Copies an entry's name without its end mark; false if it has none.
bool entry_name(const unsigned char *entry, file_name &name);

// OS-9 compares names without regard to case.
bool same_name(const file_name &a, const file_name &b);

#endif
