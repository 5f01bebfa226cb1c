// Where the fields of an OS-9 RBF volume lie, and how they are read: every
// number is big-endian, and logical sector n is block n of an RBF-order
// image. Follows the OS-9 Technical Manual's description of RBF disks.
#ifndef SKEWDISK_RBF_FIELDS_H
#define SKEWDISK_RBF_FIELDS_H

#include "image_conversion/byte_fields.h"
#include "image_conversion/disk_geometry.h"

#include <cstddef>
#include <cstdint>

// Identification sector, LSN 0.
constexpr std::size_t DD_TOT = 0;  // 3 bytes: total sectors
constexpr std::size_t DD_TKS = 3;  // 1 byte: sectors per track
constexpr std::size_t DD_MAP = 4;  // 2 bytes: bytes in the allocation map
constexpr std::size_t DD_BIT = 6;  // 2 bytes: sectors per cluster
constexpr std::size_t DD_DIR = 8;  // 3 bytes: LSN of the root directory's descriptor
constexpr std::size_t DD_FMT = 16; // 1 byte: format, bit 0 set for two sides
constexpr unsigned TWO_SIDES = 0x01;
constexpr std::size_t DD_NAM = 31;
constexpr std::uint32_t MAP_FIRST_SECTOR = 1;

// File descriptor.
constexpr std::size_t FD_ATT = 0;    // 1 byte: attributes, bit 7 a directory
constexpr std::size_t FD_OWN = 1;    // 2 bytes: owner
constexpr std::size_t FD_DAT = 3;    // 5 bytes: last modified, year - 1900, month, day, hour, minute
constexpr std::size_t FD_LNK = 8;    // 1 byte: link count
constexpr std::size_t FD_SIZ = 9;    // 4 bytes: size in bytes
constexpr std::size_t FD_CREAT = 13; // 3 bytes: created, year - 1900, month, day
constexpr std::size_t FD_SEG = 16;   // segments: 3-byte start LSN, 2-byte count
constexpr std::size_t FD_SEGMENTS = 48;
constexpr std::size_t SEGMENT_BYTES = 5;
constexpr unsigned char DIRECTORY_ATTRIBUTE = 0x80;

// Directory entries: a name whose last character has bit 7 set, then the
// 3-byte LSN of the entry's descriptor.
constexpr std::size_t ENTRY_BYTES = 32;
constexpr std::size_t ENTRY_NAME_BYTES = 29;
constexpr std::size_t ENTRY_DESCRIPTOR = 29;
constexpr unsigned char LAST_CHARACTER = 0x80;
constexpr unsigned char DOT = '.';

// lsn must be below the sectors the image holds: callers check it against
// DD.TOT, which is never more.
inline const unsigned char *logical_sector(const track_data *image, std::uint32_t lsn)
{
    return image[lsn / SECTORS][lsn % SECTORS];
}

// cppcheck-suppress constParameterPointer ; the sector it returns is written through
inline unsigned char *logical_sector(track_data *image, std::uint32_t lsn)
{
    return image[lsn / SECTORS][lsn % SECTORS];
}

#endif
