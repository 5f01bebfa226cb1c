// Recognising an OS-9 volume in an image in RBF order, from its
// identification sector (LSN 0) and its root directory. The other orders
// are read into RBF order first (image_forms.h), so each is tried alike.
#ifndef SKEWDISK_RBF_VOLUME_H
#define SKEWDISK_RBF_VOLUME_H

#include "disk_geometry.h"

#include <cstdint>

constexpr std::size_t VOLUME_NAME_BYTES = 32; // DD.NAM, its last character marked by bit 7

struct rbf_volume {
    std::uint32_t total_sectors;      // DD.TOT
    char name[VOLUME_NAME_BYTES + 1]; // DD.NAM without its mark, terminated
};

// Reads the volume of an image in RBF order; false unless its
// identification sector and root directory are plausible.
bool find_volume(const track_data *rbf_image, rbf_volume *volume);

#endif
