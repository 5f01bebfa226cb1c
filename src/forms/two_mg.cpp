/*
 * Recognises a 2MG file, checks and reads its header, and writes a new one around sectors in
 * ProDOS order. Reading leaves in two_mg_header the place and size of the disk's data, with
 * pointers to the comment and the creator's data inside the file's own bytes. Writing can take
 * such a header from the source and carry those over, so the source's bytes must still be there
 * when encode_two_mg runs.
 */
#include "forms/two_mg.h"

#include "forms/nib.h"
#include "image_conversion/byte_fields.h"

#include <cstring>
#include <span>

namespace {

constexpr char MAGIC[] = "2IMG";
constexpr std::size_t MAGIC_BYTES = 4;
// Ours, as every writer names itself in its header.
constexpr char CREATOR[] = "SKEW";
constexpr std::size_t SHORT_HEADER_BYTES = 52;
constexpr std::uint32_t VERSION = 1;
constexpr std::uint32_t BLOCK_BYTES = 512;

// Header fields.
constexpr std::size_t AT_CREATOR = 0x04;
constexpr std::size_t AT_HEADER_BYTES = 0x08;
constexpr std::size_t AT_VERSION = 0x0A;
constexpr std::size_t AT_FORMAT = 0x0C;
constexpr std::size_t AT_FLAGS = 0x10;
constexpr std::size_t AT_BLOCKS = 0x14;
constexpr std::size_t AT_DATA_OFFSET = 0x18;
constexpr std::size_t AT_DATA_BYTES = 0x1C;
constexpr std::size_t AT_COMMENT_OFFSET = 0x20;
constexpr std::size_t AT_COMMENT_BYTES = 0x24;
constexpr std::size_t AT_CREATOR_OFFSET = 0x28;
constexpr std::size_t AT_CREATOR_BYTES = 0x2C;

bool header_length(std::uint32_t bytes)
{
    return bytes == TWO_MG_HEADER_BYTES || bytes == SHORT_HEADER_BYTES;
}

// The bytes a header's data field gives, or its blocks where some writers
// of ProDOS-order files give only those.
std::uint64_t data_bytes_of(std::uint32_t format, std::uint32_t data_bytes, std::uint32_t blocks)
{
    // For example, a ProDOS-order header with 0 data bytes and 280 blocks gives 280 * 512 =
    // 143,360. The product is taken in 64 bits, as a large block count times 512 would overflow
    // 32.
    return format == two_mg_ProDOS && data_bytes == 0 ? std::uint64_t{blocks} * BLOCK_BYTES : data_bytes;
}

// True when the field of bytes at offset lies inside a file of size bytes.
bool inside(std::uint32_t offset, std::uint64_t bytes, std::size_t size)
{
    // The offset is tested first so that the subtraction cannot wrap, and the two fields are never
    // added, which could overflow. An offset and length of 0, as for a chunk that is absent, pass.
    return offset <= size && bytes <= size - offset;
}

// The flags a 2MG defines: locked, and the DOS volume number in the low
// byte where the bit above it says so.
constexpr std::uint32_t LOCKED = 0x80000000;
constexpr std::uint32_t VOLUME_GIVEN = 0x100;
constexpr std::uint32_t VOLUME = 0xFF;

// The chunk whose offset and length are at fields, where it lies whole
// in the file, at after or later; empty where none does.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): where its fields are, then where it may begin
std::span<const unsigned char> chunk_at(std::span<const unsigned char> file, std::size_t fields, std::size_t after)
{
    const std::uint32_t offset = little_endian<4>(file.data() + fields);
    // The length field follows its offset field by four bytes in both pairs: 0x20 and 0x24, 0x28
    // and 0x2C.
    const std::uint32_t bytes = little_endian<4>(file.data() + fields + 4);
    if (bytes == 0 || offset < after || !inside(offset, bytes, file.size())) {
        // An empty span has a null data pointer, which encode_two_mg takes to mean that there is
        // no chunk to write.
        return {};
    }
    return file.subspan(offset, bytes);
}

// The comment and the creator's data, each where it lies past the disk's
// data, and the second only apart from the first.
void keep_chunks(std::span<const unsigned char> file, two_mg_header &header)
{
    // This relies on data_bytes as read_two_mg_header has settled it, from the blocks where need
    // be, and on the data having been found to lie inside the file.
    const std::size_t data_end = std::size_t{header.data_offset} + header.data_bytes;
    const std::span<const unsigned char> comment = chunk_at(file, AT_COMMENT_OFFSET, data_end);
    std::span<const unsigned char> creator = chunk_at(file, AT_CREATOR_OFFSET, data_end);
    // Two ranges overlap when each begins before the other ends. A comment at 100 to 120 and
    // creator's data from 110 overlap, and the latter is dropped; from 120 it would be kept.
    if (!comment.empty() && !creator.empty() && creator.data() < comment.data() + comment.size() &&
        comment.data() < creator.data() + creator.size()) {
        creator = {};
    }
    // These point into file and copy nothing, so header's chunks last only as long as the file's
    // bytes do.
    header.comment = comment.data();
    header.comment_bytes = comment.size();
    header.creator_data = creator.data();
    header.creator_data_bytes = creator.size();
}

} // namespace

