// What a sector that could not be read held, in words, as skewdisk
// --salvage reports it and skewdisk-identify --check names it: "LSN 277
// (track 17, sector 5) could not be read: it held bytes 0 to 255 of
// /CMDS/asm". For both programs, which must say the same of each sector.
#ifndef SKEWDISK_IDENTIFY_LOST_SECTOR_WORDS_H
#define SKEWDISK_IDENTIFY_LOST_SECTOR_WORDS_H

#include "gcr/track_codec.h"
#include "image_conversion/disk_geometry.h"
#include "rbf/volume_check.h"

#include <cstddef>
#include <cstdint>

// The longest line: a whole path, and words.
constexpr std::size_t UNREADABLE_TEXT_BYTES = MOST_PATH_BYTES + 160;

// Names sector lsn of the image checked, which holds a salvage's marker,
// in a line: where it lay and what it held, files by their whole path. A
// sector that holds no marker is named by its LSN alone. Where read, the
// faults of the reading that lost it, says that its place on the disk was
// read two ways that differ (sector_doubtful), the line says so: "LSN 277
// (track 17, sector 5) was read two ways that differ: it held ...".
void describe_unreadable(const check_result &checked, std::uint32_t lsn, char *text, const disk_faults *read = nullptr);

// Names sector lsn of image, an image in RBF order whose volume could not
// be walked: "LSN 277 (track 17, sector 5) could not be read", where it
// lay as its marker says; by its LSN alone where it holds no marker; and
// as describe_unreadable says one that read says was doubtful.
void describe_unchecked(const track_data *image, std::uint32_t lsn, char *text, const disk_faults *read = nullptr);

#endif
