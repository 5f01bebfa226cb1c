// 40-track images as the tests need them: a sound OS-9 volume of 640
// sectors, and what the conversion functions make of any 163,840 bytes.
#ifndef SKEWDISK_TESTS_TEST_FORTY_TRACKS_H
#define SKEWDISK_TESTS_TEST_FORTY_TRACKS_H

#include "image_conversion/image_conversion.h"
#include "test_volume.h"

#include <cstring>
#include <memory>
#include <string>

struct image_40 {
    disk_image_40 data;
};

inline std::string file_bytes(const image_40 &whole)
{
    return {reinterpret_cast<const char *>(whole.data), TOTAL_BYTES_40};
}

// The tests' small volume, named name, over all 640 sectors of a 40-track
// disk, in RBF order.
inline std::string forty_track_volume(const char *name)
{
    auto image = std::make_unique<image_40>();
    std::memset(image->data, 0, TOTAL_BYTES_40);
    test_volume_layout layout;
    layout.total_sectors = TOTAL_SECTORS_40;
    build_test_volume(image->data, name, layout);
    return file_bytes(*image);
}

// What the tool must write for a 40-track source, by the conversion itself.
inline std::string converted_40(const std::string &source, bool to_OS9)
{
    auto in = std::make_unique<image_40>();
    auto out = std::make_unique<image_40>();
    std::memcpy(in->data, source.data(), TOTAL_BYTES_40);
    (to_OS9 ? convert_tracks_to_OS9 : convert_tracks_to_apple)(in->data, out->data, APPLE_INTERLEAVE_VALUES, TRACKS_40);
    return file_bytes(*out);
}

#endif
