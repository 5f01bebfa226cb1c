// A whole disk image as the tests hold it: on the heap, 140 KB at a time.
#ifndef SKEWDISK_TESTS_TEST_IMAGE_H
#define SKEWDISK_TESTS_TEST_IMAGE_H

#include "image_conversion/image_conversion.h"

#include <cstring>
#include <memory>
#include <string>

struct image {
    disk_image data;
};

inline std::unique_ptr<image> new_image(unsigned char fill = 0)
{
    auto result = std::make_unique<image>();
    std::memset(result->data, fill, TOTAL_BYTES);
    return result;
}

// The image's bytes as a file holds them.
inline std::string file_bytes(const image &whole)
{
    return {reinterpret_cast<const char *>(whole.data), TOTAL_BYTES};
}

// What the tool must write for source, computed by the conversion itself.
inline std::string converted(const std::string &source, bool to_OS9)
{
    auto in = new_image();
    auto out = new_image();
    std::memcpy(in->data, source.data(), TOTAL_BYTES);
    (to_OS9 ? convert_to_OS9 : convert_to_apple)(in->data, out->data, APPLE_INTERLEAVE_VALUES);
    return file_bytes(*out);
}

#endif
