// The marker a salvage writes in place of a sector that could not be read:
// printable text that names the sector by its track and its physical
// sector (as its address field numbers it), "UNREADABLE track 17 sector 5 ",
// repeated to fill the 256 bytes. A user who opens a file that the damage
// hits sees where it came from, and a program can tell the sector apart.
#ifndef SKEWDISK_IMAGE_CONVERSION_SALVAGE_MARKER_H
#define SKEWDISK_IMAGE_CONVERSION_SALVAGE_MARKER_H

#include "image_conversion/disk_geometry.h"

#include <cstddef>

// Where on the disk a marked sector came from.
struct marked_place {
    std::size_t track;
    std::size_t sector; // physical
};

// Fills sector, BYTES_SECTOR bytes, with the marker of physical sector
// place.sector of track place.track, each below the geometry's bounds.
void write_salvage_marker(unsigned char *sector, marked_place place);

// True when sector holds exactly the marker that write_salvage_marker
// writes for some track and physical sector of a disk of 35 tracks or 40;
// place then names them. Any other bytes, even a marker cut short or with one byte changed,
// are no marker.
bool read_salvage_marker(const unsigned char *sector, marked_place &place);

#endif
