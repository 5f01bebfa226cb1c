// skewdisk-identify --also: other captures of an image's disk, each read in
// turn into the program's one file buffer and folded into the image's
// sectors as skewdisk folds them (forms/merge_read.h), so that --check and
// --map tell of the disk that skewdisk --also converts.
#ifndef SKEWDISK_IDENTIFY_IDENTIFY_CAPTURES_H
#define SKEWDISK_IDENTIFY_IDENTIFY_CAPTURES_H

#include "forms/merge_read.h"
#include "identify/identify_image.h"

#include <cstddef>
#include <span>

// The captures that --also names, in the order given, borrowed from argv.
struct capture_names {
    const char *names[MOST_CAPTURES];
    std::size_t count;
};

// Reads each capture into file, whole, as its form, and folds it into the
// sectors of work and facts.read that read_image_sectors read of the image
// named image_name; record says where each sector came from. False, having
// said why on standard error, where a capture cannot be read or is not of
// the same disk.
bool fold_captures(const char *image_name, const capture_names &captures, std::span<unsigned char> file,
                   identify_work &work, image_facts &facts, merge_record &record);

// identify_image of the image named image_name, held in file as far as
// got bytes (all of it when whole), merged with its captures: read, each
// capture folded in, and the volume found in what they make, into facts,
// record saying where each sector came from. False, having said why on
// standard error, where a capture cannot be read or is not of the same
// disk; an image that cannot be read as its form is told by facts, as
// identify_image tells it.
bool identify_merged(const char *image_name, const capture_names &captures, std::span<unsigned char> file,
                     std::size_t got, bool whole, identify_work &work, image_facts &facts, merge_record &record);

// Prints, a line each after the image's name, which capture each sector
// that the image did not read well was read from: "a.woz: track 3, sector
// 5: read from b.woz".
void report_taken(const char *image_name, const capture_names &captures, const image_facts &facts,
                  const merge_record &record);

#endif
