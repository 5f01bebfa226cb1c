// Inside the WOZ unit: the layout of a WOZ file as reading and writing both
// know it, and the CRC-32 that the header holds. Included only by the WOZ
// unit's own files; everyone else includes woz.h. Follows the WOZ Disk
// Image Reference, versions 1.0, 2.0 and 2.1.
#ifndef SKEWDISK_FORMS_WOZ_CHUNKS_H
#define SKEWDISK_FORMS_WOZ_CHUNKS_H

#include <cstddef>
#include <cstdint>
#include <span>

// The header: WOZ1 or WOZ2, FF 0A 0D 0A, and the CRC-32 of all that follows it.
constexpr char WOZ1_ID[] = "WOZ1";
constexpr char WOZ2_ID[] = "WOZ2";
constexpr unsigned char WOZ_MAGIC_END[] = {0xFF, 0x0A, 0x0D, 0x0A};
constexpr std::size_t WOZ_VERSION_DIGIT = 3;
constexpr std::size_t WOZ_CRC = 8;

// Each chunk: its id, its length, then its data.
constexpr std::size_t ID_BYTES = 4;
constexpr std::size_t CHUNK_HEADER_BYTES = 8;
constexpr char INFO_ID[] = "INFO";
constexpr char TMAP_ID[] = "TMAP";
constexpr char TRKS_ID[] = "TRKS";
constexpr char META_ID[] = "META";
constexpr char FLUX_ID[] = "FLUX";

// TMAP names a TRKS entry for each quarter track, or none; TRKS holds the
// bits in blocks.
constexpr std::size_t BLOCK_BYTES = 512;
constexpr std::size_t QUARTER_TRACKS = 160;
constexpr unsigned char NO_TRACK = 0xFF;

// INFO's fields, from the start of its data.
constexpr std::size_t INFO_BYTES = 60;
constexpr std::size_t INFO_VERSION = 0;
constexpr std::size_t INFO_DISK_TYPE = 1;
constexpr std::size_t INFO_WRITE_PROTECTED = 2;
constexpr std::size_t INFO_SYNCHRONIZED = 3;
constexpr std::size_t INFO_CLEANED = 4;
constexpr std::size_t INFO_CREATOR = 5;
constexpr std::size_t CREATOR_BYTES = 32;
constexpr std::size_t INFO_SIDES = 37;
constexpr std::size_t INFO_BOOT_FORMAT = 38;
constexpr std::size_t INFO_BIT_TIMING = 39;
constexpr std::size_t INFO_HARDWARE = 40; // from version 2, as the two after it
constexpr std::size_t INFO_REQUIRED_RAM = 42;
constexpr std::size_t INFO_LARGEST_TRACK = 44;
constexpr std::size_t INFO_FLUX_BLOCK = 46;   // from version 3; 0 when there is no FLUX chunk
constexpr std::size_t INFO_LARGEST_FLUX = 48; // from version 3: the largest flux track, in blocks
constexpr unsigned INFO_DISK_VERSION = 2;     // the first to say what the disk needs
constexpr unsigned INFO_FLUX_VERSION = 3;
constexpr unsigned char DISK_5_25 = 1;
constexpr unsigned char BOOT_16_SECTOR = 1;
constexpr unsigned char BIT_TIMING_4US = 32; // in 125 ns units

// TRKS: WOZ2 entries of start block (2), block count (2), bit count (4),
// or for an entry FLUX names, a byte count of flux;
// WOZ1 records of bits, bytes used (2), bit count (2) and splice facts.
constexpr std::size_t TRKS_ENTRY_BYTES = 8;
constexpr std::size_t TRKS_ENTRY_BLOCKS = 2;
constexpr std::size_t TRKS_ENTRY_BITS = 4;
constexpr std::size_t WOZ1_RECORD_BYTES = 6656;
constexpr std::size_t WOZ1_BITS_BYTES = 6646;
constexpr std::size_t WOZ1_BIT_COUNT = 6648;

// The TRKS entry that TMAP (or FLUX, of the same shape) names for track:
// quarter track 4t's, else one beside it, where a head also picks the
// track up; NO_TRACK for none. Reading and rewriting a WOZ take the same.
unsigned char map_entry(const unsigned char *map, std::size_t track);

// The CRC-32 of bytes, as the header stores it.
std::uint32_t crc32(std::span<const unsigned char> bytes);

// How many of text's bytes to keep within most, so that no UTF-8
// character is cut in two.
template <typename Char> std::size_t utf8_cut(std::span<const Char> text, std::size_t most)
{
    constexpr unsigned char CONTINUATION_MASK = 0xC0;
    constexpr unsigned char CONTINUATION = 0x80;
    if (text.size() <= most) {
        return text.size();
    }
    std::size_t kept = most;
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & CONTINUATION_MASK) == CONTINUATION) {
        --kept;
    }
    return kept;
}

#endif
