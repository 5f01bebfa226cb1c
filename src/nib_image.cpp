/*
 * Recognises, decodes and encodes nibble images, in which each of 35 tracks fills a slot of
 * NIB_TRACK_BYTES raw disk bytes. Recognition needs the exact size and one sound address field;
 * decoding and encoding hand each slot to the track codec, with sectors in physical order.
 */
#include "nib_image.h"

#include <cstring>

namespace {

static_assert(MOST_ENCODED_TRACK_BYTES == NIB_TRACK_BYTES, "a track is encoded in place in the file");

constexpr unsigned char SYNC = 0xFF;

// An address field's first 13 nibbles: D5 AA 96 (or B5, a 13-sector disk's),
// volume, track, sector and checksum in 4-and-4, then DE AA.
constexpr unsigned char MARK_FIRST = 0xD5;
constexpr unsigned char MARK_SECOND = 0xAA;
constexpr unsigned char ADDRESS_MARK = 0x96;
constexpr unsigned char ADDRESS_13_MARK = 0xB5;
constexpr std::size_t VALUES_AT = 3;
constexpr std::size_t EPILOGUE_AT = VALUES_AT + 8;
constexpr std::size_t ADDRESS_READ = EPILOGUE_AT + 2;
constexpr unsigned char EPILOGUE_FIRST = 0xDE;
constexpr unsigned char EPILOGUE_SECOND = 0xAA;

// The first byte carries the odd bits and the second the even ones, the unused bits being ones: AA
// BB gives 0x155 & 0xBB, which is 0x11, or track 17.
unsigned four_and_four(const unsigned char *at)
{
    return ((static_cast<unsigned>(at[0]) << 1U) | 1U) & at[1];
}

bool address_field_at(const unsigned char *field)
{
    if (field[1] != MARK_SECOND || (field[2] != ADDRESS_MARK && field[2] != ADDRESS_13_MARK)) {
        return false;
    }
    // The checksum is the XOR of the other three values, so all four together cancel to 0: FE, 11
    // and 05 call for EA. The caller has already matched field[0] and made sure that 13 bytes can
    // be read.
    unsigned sum = 0;
    for (std::size_t i = VALUES_AT; i < EPILOGUE_AT; i += 2) {
        sum ^= four_and_four(field + i);
    }
    return sum == 0 && field[EPILOGUE_AT] == EPILOGUE_FIRST && field[EPILOGUE_AT + 1] == EPILOGUE_SECOND;
}

} // namespace

bool nib_recognised(const unsigned char *file, std::size_t size)
{
    if (size != NIB_BYTES) {
        return false;
    }
    for (std::size_t at = 0; at + ADDRESS_READ <= size; ++at) {
        // The search stops at the last place where a whole 13-byte field still fits. After a false
        // D5 the loop resumes one byte further on.
        const void *found = std::memchr(file + at, MARK_FIRST, size - ADDRESS_READ + 1 - at);
        if (found == nullptr) {
            return false;
        }
        at = static_cast<std::size_t>(static_cast<const unsigned char *>(found) - file);
        if (address_field_at(file + at)) {
            return true;
        }
    }
    return false;
}

// cppcheck-suppress constParameter ; decode_track writes each track's row
std::size_t decode_nib(const unsigned char *file, track_data *physical, disk_faults &faults)
{
    // Each track laid twice, so that a sector across the end of the loop reads.
    unsigned char loop[2 * NIB_TRACK_BYTES];
    std::size_t read = 0;
    for (std::size_t track = 0; track < TRACKS; ++track) {
        std::memcpy(loop, file + track * NIB_TRACK_BYTES, NIB_TRACK_BYTES);
        std::memcpy(loop + NIB_TRACK_BYTES, loop, NIB_TRACK_BYTES);
        read += decode_track(loop, sizeof loop, NIB_TRACK_BYTES, track, physical[track], faults[track]);
    }
    // Counts the sectors that could not be read: 558 read of 560 gives 2, and 0 means a full disk.
    return TOTAL_SECTORS - read;
}

void encode_nib(const track_data *physical, unsigned char *file)
{
    for (std::size_t track = 0; track < TRACKS; ++track) {
        unsigned char *bytes = file + track * NIB_TRACK_BYTES;
        // The division turns the encoder's count into bytes; sync bytes fill the rest, so no part
        // of the slot keeps what the buffer held before.
        const std::size_t used = encode_track(physical[track], track, SYNC_BITS_NIB, bytes) / SYNC_BITS_NIB;
        std::memset(bytes + used, SYNC, NIB_TRACK_BYTES - used);
    }
}
