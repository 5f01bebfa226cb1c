// What skewdisk-identify finds in a file: the form it is in (a bare image,
// a 2MG, a .nib or a WOZ), read through the same units as skewdisk reads
// it, and the OS-9 volume in the sectors, in whichever order they hold it.
#ifndef SKEWDISK_IDENTIFY_IMAGE_H
#define SKEWDISK_IDENTIFY_IMAGE_H

#include "forms/forms.h"
#include "rbf/rbf_volume.h"

#include <cstddef>
#include <cstdint>

enum sector_order {
    sectors_none,
    sectors_RBF,
    sectors_DOS, // Apple ][ "The Mill" order
    sectors_ProDOS,
    // Converted once too often: sound in neither order read directly, and
    // given back by converting it the other way.
    sectors_RBF_twice, // an image in RBF order given -o: -a undoes it
    sectors_DOS_twice, // one in Apple order given -a: -o undoes it
};

// An order that one conversion too many made.
constexpr bool converted_twice(sector_order order)
{
    return order == sectors_RBF_twice || order == sectors_DOS_twice;
}

enum volume_search {
    volume_unread,    // the file could not be read as its form at all
    volume_absent,    // sectors, but no OS-9 volume in any order: diagnosis says why
    volume_ambiguous, // a volume in more than one order
    volume_present,   // order says where
};

constexpr std::uint64_t NB2_BYTES = 223440; // 35 tracks of 6,384 raw bytes: not read

struct image_facts {
    disk_form form;          // dsk for any bare image
    std::size_t tracks;      // that the disk holds, 35 to 40 (form_report's)
    form_report read;        // how reading the form went
    sector_order file_order; // a 2MG of sectors: what its header says; DOS for nibbles
    volume_search search;
    sector_order order; // where the volume was found; when none was, where the
                        // diagnosis was made (none when orders tie)
    rbf_volume volume;
    volume_diagnosis diagnosis; // when no volume was found: the reading that got furthest,
                                // of the orders read directly
    bool nb2_size;              // a bare file of a .nb2's size, which holds nibbles
};

// The buffers identify_image works in, the caller's for as long as the
// facts are used: rbf points at the volume found, in RBF order, in one of
// the two converted images. Each has room for a 40-track image.
struct identify_work {
    disk_image_40 sectors;      // the form's sectors, in the order its file holds them
    disk_image_40 converted[2]; // the order being tried, and the one that held the volume
    disk_image_40 scratch;
    const track_data *rbf;
};

// Looks at the first got bytes of a file (all of it when whole), reads it
// as its form, and finds the volume in every order the form allows, and in
// each order that skewdisk could have put it in by converting it once too
// often, where skewdisk can undo that.
image_facts identify_image(const unsigned char *file, std::size_t got, bool whole, identify_work &work);

#endif
