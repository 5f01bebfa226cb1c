// Writing a WOZ 2 file: INFO, TMAP and TRKS where this tool always puts
// them, each track written by the track codec, META kept after them, and
// the CRC-32 last.
#include "forms/woz/woz.h"

#include "forms/woz/woz_chunks.h"
#include "image_conversion/byte_fields.h"

#include <cstdint>
#include <cstring>
#include <span>

namespace {

// Where encode_woz puts everything.
constexpr std::size_t INFO_AT = 12;
constexpr std::size_t TMAP_AT = 80;
// TMAP's 8-byte header and 160 entries fill 80 to 247, so TRKS begins at 248; its own header and
// 160 entries of 8 bytes then end at 1536, where the track bits begin.
constexpr std::size_t TRKS_AT = 248;
constexpr std::size_t BITS_AT = WOZ_FIRST_BITS_AT;
constexpr std::size_t TRACK_BLOCKS = MOST_ENCODED_TRACK_BYTES / BLOCK_BYTES;
constexpr unsigned char INFO_WRITTEN_VERSION = 2;
// Slots of whole blocks keep each track's start on a block boundary, so the division that gives
// its start block below is exact.
static_assert(TRACK_BLOCKS * BLOCK_BYTES == MOST_ENCODED_TRACK_BYTES);
static_assert(TRKS_AT + CHUNK_HEADER_BYTES + QUARTER_TRACKS * TRKS_ENTRY_BYTES == BITS_AT);
static_assert(BITS_AT + TRACKS_40 * MOST_ENCODED_TRACK_BYTES == WOZ_WRITTEN_BYTES);

} // namespace

// Returns the bytes written. The buffer must hold woz_written_bytes(tracks) and, where META is
// kept, its header and data too; tracks may not exceed TRACKS_40, which the map and layout are
// sized for. Both kept and creator may be null.
std::size_t encode_woz(const track_data *physical, std::size_t tracks, const woz_facts *kept, const char *creator,
                       unsigned char *file)
{
    const std::size_t tracks_end = woz_written_bytes(tracks);
    const auto chunk_header = [file](std::size_t at, const char *id, std::uint32_t length) {
        std::memcpy(file + at, id, ID_BYTES);
        put_little_endian<4>(file + at + ID_BYTES, length);
        return file + at + CHUNK_HEADER_BYTES;
    };
    // Fields not set below, and the TRKS entries past the last track, rely on this to read as 0.
    std::memset(file, 0, BITS_AT);
    std::memcpy(file, WOZ2_ID, ID_BYTES);
    std::memcpy(file + ID_BYTES, WOZ_MAGIC_END, sizeof WOZ_MAGIC_END);

    unsigned char *info = chunk_header(INFO_AT, INFO_ID, INFO_BYTES);
    info[INFO_VERSION] = INFO_WRITTEN_VERSION;
    info[INFO_DISK_TYPE] = DISK_5_25;
    info[INFO_CLEANED] = 1;
    if (kept != nullptr) {
        info[INFO_WRITE_PROTECTED] = kept->write_protected ? 1 : 0;
        info[INFO_SYNCHRONIZED] = kept->synchronized ? 1 : 0;
        put_little_endian<2>(info + INFO_HARDWARE, kept->compatible_hardware);
        put_little_endian<2>(info + INFO_REQUIRED_RAM, kept->required_ram);
    }
    // Spaces fill what a short or null creator leaves; no terminating zero is written.
    std::memset(info + INFO_CREATOR, ' ', CREATOR_BYTES);
    if (creator != nullptr) {
        const std::size_t length = utf8_cut(std::span(creator, std::strlen(creator)), CREATOR_BYTES);
        for (std::size_t i = 0; i < length; ++i) {
            info[INFO_CREATOR + i] = static_cast<unsigned char>(creator[i]);
        }
    }
    info[INFO_SIDES] = 1;
    info[INFO_BOOT_FORMAT] = BOOT_16_SECTOR;
    info[INFO_BIT_TIMING] = BIT_TIMING_4US;
    put_little_endian<2>(info + INFO_LARGEST_TRACK, TRACK_BLOCKS);

    unsigned char *map = chunk_header(TMAP_AT, TMAP_ID, QUARTER_TRACKS);
    std::memset(map, NO_TRACK, QUARTER_TRACKS);
    for (std::size_t t = 0; t < tracks; ++t) {
        const auto entry = static_cast<unsigned char>(t);
        // A track also answers at the quarter tracks on either side: track 1 fills entries 3, 4
        // and 5, while entry 6, midway to track 2, stays NO_TRACK. Track 0 has no entry before it,
        // and 4 * t - 1 would wrap round.
        map[4 * t] = entry;
        map[4 * t + 1] = entry;
        if (t > 0) {
            map[4 * t - 1] = entry;
        }
    }

    unsigned char *entries =
        chunk_header(TRKS_AT, TRKS_ID, static_cast<std::uint32_t>(tracks_end - TRKS_AT - CHUNK_HEADER_BYTES));
    for (std::size_t t = 0; t < tracks; ++t) {
        const std::size_t at = BITS_AT + t * MOST_ENCODED_TRACK_BYTES;
        const std::size_t bits = encode_track(physical[t], t, SYNC_BITS_DISK, file + at);
        unsigned char *fields = entries + t * TRKS_ENTRY_BYTES;
        // Blocks count from the start of the file, not of TRKS's data: track 0, at byte 1536,
        // starts at block 3.
        put_little_endian<2>(fields, static_cast<std::uint32_t>(at / BLOCK_BYTES));
        put_little_endian<2>(fields + TRKS_ENTRY_BLOCKS, TRACK_BLOCKS);
        // The exact bit count tells a reader where the loop closes, as the slot may be longer than
        // the track.
        put_little_endian<4>(fields + TRKS_ENTRY_BITS, static_cast<std::uint32_t>(bits));
    }
    std::size_t size = tracks_end;
    if (kept != nullptr && kept->meta != nullptr) {
        std::memcpy(chunk_header(size, META_ID, static_cast<std::uint32_t>(kept->meta_bytes)), kept->meta,
                    kept->meta_bytes);
        size += CHUNK_HEADER_BYTES + kept->meta_bytes;
    }
    // The sum covers everything past the file header, so any change to those bytes must come
    // before it.
    put_little_endian<4>(file + WOZ_CRC, crc32({file + WOZ_HEADER_BYTES, size - WOZ_HEADER_BYTES}));
    return size;
}
