/*
 * Turns a WOZ disk image, first or second version, into the sectors of a 5.25-inch disk, and
 * sectors back into a WOZ2 file. Reading goes from the header to the chunk list, then through the
 * quarter-track map to each track's bit stream, which becomes nibbles and then sectors. The chunk
 * and track records point into the caller's file buffer and own nothing, so that buffer must
 * outlive them. Tracks pass one at a time through one static nibble buffer, so calls to decode_woz
 * must take turns. Writing uses a fixed layout and computes the checksum last, over the finished
 * contents.
 */
#include "woz_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace {

constexpr unsigned char WOZ_MAGIC_END[] = {0xFF, 0x0A, 0x0D, 0x0A};
constexpr std::size_t WOZ_VERSION_DIGIT = 3;
constexpr std::size_t WOZ_CRC = 8;
constexpr std::size_t ID_BYTES = 4;
constexpr std::size_t CHUNK_HEADER_BYTES = 8;
constexpr std::size_t BLOCK_BYTES = 512;
constexpr std::size_t BITS_PER_BYTE = 8;
constexpr std::size_t QUARTER_TRACKS = 160;
constexpr unsigned char NO_TRACK = 0xFF;

// INFO's fields, from the start of its data.
constexpr std::size_t INFO_BYTES = 60;
constexpr std::size_t INFO_VERSION = 0;
constexpr std::size_t INFO_DISK_TYPE = 1;
constexpr std::size_t INFO_CLEANED = 4;
constexpr std::size_t INFO_CREATOR = 5;
constexpr std::size_t CREATOR_BYTES = 32;
constexpr std::size_t INFO_SIDES = 37;
constexpr std::size_t INFO_BOOT_FORMAT = 38;
constexpr std::size_t INFO_BIT_TIMING = 39;
constexpr std::size_t INFO_LARGEST_TRACK = 44;
constexpr std::size_t INFO_FLUX_BLOCK = 46; // from version 3; 0 when there is no FLUX chunk
constexpr unsigned INFO_FLUX_VERSION = 3;
constexpr unsigned char DISK_5_25 = 1;
constexpr unsigned char BOOT_16_SECTOR = 1;
constexpr unsigned char BIT_TIMING_4US = 32; // in 125 ns units

// TRKS: WOZ2 entries of start block (2), block count (2), bit count (4);
// WOZ1 records of bits, bytes used (2), bit count (2) and splice facts.
constexpr std::size_t TRKS_ENTRY_BYTES = 8;
constexpr std::size_t TRKS_ENTRY_BLOCKS = 2;
constexpr std::size_t TRKS_ENTRY_BITS = 4;
constexpr std::size_t WOZ1_RECORD_BYTES = 6656;
constexpr std::size_t WOZ1_BITS_BYTES = 6646;
constexpr std::size_t WOZ1_BIT_COUNT = 6648;

// Where encode_woz puts everything.
constexpr std::size_t INFO_AT = 12;
// The chunks lie end to end, each behind its 8-byte header: INFO's data ends at 12 + 8 + 60 = 80,
// TMAP's at 80 + 8 + 160 = 248. Changing one size moves everything after it.
constexpr std::size_t TMAP_AT = 80;
constexpr std::size_t TRKS_AT = 248;
constexpr std::size_t BITS_AT = 1536;
constexpr std::size_t TRACK_BLOCKS = MOST_ENCODED_TRACK_BYTES / BLOCK_BYTES;
constexpr unsigned char INFO_WRITTEN_VERSION = 2;
// TRKS gives places and lengths in whole blocks, so a track's room must divide evenly into them.
static_assert(TRACK_BLOCKS * BLOCK_BYTES == MOST_ENCODED_TRACK_BYTES);
// 248 + 8 + 160 * 8 = 1536: the table of entries ends exactly where the first track's bits begin,
// on a block boundary.
static_assert(TRKS_AT + CHUNK_HEADER_BYTES + QUARTER_TRACKS * TRKS_ENTRY_BYTES == BITS_AT);
static_assert(BITS_AT + TRACKS * MOST_ENCODED_TRACK_BYTES == WOZ_WRITTEN_BYTES);

// Read on into the second turn for this many bits, enough to finish a
// sector whose address field begins at the very end of the loop.
constexpr std::size_t EXTRA_BITS = 8192;

// CRC-32 by slicing eight bytes at a time: table k is the CRC of a byte
// followed by k zero bytes.
constexpr std::uint32_t CRC_POLYNOMIAL = 0xEDB88320;
constexpr std::size_t CRC_SLICES = 8;
constexpr std::uint32_t LOW_BYTE = 0xFF;
using crc_tables = std::array<std::array<std::uint32_t, LOW_BYTE + 1>, CRC_SLICES>;

