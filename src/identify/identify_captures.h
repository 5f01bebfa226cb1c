// skewdisk-identify --also: other captures of an image's disk, each read in
// turn into one buffer and folded into the image's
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

// Why a capture was refused: it could not be read, or it is of another
// disk; reason gives the words that follow "cannot be read: " or "not a
// capture of the same disk as IMAGE: ".
constexpr std::size_t CAPTURE_REASON_BYTES = 256;
struct capture_refusal {
    const char *capture; // its name as given
    bool other_disk;
    char reason[CAPTURE_REASON_BYTES];
};

// identify_image of image, merged with its captures: image read as its
// form, each capture read in turn, whole, into a buffer of its own and
// folded in, and the volume found in what they make, into facts, record
// saying where each sector came from. False, refused saying why, where a
// capture cannot be read or is not of the same disk; an image that cannot
// be read as its form is told by facts, as identify_image tells it.
bool identify_merged(std::span<const unsigned char> image, bool whole, const capture_names &captures,
                     identify_work &work, image_facts &facts, merge_record &record, capture_refusal &refused);

// Prints on standard error why a capture of the image named image_name
// was refused.
void report_refusal(const char *image_name, const capture_refusal &refused);

// Prints, a line each after the image's name, which capture each sector
// that the image did not read well was read from: "a.woz: track 3, sector
// 5: read from b.woz".
void report_taken(const char *image_name, const capture_names &captures, const image_facts &facts,
                  const merge_record &record);

#endif