bool two_mg_recognised(std::span<const unsigned char> file)
{
    return file.size() >= MAGIC_BYTES && std::memcmp(file.data(), MAGIC, MAGIC_BYTES) == 0;
}

// Beyond the magic, either of two things is enough: a known header length with the known version,
// or, failing that, data and chunks that all lie inside the file. A header damaged in one part can
// so still be told by the other.
bool two_mg_structure(std::span<const unsigned char> file)
{
    if (!two_mg_recognised(file) || file.size() < TWO_MG_HEADER_BYTES) {
        return false;
    }
    const unsigned char *fields = file.data();
    if (header_length(little_endian<2>(fields + AT_HEADER_BYTES)) && little_endian<2>(fields + AT_VERSION) == VERSION) {
        return true;
    }
    const std::uint32_t data_offset = little_endian<4>(fields + AT_DATA_OFFSET);
    const std::uint64_t data_bytes =
        data_bytes_of(little_endian<4>(fields + AT_FORMAT), little_endian<4>(fields + AT_DATA_BYTES),
                      little_endian<4>(fields + AT_BLOCKS));
    const std::size_t size = file.size();
    return data_offset >= SHORT_HEADER_BYTES && data_bytes > 0 && inside(data_offset, data_bytes, size) &&
           inside(little_endian<4>(fields + AT_COMMENT_OFFSET), little_endian<4>(fields + AT_COMMENT_BYTES), size) &&
           inside(little_endian<4>(fields + AT_CREATOR_OFFSET), little_endian<4>(fields + AT_CREATOR_BYTES), size);
}

// Fields are stored before they are judged, so that after a fault header still holds those read so
// far. The creator, flags and chunks are set only when all else is sound. The magic is not tested
// here.
two_mg_fault read_two_mg_header(std::span<const unsigned char> file, two_mg_header &header)
{
    if (file.size() < TWO_MG_HEADER_BYTES) {
        return two_mg_short_header;
    }
    const unsigned char *fields = file.data();
    header.header_bytes = little_endian<2>(fields + AT_HEADER_BYTES);
    header.version = little_endian<2>(fields + AT_VERSION);
    header.format = little_endian<4>(fields + AT_FORMAT);
    header.blocks = little_endian<4>(fields + AT_BLOCKS);
    header.data_offset = little_endian<4>(fields + AT_DATA_OFFSET);
    header.data_bytes = little_endian<4>(fields + AT_DATA_BYTES);
    if (!header_length(header.header_bytes) || header.version != VERSION || header.data_offset < header.header_bytes) {
        return two_mg_bad_header;
    }
    if (header.format > two_mg_nibbles) {
        return two_mg_bad_format;
    }
    // Some writers of ProDOS-order files give only the block count.
    const std::uint64_t data_bytes = data_bytes_of(header.format, header.data_bytes, header.blocks);
    const std::size_t track_bytes = header.format == two_mg_nibbles ? NIB_TRACK_BYTES : BYTES_TRACK;
    // The size is held against 40 tracks before it is narrowed: 163,840 bytes of sectors or
    // 266,240 of nibbles. Anything larger counts as 0 tracks and is refused below, though
    // data_bytes is narrowed first.
    header.tracks =
        data_bytes <= TRACKS_40 * track_bytes ? whole_tracks(static_cast<std::size_t>(data_bytes), track_bytes) : 0;
    // Stored back so that a size worked out from the blocks serves the bounds check below,
    // keep_chunks and later users of header alike.
    header.data_bytes = static_cast<std::uint32_t>(data_bytes);
    if (header.tracks == 0) {
        return two_mg_not_a_disk;
    }
    if (header.data_offset > file.size() || header.data_bytes > file.size() - header.data_offset) {
        return two_mg_cut_short;
    }
    std::memcpy(header.creator, fields + AT_CREATOR, sizeof header.creator);
    // Only the bits named above are kept, so a file written with these flags carries no others
    // over.
    header.flags = little_endian<4>(fields + AT_FLAGS) & (LOCKED | VOLUME_GIVEN | VOLUME);
    keep_chunks(file, header);
    return two_mg_sound;
}