constexpr crc_tables make_crc_tables()
{
    crc_tables tables{};
    for (std::uint32_t n = 0; n <= LOW_BYTE; ++n) {
        std::uint32_t crc = n;
        for (std::size_t bit = 0; bit < BITS_PER_BYTE; ++bit) {
            // The polynomial is in reflected form, so bits leave at the low end and the register
            // shifts right.
            crc = (crc & 1U) != 0 ? (crc >> 1U) ^ CRC_POLYNOMIAL : crc >> 1U;
        }
        tables[0][n] = crc;
    }
    for (std::size_t n = 0; n <= LOW_BYTE; ++n) {
        for (std::size_t k = 1; k < CRC_SLICES; ++k) {
            // Moves the entry of table k - 1 on by one more zero byte, which is what makes it the
            // entry of table k. Each table therefore needs the one before it finished for the same
            // n.
            tables[k][n] = (tables[k - 1][n] >> BITS_PER_BYTE) ^ tables[0][tables[k - 1][n] & LOW_BYTE];
        }
    }
    return tables;
}

constexpr crc_tables CRC_TABLES = make_crc_tables();

// Starts from the last byte, the most significant, so that {0x34, 0x12} gives 0x1234. With count
// at most 4 nothing is shifted out of the result.
std::uint32_t little_endian(const unsigned char *bytes, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i > 0; --i) {
        value = (value << BITS_PER_BYTE) | bytes[i - 1];
    }
    return value;
}

// Bits of value above COUNT bytes are dropped without notice, so the caller must know that the
// value fits.
template <std::size_t COUNT> void put_little_endian(unsigned char *bytes, std::size_t value)
{
    for (std::size_t i = 0; i < COUNT; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (BITS_PER_BYTE * i));
    }
}

// The CRC of the four bytes of word, little-endian, followed by zeros zero bytes.
std::uint32_t word_crc(std::uint32_t word, std::size_t zeros)
{
    const auto &t = CRC_TABLES;
    // The low byte comes first in the file and so has three more bytes of the word behind it,
    // hence table zeros + 3. With zeros at 4 that is table 7, the last one, so zeros may not be
    // larger.
    return t[zeros + 3][word & LOW_BYTE] ^ t[zeros + 2][(word >> BITS_PER_BYTE) & LOW_BYTE] ^
           t[zeros + 1][(word >> (2 * BITS_PER_BYTE)) & LOW_BYTE] ^ t[zeros][word >> (3 * BITS_PER_BYTE)];
}

// Four bytes, little-endian, written out so that the compiler loads them at once.
std::uint32_t word_at(const unsigned char *bytes)
{
    return bytes[0] | static_cast<std::uint32_t>(bytes[1]) << BITS_PER_BYTE |
           static_cast<std::uint32_t>(bytes[2]) << (2 * BITS_PER_BYTE) |
           static_cast<std::uint32_t>(bytes[3]) << (3 * BITS_PER_BYTE);
}

std::uint32_t crc32(const unsigned char *bytes, std::size_t size)
{
    std::uint32_t crc = ~0U;
    for (; size >= CRC_SLICES; size -= CRC_SLICES, bytes += CRC_SLICES) {
        // The running CRC is mixed into the first word alone. That word has four more bytes behind
        // it and the second has none, and as a CRC is linear the two parts can be worked out apart
        // and joined by exclusive or.
        crc = word_crc(crc ^ word_at(bytes), 4) ^ word_crc(word_at(bytes + 4), 0);
    }
    // The last bytes, at most seven, go through table 0 one by one.
    for (; size > 0; --size, ++bytes) {
        crc = CRC_TABLES[0][(crc ^ *bytes) & LOW_BYTE] ^ (crc >> BITS_PER_BYTE);
    }
    return ~crc;
}

// How many of text's length bytes to keep within most, so that no UTF-8
// character is cut in two.
template <typename Char> std::size_t utf8_cut(const Char *text, std::size_t length, std::size_t most)
{
    constexpr unsigned char CONTINUATION_MASK = 0xC0;
    constexpr unsigned char CONTINUATION = 0x80;
    if (length <= most) {
        return length;
    }
    std::size_t kept = most;
    // text[kept] is the first byte to be dropped, and it exists because length is greater than
    // most. If it continues a character, the cut moves back to that character's first byte: with
    // most at 32 and a two-byte character at 31 and 32, 31 bytes are kept.
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & CONTINUATION_MASK) == CONTINUATION) {
        --kept;
    }
    return kept;
}

