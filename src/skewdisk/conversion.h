// What goes to the destination, made of the source's sectors: reordered
// from one order to the other, or, for -a, written in the form --to names.
#ifndef SKEWDISK_SKEWDISK_CONVERSION_H
#define SKEWDISK_SKEWDISK_CONVERSION_H

#include "platform/replace_file.h"
#include "skewdisk/source.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The buffers of a run: the file read, the images it works in and the
// file it writes. Static storage, as whole images would be a large share
// of a small stack (Windows gives 1 MB), and they must never come from the
// heap: main holds the one set and hands each step the buffers it works
// in. Any form may hold 40 tracks.
struct run_buffers {
    file_buffer file_bytes;
    disk_image_40 source_buffer; // the sectors of any form but a bare DOS-order image
    disk_image_40 destination_buffer;
    disk_image_40 scratch;
    unsigned char written_bytes[MOST_WRITTEN_BYTES];
    replace_refusal refusal; // what refused the replace, if it failed: its directory's whole name
};

struct destination_bytes {
    std::span<const unsigned char> bytes;
    // The source's rest stays after it when the two are one file: only
    // from one bare image to another.
    bool keep_rest;
    // With --salvage, the sectors read, in RBF order, and whether -o's map
    // from the Apple order put them there.
    const track_data *rbf_sectors;
    bool apple_view;
};

// Converts the sectors read as the command line asks. A form read into the
// source image is reordered where it lies: a large WOZ's run then holds the
// file and one image, no more. A bare image stays as it was read.
destination_bytes convert_sectors(const run_options &options, const source_bytes &source, const source_read &read,
                                  const std::int32_t *apple_interleave, run_buffers &buffers);

#endif