// Lays out the header, the disk's data, the comment and the creator's data in that order, and
// returns where the last of them ends. The file written is in ProDOS order whatever format the
// source had.
std::size_t encode_two_mg(const track_data *prodos, std::size_t tracks, const two_mg_header *kept, unsigned char *file)
{
    const std::size_t data_bytes = tracks * BYTES_TRACK;
    // A source of nibbles becomes a file of sectors here, so its creator and creator's data are
    // not carried over; its comment and flags still are.
    const bool as_they_stand = kept != nullptr && kept->format != two_mg_nibbles;
    // Zeros stand for whatever is not set below: the flags without a source, and the offset and
    // length of a chunk that is not written.
    std::memset(file, 0, TWO_MG_HEADER_BYTES);
    std::memcpy(file, MAGIC, MAGIC_BYTES);
    const void *creator = as_they_stand ? static_cast<const void *>(kept->creator) : CREATOR;
    std::memcpy(file + AT_CREATOR, creator, MAGIC_BYTES);
    put_little_endian<2>(file + AT_HEADER_BYTES, TWO_MG_HEADER_BYTES);
    put_little_endian<2>(file + AT_VERSION, VERSION);
    put_little_endian<4>(file + AT_FORMAT, two_mg_ProDOS);
    // A disk of 35 tracks gives 143,360 / 512 = 280 blocks.
    put_little_endian<4>(file + AT_BLOCKS, static_cast<std::uint32_t>(data_bytes / BLOCK_BYTES));
    put_little_endian<4>(file + AT_DATA_OFFSET, TWO_MG_HEADER_BYTES);
    put_little_endian<4>(file + AT_DATA_BYTES, static_cast<std::uint32_t>(data_bytes));
    std::memcpy(file + TWO_MG_HEADER_BYTES, prodos, data_bytes);
    std::size_t size = TWO_MG_HEADER_BYTES + data_bytes;
    if (kept == nullptr) {
        return size;
    }
    put_little_endian<4>(file + AT_FLAGS, kept->flags);
    // Captures size by reference, so that each chunk goes where the file ends so far and moves
    // that end on for the next.
    const auto put_chunk = [file, &size](std::size_t fields, const unsigned char *bytes, std::size_t count) {
        if (bytes == nullptr) {
            return;
        }
        put_little_endian<4>(file + fields, static_cast<std::uint32_t>(size));
        put_little_endian<4>(file + fields + 4, static_cast<std::uint32_t>(count));
        std::memcpy(file + size, bytes, count);
        size += count;
    };
    put_chunk(AT_COMMENT_OFFSET, kept->comment, kept->comment_bytes);
    if (as_they_stand) {
        put_chunk(AT_CREATOR_OFFSET, kept->creator_data, kept->creator_data_bytes);
    }
    return size;
}