struct chunk {
    const unsigned char *data; // nullptr: none in the file
    std::size_t size;
};

struct woz_chunks {
    chunk info, tmap, trks, meta, flux;
};

// Walks the chunks from the end of the header, the first of each id kept.
// False when one runs past the end of the file.
bool walk_chunks(const unsigned char *file, std::size_t size, woz_chunks &found)
{
    const struct {
        const char *id;
        chunk *place;
    } known[] = {{"INFO", &found.info},
                 {"TMAP", &found.tmap},
                 {"TRKS", &found.trks},
                 {"META", &found.meta},
                 {"FLUX", &found.flux}};
    std::size_t at = WOZ_HEADER_BYTES;
    while (at < size) {
        // at never passes size, so the subtraction cannot wrap. One to seven stray bytes after the
        // last chunk also count as a file cut short.
        if (size - at < CHUNK_HEADER_BYTES) {
            return false;
        }
        const unsigned char *id = file + at;
        const std::size_t length = little_endian(id + ID_BYTES, 4);
        at += CHUNK_HEADER_BYTES;
        // Compared with what is left rather than added to at, since a length near the 32-bit limit
        // could overflow the sum.
        if (length > size - at) {
            return false;
        }
        for (const auto &k : known) {
            // An empty chunk still gets a non-null data pointer, so it too keeps out a later one
            // of the same id. Chunks with other ids are stepped over.
            if (k.place->data == nullptr && std::memcmp(id, k.id, ID_BYTES) == 0) {
                *k.place = {file + at, length};
            }
        }
        at += length;
    }
    return true;
}

// META's title, from lines of key, tab and value, cut at WOZ_TITLE_BYTES.
void keep_title(chunk meta, char *title)
{
    constexpr char KEY[] = "title\t";
    constexpr std::size_t KEY_BYTES = sizeof KEY - 1;
    std::size_t at = 0;
    // Without META the size is 0 and title stays as the caller set it, as it does when no line has
    // the key. title needs room for WOZ_TITLE_BYTES and the terminator.
    while (at < meta.size) {
        const unsigned char *line = meta.data + at;
        const void *line_feed = std::memchr(line, '\n', meta.size - at);
        const std::size_t length = line_feed != nullptr
                                       ? static_cast<std::size_t>(static_cast<const unsigned char *>(line_feed) - line)
                                       : meta.size - at;
        if (length >= KEY_BYTES && std::memcmp(line, KEY, KEY_BYTES) == 0) {
            const std::size_t kept = utf8_cut(line + KEY_BYTES, length - KEY_BYTES, WOZ_TITLE_BYTES);
            std::memcpy(title, line + KEY_BYTES, kept);
            title[kept] = '\0';
            return;
        }
        // After a last line without a line feed this goes one past the size, which ends the loop.
        at += length + 1;
    }
}

// The map entry for track: quarter track 4t, else one beside it, where a
// head also picks the track up.
unsigned char map_entry(const unsigned char *map, std::size_t track)
{
    // The map must hold QUARTER_TRACKS bytes, which decode_woz checks before calling. Track 17
    // looks at entries 68, 69 and 67 in that order; track 0 has nothing below it to try.
    const std::size_t quarter = 4 * track;
    if (map[quarter] != NO_TRACK) {
        return map[quarter];
    }
    if (map[quarter + 1] != NO_TRACK) {
        return map[quarter + 1];
    }
    return track > 0 ? map[quarter - 1] : NO_TRACK;
}

struct track_bits {
    const unsigned char *bits;
    std::size_t count; // 0: the file holds no bits for the track
};

struct woz_tracks {
    const unsigned char *file;
    std::size_t size;
    unsigned version;
    chunk trks;
};

// The bits of TRKS entry (WOZ2) or record (WOZ1) number entry. False when
// they run past the end of the file, their blocks or their record.

