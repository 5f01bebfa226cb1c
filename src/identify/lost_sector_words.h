// What a sector that could not be read held, in words, as skewdisk
// --salvage reports it and skewdisk-identify --check names it: "LSN 277
// (track 17, sector 5) could not be read: it held bytes 0 to 255 of
// /CMDS/asm". For both programs, which must say the same of each sector.
#ifndef SKEWDISK_IDENTIFY_LOST_SECTOR_WORDS_H
#define SKEWDISK_IDENTIFY_LOST_SECTOR_WORDS_H

#include "image_conversion/disk_geometry.h"
#include "rbf/volume_check.h"

#include <cstddef>
#include <cstdint>

// The longest line: a whole path, and words.
constexpr std::size_t UNREADABLE_TEXT_BYTES = MOST_PATH_BYTES + 160;

// Names sector lsn of the image checked, which holds a salvage's marker,
// in a line: where it lay and what it held, files by their whole path. A
// sector that holds no marker is named by its LSN alone.
void describe_unreadable(const check_result &checked, std::uint32_t lsn, char *text);

// Names sector lsn of image, an image in RBF order whose volume could not
// be walked: "LSN 277 (track 17, sector 5) could not be read", where it
// lay as its marker says; by its LSN alone where it holds no marker.
void describe_unchecked(const track_data *image, std::uint32_t lsn, char *text);

#endif
