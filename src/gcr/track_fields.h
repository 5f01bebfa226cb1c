// Inside the track codec: the fields of a 16-sector track as reading and
// writing both know them, and the eight-byte words both work in. Included
// only by the codec's own units; everyone else includes track_codec.h.
#ifndef SKEWDISK_GCR_TRACK_FIELDS_H
#define SKEWDISK_GCR_TRACK_FIELDS_H

#include "image_conversion/disk_geometry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The marks of a field: a prologue of three nibbles, D5 AA and a third
// saying which field, and an epilogue DE AA EB.
constexpr unsigned char MARK_FIRST = 0xD5;
constexpr unsigned char MARK_SECOND = 0xAA;
constexpr unsigned char ADDRESS_MARK = 0x96;
constexpr unsigned char ADDRESS_13_MARK = 0xB5;
constexpr unsigned char DATA_MARK = 0xAD;
constexpr unsigned char EPILOGUE_FIRST = 0xDE;
constexpr unsigned char EPILOGUE_SECOND = 0xAA;
constexpr unsigned char EPILOGUE_THIRD = 0xEB;
constexpr unsigned char SYNC = 0xFF;
constexpr std::size_t MARK_NIBBLES = 3;

// An address field: volume, track, sector and checksum, 4-and-4 each.
constexpr std::size_t VOLUME_AT = MARK_NIBBLES;
constexpr std::size_t TRACK_AT = VOLUME_AT + 2;
constexpr std::size_t SECTOR_AT = TRACK_AT + 2;
constexpr std::size_t CHECKSUM_AT = SECTOR_AT + 2;
constexpr std::size_t ADDRESS_EPILOGUE_AT = CHECKSUM_AT + 2;
constexpr std::size_t ADDRESS_NIBBLES = ADDRESS_EPILOGUE_AT + MARK_NIBBLES;
constexpr unsigned FOUR_AND_FOUR = 0xAA; // the bits 4-and-4 sets in both nibbles

// A data field: 86 values of each byte's low two bits, 256 of its high six,
// and the checksum.
constexpr std::size_t LOW_VALUES = 86;
constexpr std::size_t DATA_VALUES = LOW_VALUES + BYTES_SECTOR + 1;
constexpr std::size_t DATA_EPILOGUE_AT = MARK_NIBBLES + DATA_VALUES;
constexpr std::size_t DATA_NIBBLES = DATA_EPILOGUE_AT + MARK_NIBBLES;
constexpr unsigned LOW_PARTS = 3; // bytes i, i + 86 and i + 172 share value i
constexpr unsigned LOW_BITS = 2;
constexpr unsigned LOW_MASK = 3;
constexpr unsigned VALUE_BITS = 6;
constexpr unsigned VALUE_MASK = 0x3F;

constexpr unsigned char WRITE_6_AND_2[1U << VALUE_BITS] = {
    0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3,
    0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCB, 0xCD, 0xCE, 0xCF, 0xD3,
    0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC,
    0xED, 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

// A nibble is a byte, its top bit set once it is whole.
constexpr unsigned NIBBLE_BITS = 8;
constexpr std::size_t BYTE_VALUES = 256;
constexpr unsigned LOW_BYTE = 0xFF;

// Eight bytes at a time, each in a lane of its own: every operation on
// them keeps each lane's bits in that lane, or masks off what crosses, so
// the order of the bytes in the word does not matter.
using lanes = std::uint64_t;
constexpr std::size_t LANES = sizeof(lanes);
constexpr lanes EACH_LANE = 0x0101010101010101;

inline lanes lanes_at(const unsigned char *bytes)
{
    lanes word = 0;
    std::memcpy(&word, bytes, LANES);
    return word;
}

inline void put_lanes(unsigned char *bytes, lanes word)
{
    std::memcpy(bytes, &word, LANES);
}

#endif