bool find_bits(const woz_tracks &woz, unsigned char entry, track_bits &found)
{
    const chunk trks = woz.trks;
    // Set first, so that returning true early means a track without bits, which is no error.
    found = {nullptr, 0};
    if (entry == NO_TRACK) {
        return true;
    }
    if (woz.version == 1) {
        const std::size_t record = entry * WOZ1_RECORD_BYTES;
        if (record + WOZ1_RECORD_BYTES > trks.size) {
            return false;
        }
        // The 16-bit count can reach 65535, but a record has room for 6646 * 8 = 53168 bits, so
        // the count is checked before it is used.
        const std::size_t bits = little_endian(trks.data + record + WOZ1_BIT_COUNT, 2);
        found = {trks.data + record, bits};
        return bits <= WOZ1_BITS_BYTES * BITS_PER_BYTE;
    }
    // Keeps the read below inside the table of 160 entries, whose presence decode_woz has checked.
    if (entry >= QUARTER_TRACKS) {
        return true;
    }
    const unsigned char *fields = trks.data + entry * TRKS_ENTRY_BYTES;
    // Start blocks count from the beginning of the file, not of the chunk, so the range is tested
    // against the whole file.
    const std::size_t start = little_endian(fields, 2) * BLOCK_BYTES;
    const std::size_t blocks = little_endian(fields + TRKS_ENTRY_BLOCKS, 2);
    const std::size_t bits = little_endian(fields + TRKS_ENTRY_BITS, 4);
    // Rounded up to whole bytes: 51001 bits take 6376. An entry of zeros passes the test below
    // with a count of 0, and so reads as a track without bits.
    const std::size_t bytes = (bits + BITS_PER_BYTE - 1) / BITS_PER_BYTE;
    if (bits > blocks * BLOCK_BYTES * BITS_PER_BYTE || start > woz.size || bytes > woz.size - start) {
        return false;
    }
    found = {woz.file + start, bits};
    return true;
}

// The nibbles of one track, read on into its second turn.
unsigned char nibbles[MOST_TRACK_NIBBLES];

} // namespace

bool woz_recognised(const unsigned char *file, std::size_t size)
{
    return size >= WOZ_HEADER_BYTES &&
           (std::memcmp(file, "WOZ1", ID_BYTES) == 0 || std::memcmp(file, "WOZ2", ID_BYTES) == 0) &&
           std::memcmp(file + ID_BYTES, WOZ_MAGIC_END, sizeof WOZ_MAGIC_END) == 0;
}

// On a fault the function returns at once, but facts keeps what was learned up to there. Sectors
// of a track without bits are not written to physical, so faults must be consulted before they are
// used.
woz_fault decode_woz(const unsigned char *file, std::size_t size, track_data *physical, disk_faults &faults,
                     woz_facts &facts)
{
    facts = woz_facts{};
    for (auto &track : faults) {
        std::fill(std::begin(track), std::end(track), sector_no_track);
    }
    if (!woz_recognised(file, size)) {
        return woz_not_woz;
    }
    facts.version = static_cast<unsigned>(file[WOZ_VERSION_DIGIT] - '0');
    facts.stored_crc = little_endian(file + WOZ_CRC, 4);
    // Covers everything after the header, chunk headers included, to the end of the file.
    facts.computed_crc = crc32(file + WOZ_HEADER_BYTES, size - WOZ_HEADER_BYTES);
    woz_chunks found{};
    if (!walk_chunks(file, size, found)) {
        return woz_cut_short;
    }
    // Read before the checksum is judged, so that a file refused for a bad one can still be named
    // by its title.
    keep_title(found.meta, facts.title);
    const bool info_whole = found.info.data != nullptr && found.info.size >= INFO_BYTES;
    if (info_whole) {
        facts.info_version = found.info.data[INFO_VERSION];
    }
    // A stored CRC of 0 means that none was recorded, and the check is passed over.
    if (facts.stored_crc != 0 && facts.stored_crc != facts.computed_crc) {
        return woz_bad_crc;
    }
    // A WOZ1 file has no table in TRKS; find_bits checks each of its records instead.
    const std::size_t least_trks = facts.version == 1 ? 0 : QUARTER_TRACKS * TRKS_ENTRY_BYTES;
    if (!info_whole || found.tmap.data == nullptr || found.tmap.size < QUARTER_TRACKS || found.trks.data == nullptr ||
        found.trks.size < least_trks) {
        return woz_no_chunk;
    }
    if (found.info.data[INFO_DISK_TYPE] != DISK_5_25) {
        return woz_not_5_25;
    }
    const woz_tracks woz{file, size, facts.version, found.trks};
    track_bits tracks[TRACKS];
    // Every track is located before the first is decoded, so a file refused here has left physical
    // untouched and every sector marked sector_no_track.
    for (std::size_t t = 0; t < TRACKS; ++t) {
        if (!find_bits(woz, map_entry(found.tmap.data, t), tracks[t])) {
            return woz_cut_short;
        }
    }
    const bool flux = facts.info_version >= INFO_FLUX_VERSION &&
                      little_endian(found.info.data + INFO_FLUX_BLOCK, 2) != 0 && found.flux.data != nullptr &&
                      found.flux.size >= QUARTER_TRACKS;
    for (std::size_t t = 0; t < TRACKS; ++t) {
        if (tracks[t].count == 0) {
            // No bits, but a flux recording of the track: its sectors are marked apart from those
            // of a track the file lacks, which keep sector_no_track.
            if (flux && map_entry(found.flux.data, t) != NO_TRACK) {
                std::fill(std::begin(faults[t]), std::end(faults[t]), sector_flux_only);
            }
            continue;
        }
        std::size_t first_turn = 0;
        const std::size_t count =
            bits_to_nibbles(tracks[t].bits, tracks[t].count, EXTRA_BITS, nibbles, MOST_TRACK_NIBBLES, &first_turn);
        decode_track(nibbles, count, first_turn, t, physical[t], faults[t]);
    }
    // Speaks for the container alone; sectors that could not be read are told by faults.
    return woz_sound;
}

