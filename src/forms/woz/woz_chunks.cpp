// The CRC-32 of a WOZ file, which reading checks, writing stores and a
// salvage sets aside; and the entry TMAP names for a track.
#include "forms/woz/woz_chunks.h"

#include "forms/woz/woz.h"
#include "image_conversion/byte_fields.h"

#include <array>
#include <span>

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

// The register after the eight bytes at bytes.
inline std::uint32_t slice(std::uint32_t crc, const unsigned char *bytes)
{
    return word_crc(crc ^ little_endian<4>(bytes), 4) ^ word_crc(little_endian<4>(bytes + 4), 0);
}

// The register after bytes, from crc.
std::uint32_t run(std::uint32_t crc, std::span<const unsigned char> bytes)
{
    std::size_t at = 0;
    for (; bytes.size() - at >= CRC_SLICES; at += CRC_SLICES) {
        crc = slice(crc, bytes.data() + at);
    }
    for (; at < bytes.size(); ++at) {
        crc = CRC_TABLES[0][(crc ^ bytes[at]) & LOW_BYTE] ^ (crc >> BITS_PER_BYTE);
    }
    return crc;
}

// The register is a polynomial modulo CRC_POLYNOMIAL's, its bit 31 the
// constant term, and a zero byte multiplies it by x^8. The product of two:
constexpr unsigned CONSTANT_BIT = 31;
constexpr std::uint32_t CONSTANT_TERM = 1U << CONSTANT_BIT;

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a product, the same either way round
constexpr std::uint32_t product(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t sum = 0;
    for (std::uint32_t term = CONSTANT_TERM; term != 0; term >>= 1U) {
        if ((a & term) != 0) {
            sum ^= b;
        }
        b = (b & 1U) != 0 ? (b >> 1U) ^ CRC_POLYNOMIAL : b >> 1U;
    }
    return sum;
}

// Entry k: what 2^k zero bytes multiply the register by.
constexpr std::size_t SIZE_BITS = 64;
using zero_powers = std::array<std::uint32_t, SIZE_BITS>;

constexpr zero_powers make_zero_powers()
{
    zero_powers powers{};
    powers[0] = CONSTANT_TERM >> BITS_PER_BYTE; // x^8
    for (std::size_t k = 1; k < SIZE_BITS; ++k) {
        powers[k] = product(powers[k - 1], powers[k - 1]);
    }
    return powers;
}

constexpr zero_powers ZERO_POWERS = make_zero_powers();

// The register after count zero bytes.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a register, then a length
std::uint32_t after_zeros(std::uint32_t crc, std::size_t count)
{
    for (std::size_t k = 0; count != 0; ++k, count >>= 1U) {
        if ((count & 1U) != 0) {
            crc = product(crc, ZERO_POWERS[k]);
        }
    }
    return crc;
}

} // namespace

// The two halves at once, each step of each waiting only on its own last,
// so that their lookups overlap: the register is linear, so the whole's is
// the first half's carried on over as many zero bytes as the second holds,
// XORed with the second's own from 0.
std::uint32_t crc32(std::span<const unsigned char> bytes)
{
    const std::size_t half = bytes.size() / 2 / CRC_SLICES * CRC_SLICES;
    std::uint32_t first = ~0U;
    std::uint32_t second = 0;
    for (std::size_t at = 0; at < half; at += CRC_SLICES) {
        first = slice(first, bytes.data() + at);
        second = slice(second, bytes.data() + half + at);
    }
    second = run(second, bytes.subspan(2 * half));
    return ~(after_zeros(first, bytes.size() - half) ^ second);
}

unsigned char map_entry(const unsigned char *map, std::size_t track)
{
    const std::size_t quarter = 4 * track;
    if (map[quarter] != NO_TRACK) {
        return map[quarter];
    }
    if (map[quarter + 1] != NO_TRACK) {
        return map[quarter + 1];
    }
    return track > 0 ? map[quarter - 1] : NO_TRACK;
}

void set_aside_woz_crc(unsigned char *file)
{
    put_little_endian<4>(file + WOZ_CRC, 0);
}
