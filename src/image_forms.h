// The forms in which an OS-9 disk image reaches a user: a bare image in RBF
// order, in DOS order (which is Apple ][ "The Mill" order) or in ProDOS
// order; a 2MG file holding one of those behind its header; or a nibble
// image, which holds raw disk bytes rather than sectors.
#ifndef SKEWDISK_IMAGE_FORMS_H
#define SKEWDISK_IMAGE_FORMS_H

#include "rbf_volume.h"

#include <cstddef>
#include <cstdint>

enum image_form {
    form_short,     // too short for a disk, and no 2MG file
    form_unknown,   // sectors, but no OS-9 volume in any order
    form_ambiguous, // a volume in more than one order
    form_bare,      // a bare image: sector_order says which
    form_2mg,       // a 2MG file: sector_order says how its data is ordered
    form_2mg_other, // a 2MG file whose data is no 140 KB disk, or holds no volume
    form_nibbles,   // the size of a nibble image
};

enum sector_order {
    sectors_none,
    sectors_RBF,
    sectors_DOS, // Apple ][ "The Mill" order
    sectors_ProDOS,
};

constexpr std::uint32_t TWO_MG_HEADER_BYTES = 64;
constexpr std::uint64_t NIB_BYTES = 232960; // 35 tracks of 6,656 raw bytes
constexpr std::uint64_t NB2_BYTES = 223440; // 35 tracks of 6,384

struct image_facts {
    image_form form;
    sector_order order;        // where the volume was found
    sector_order header_order; // a 2MG file: what its header says
    std::uint32_t data_offset; // a 2MG file: where its data starts
    bool data_at_end;          // a 2MG file: nothing follows its data
    std::uint64_t size;        // the file's size, when it was read whole
    rbf_volume volume;
};

// Looks at the first got bytes of a file (all of it when whole) and finds
// the volume in every order that the form allows. When one is found,
// rbf_image holds it in RBF order; scratch is used on the way.
image_facts identify_image(const unsigned char *file, std::size_t got, bool whole, track_data *rbf_image,
                           track_data *scratch);

#endif
