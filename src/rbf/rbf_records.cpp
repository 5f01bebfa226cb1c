/*
 * Takes a descriptor's segment list and a directory entry's name out of raw sector bytes into
 * structs the caller supplies, and compares names so taken.
 */
#include "rbf/rbf_records.h"

void read_segments(const unsigned char *descriptor, file_segments &segments)
{
    segments.count = 0;
    // Breaking leaves count at the empty segment's index, so that one is not counted; a full list
    // ends at FD_SEGMENTS.
    for (; segments.count < FD_SEGMENTS; ++segments.count) {
        const unsigned char *at = descriptor + FD_SEG + segments.count * SEGMENT_BYTES;
        segments.list[segments.count] = {big_endian(at, 3), big_endian(at + 3, 2)};
        if (segments.list[segments.count].count == 0) {
            break;
        }
    }
}

bool entry_name(const unsigned char *entry, file_name &name)
{
    for (std::size_t i = 0; i < ENTRY_NAME_BYTES; ++i) {
        name.bytes[i] = static_cast<unsigned char>(entry[i] & ~LAST_CHARACTER);
        if ((entry[i] & LAST_CHARACTER) != 0) {
            // The marked byte belongs to the name: 'e' then 'd' | 0x80 gives length 2. Without a
            // mark, length is never set.
            name.length = i + 1;
            return true;
        }
    }
    return false;
}

namespace {

unsigned char folded(unsigned char c)
{
    constexpr unsigned char CASE_BIT = 'a' - 'A';
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - CASE_BIT) : c;
}

} // namespace

bool same_name(const file_name &a, const file_name &b)
{
    if (a.length != b.length) {
        return false;
    }
    for (std::size_t i = 0; i < a.length; ++i) {
        if (folded(a.bytes[i]) != folded(b.bytes[i])) {
            return false;
        }
    }
    return true;
}
