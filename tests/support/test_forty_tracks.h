// Disks of more than 35 tracks as the tests need them: a sound OS-9 volume
// of 36 to 40 tracks, and what the conversion functions make of any image
// of such whole tracks.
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

inline std::string file_bytes(const image_40 &whole, std::size_t tracks = TRACKS_40)
{
    return {reinterpret_cast<const char *>(whole.data), tracks * BYTES_TRACK};
}

// The tests' small volume, named name, over all the sectors of a disk of
// tracks tracks (40 unless told), in RBF order.
inline std::string forty_track_volume(const char *name, std::size_t tracks = TRACKS_40)
{
    auto image = std::make_unique<image_40>();
    std::memset(image->data, 0, TOTAL_BYTES_40);
    test_volume_layout layout;
    layout.total_sectors = static_cast<unsigned>(tracks * SECTORS);
    build_test_volume(image->data, name, layout);
    return file_bytes(*image, tracks);
}

// What the tool must write for a source of 35 to 40 whole tracks, by the
// conversion itself.
inline std::string converted_40(const std::string &source, bool to_OS9)
{
    const std::size_t tracks = source.size() / BYTES_TRACK;
    auto in = std::make_unique<image_40>();
    auto out = std::make_unique<image_40>();
    std::memcpy(in->data, source.data(), source.size());
    (to_OS9 ? convert_tracks_to_OS9 : convert_tracks_to_apple)(in->data, out->data, APPLE_INTERLEAVE_VALUES, tracks);
    return file_bytes(*out, tracks);
}

#endif
