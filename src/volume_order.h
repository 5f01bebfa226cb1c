// Telling which sector order an image is in, from the OS-9 file system on
// it: its identification sector (LSN 0) and its root directory sit in
// different blocks of the file in the two orders.
#ifndef SKEWDISK_VOLUME_ORDER_H
#define SKEWDISK_VOLUME_ORDER_H

#include "image_conversion.h"

#include <cstdint>

constexpr std::size_t VOLUME_NAME_BYTES = 32; // DD.NAM, its last character marked by bit 7

struct rbf_volume {
    std::uint32_t total_sectors;      // DD.TOT
    char name[VOLUME_NAME_BYTES + 1]; // DD.NAM without its mark, terminated
};

enum image_order {
    order_unknown,   // neither order holds a plausible OS-9 volume
    order_RBF,       // convert with -a for an Apple-order image
    order_apple,     // convert with -o for an RBF-order image
    order_ambiguous, // both orders hold one
};

// Reads the volume of an image in RBF order; false unless its
// identification sector and root directory are plausible.
bool find_volume(const track_data *rbf_image, rbf_volume *volume);

// Tries image in both orders, reading the Apple one through convert_to_OS9
// into scratch. volume describes what was found when the answer is
// order_RBF or order_apple.
image_order identify_order(const track_data *image, track_data *scratch, rbf_volume *volume);

#endif
