// The CRC-32 of a WOZ file, which reading checks, writing stores and a
// salvage sets aside.
#include "forms/woz/woz_chunks.h"

#include "forms/woz/woz.h"
#include "image_conversion/byte_fields.h"

#include <array>

namespace {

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
            crc = (crc & 1U) != 0 ? (crc >> 1U) ^ CRC_POLYNOMIAL : crc >> 1U;
        }
        tables[0][n] = crc;
    }
    for (std::size_t n = 0; n <= LOW_BYTE; ++n) {
        for (std::size_t k = 1; k < CRC_SLICES; ++k) {
            tables[k][n] = (tables[k - 1][n] >> BITS_PER_BYTE) ^ tables[0][tables[k - 1][n] & LOW_BYTE];
        }
    }
    return tables;
}

constexpr crc_tables CRC_TABLES = make_crc_tables();

// The CRC of the four bytes of word, little-endian, followed by zeros zero bytes.
std::uint32_t word_crc(std::uint32_t word, std::size_t zeros)
{
    const auto &t = CRC_TABLES;
    return t[zeros + 3][word & LOW_BYTE] ^ t[zeros + 2][(word >> BITS_PER_BYTE) & LOW_BYTE] ^
           t[zeros + 1][(word >> (2 * BITS_PER_BYTE)) & LOW_BYTE] ^ t[zeros][word >> (3 * BITS_PER_BYTE)];
}

} // namespace

std::uint32_t crc32(const unsigned char *bytes, std::size_t size)
{
    std::uint32_t crc = ~0U;
    for (; size >= CRC_SLICES; size -= CRC_SLICES, bytes += CRC_SLICES) {
        crc = word_crc(crc ^ little_endian<4>(bytes), 4) ^ word_crc(little_endian<4>(bytes + 4), 0);
    }
    for (; size > 0; --size, ++bytes) {
        crc = CRC_TABLES[0][(crc ^ *bytes) & LOW_BYTE] ^ (crc >> BITS_PER_BYTE);
    }
    return ~crc;
}

void set_aside_woz_crc(unsigned char *file)
{
    put_little_endian<4>(file + WOZ_CRC, 0);
}
