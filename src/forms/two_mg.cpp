#include "forms/two_mg.h"

#include "forms/nib.h"
#include "image_conversion/byte_fields.h"

#include <cstring>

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
constexpr std::size_t AT_BLOCKS = 0x14;
constexpr std::size_t AT_DATA_OFFSET = 0x18;
constexpr std::size_t AT_DATA_BYTES = 0x1C;

} // namespace

bool two_mg_recognised(const unsigned char *file, std::size_t size)
{
    return size >= MAGIC_BYTES && std::memcmp(file, MAGIC, MAGIC_BYTES) == 0;
}

two_mg_fault read_two_mg_header(const unsigned char *file, std::size_t size, two_mg_header &header)
{
    if (size < TWO_MG_HEADER_BYTES) {
        return two_mg_short_header;
    }
    header.header_bytes = little_endian<2>(file + AT_HEADER_BYTES);
    header.version = little_endian<2>(file + AT_VERSION);
    header.format = little_endian<4>(file + AT_FORMAT);
    header.blocks = little_endian<4>(file + AT_BLOCKS);
    header.data_offset = little_endian<4>(file + AT_DATA_OFFSET);
    header.data_bytes = little_endian<4>(file + AT_DATA_BYTES);
    if ((header.header_bytes != TWO_MG_HEADER_BYTES && header.header_bytes != SHORT_HEADER_BYTES) ||
        header.version != VERSION || header.data_offset < header.header_bytes) {
        return two_mg_bad_header;
    }
    if (header.format > two_mg_nibbles) {
        return two_mg_bad_format;
    }
    // Some writers of ProDOS-order files give only the block count.
    if (header.format == two_mg_ProDOS && header.data_bytes == 0) {
        header.data_bytes = header.blocks * BLOCK_BYTES;
    }
    header.tracks = whole_tracks(header.data_bytes, header.format == two_mg_nibbles ? NIB_TRACK_BYTES : BYTES_TRACK);
    if (header.tracks == 0) {
        return two_mg_not_a_disk;
    }
    if (header.data_offset > size || header.data_bytes > size - header.data_offset) {
        return two_mg_cut_short;
    }
    return two_mg_sound;
}

std::size_t encode_two_mg(const track_data *prodos, std::size_t tracks, unsigned char *file)
{
    const std::size_t data_bytes = tracks * BYTES_TRACK;
    std::memset(file, 0, TWO_MG_HEADER_BYTES);
    std::memcpy(file, MAGIC, MAGIC_BYTES);
    std::memcpy(file + AT_CREATOR, CREATOR, MAGIC_BYTES);
    put_little_endian<2>(file + AT_HEADER_BYTES, TWO_MG_HEADER_BYTES);
    put_little_endian<2>(file + AT_VERSION, VERSION);
    put_little_endian<4>(file + AT_FORMAT, two_mg_ProDOS);
    put_little_endian<4>(file + AT_BLOCKS, static_cast<std::uint32_t>(data_bytes / BLOCK_BYTES));
    put_little_endian<4>(file + AT_DATA_OFFSET, TWO_MG_HEADER_BYTES);
    put_little_endian<4>(file + AT_DATA_BYTES, static_cast<std::uint32_t>(data_bytes));
    std::memcpy(file + TWO_MG_HEADER_BYTES, prodos, data_bytes);
    return TWO_MG_HEADER_BYTES + data_bytes;
}
