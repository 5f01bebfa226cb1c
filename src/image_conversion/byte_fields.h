// Numbers as the forms store them: RBF volumes big-endian, WOZ and 2MG
// headers little-endian, each in a field of a fixed count of bytes.
#ifndef SKEWDISK_IMAGE_CONVERSION_BYTE_FIELDS_H
#define SKEWDISK_IMAGE_CONVERSION_BYTE_FIELDS_H

#include <cstddef>
#include <cstdint>

constexpr unsigned BITS_PER_BYTE = 8;

inline std::uint32_t big_endian(const unsigned char *bytes, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << BITS_PER_BYTE) | bytes[i];
    }
    return value;
}

template <std::size_t COUNT> std::uint32_t little_endian(const unsigned char *bytes)
{
    static_assert(COUNT <= sizeof(std::uint32_t));
    std::uint32_t value = 0;
    for (std::size_t i = COUNT; i > 0; --i) {
        value = (value << BITS_PER_BYTE) | bytes[i - 1];
    }
    return value;
}

template <std::size_t COUNT> void put_little_endian(unsigned char *bytes, std::uint32_t value)
{
    static_assert(COUNT <= sizeof(std::uint32_t));
    for (std::size_t i = 0; i < COUNT; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (BITS_PER_BYTE * i));
    }
}

#endif