// file must have room for WOZ_WRITTEN_BYTES. creator may be nullptr, which leaves its field all
// spaces.
std::size_t encode_woz(const track_data *physical, const char *creator, unsigned char *file)
{
    const auto chunk_header = [file](std::size_t at, const char *id, std::size_t length) {
        std::memcpy(file + at, id, ID_BYTES);
        put_little_endian<4>(file + at + ID_BYTES, length);
        return file + at + CHUNK_HEADER_BYTES;
    };
    // Clears the part before the track bits, so that fields not set below, and the entries past
    // the last track, read as zero. The rest is left to encode_track.
    std::memset(file, 0, BITS_AT);
    std::memcpy(file, "WOZ2", ID_BYTES);
    std::memcpy(file + ID_BYTES, WOZ_MAGIC_END, sizeof WOZ_MAGIC_END);

    unsigned char *info = chunk_header(INFO_AT, "INFO", INFO_BYTES);
    info[INFO_VERSION] = INFO_WRITTEN_VERSION;
    info[INFO_DISK_TYPE] = DISK_5_25;
    info[INFO_CLEANED] = 1;
    std::memset(info + INFO_CREATOR, ' ', CREATOR_BYTES);
    if (creator != nullptr) {
        // The field is padded with spaces and has no terminator, so a name may fill all 32 bytes.
        const std::size_t kept = utf8_cut(creator, std::strlen(creator), CREATOR_BYTES);
        for (std::size_t i = 0; i < kept; ++i) {
            info[INFO_CREATOR + i] = static_cast<unsigned char>(creator[i]);
        }
    }
    info[INFO_SIDES] = 1;
    info[INFO_BOOT_FORMAT] = BOOT_16_SECTOR;
    info[INFO_BIT_TIMING] = BIT_TIMING_4US;
    put_little_endian<2>(info + INFO_LARGEST_TRACK, TRACK_BLOCKS);

    unsigned char *map = chunk_header(TMAP_AT, "TMAP", QUARTER_TRACKS);
    std::memset(map, NO_TRACK, QUARTER_TRACKS);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        const auto entry = static_cast<unsigned char>(t);
        // The same three quarter tracks that map_entry tries: track 17 fills 67, 68 and 69, while
        // 70, midway to the next track, stays NO_TRACK.
        map[4 * t] = entry;
        map[4 * t + 1] = entry;
        if (t > 0) {
            map[4 * t - 1] = entry;
        }
    }

    unsigned char *entries = chunk_header(TRKS_AT, "TRKS", WOZ_WRITTEN_BYTES - TRKS_AT - CHUNK_HEADER_BYTES);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        const std::size_t at = BITS_AT + t * MOST_ENCODED_TRACK_BYTES;
        const std::size_t bits = encode_track(physical[t], t, SYNC_BITS_DISK, file + at);
        unsigned char *fields = entries + t * TRKS_ENTRY_BYTES;
        // Exact, as both parts of at are multiples of a block: track 0 starts at block 1536 / 512
        // = 3, and each later one TRACK_BLOCKS further on.
        put_little_endian<2>(fields, at / BLOCK_BYTES);
        put_little_endian<2>(fields + TRKS_ENTRY_BLOCKS, TRACK_BLOCKS);
        put_little_endian<4>(fields + TRKS_ENTRY_BITS, bits);
    }
    // Must come last, as any byte changed after the header would make it wrong. The field lies in
    // the header, outside the range it covers.
    put_little_endian<4>(file + WOZ_CRC, crc32(file + WOZ_HEADER_BYTES, WOZ_WRITTEN_BYTES - WOZ_HEADER_BYTES));
    return WOZ_WRITTEN_BYTES;
}
