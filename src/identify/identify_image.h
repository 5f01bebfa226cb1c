// What skewdisk-identify finds in a file: the form it is in (a bare image,
// a 2MG, a .nib or a WOZ), read through the same units as skewdisk reads
// it, and the OS-9 volume in the sectors, in whichever order they hold it.
#ifndef SKEWDISK_IDENTIFY_IMAGE_H
#define SKEWDISK_IDENTIFY_IMAGE_H

#include "finding/finding.h"
#include "forms/forms.h"

#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::uint64_t NB2_BYTES = 223440; // 35 tracks of 6,384 raw bytes: not read

// What the light test found (finding.h), the form as read, and how.
struct image_facts : volume_finding {
    form_report read; // how reading the form went
    bool nb2_size;    // a bare file of a .nb2's size, which holds nibbles
};

// The buffers identify_image works in, the caller's for as long as the
// facts are used: rbf points at the image in RBF order, in converted, of
// the volume found, or of the diagnosis made in one order. Each has room
// for a 40-track image.
struct identify_work {
    disk_image_40 sectors;   // the form's sectors, in the order its file holds them
    disk_image_40 converted; // those sectors in RBF order, as the order found reads them
    const track_data *rbf;
};

// Looks at what was read of a file (all of it when whole), reads it as its
// form, and finds the volume in every order the form allows, and in each
// order that skewdisk could have put it in by converting it once too
// often, where skewdisk can undo that.
image_facts identify_image(std::span<const unsigned char> file, bool whole, identify_work &work);

// identify_image in two halves, for an image merged with other captures of
// its disk (forms/merge_read.h). First the file's sectors, read as its
// form reads them into work.sectors in DOS order, each lost one marked,
// for the captures to be folded into: the file is not needed after. False
// where it cannot be read as its form, facts then saying why as
// identify_image's do. Then, once the captures are folded in and what is
// still lost marked, the volume found in the sectors as the file would
// hold them, whole, as identify_image finds it.
bool read_image_sectors(std::span<const unsigned char> file, bool whole, identify_work &work, image_facts &facts);
void find_merged_volume(identify_work &work, image_facts &facts);

#endif
