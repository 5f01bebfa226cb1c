// The 2MG (2IMG) form: a 64-byte header, little-endian, then the disk's
// data as a DOS-order image, a ProDOS-order image or a .nib, of 35 tracks
// or of up to 40.
// Follows the 2IMG universal disk image format description.
#ifndef SKEWDISK_FORMS_TWO_MG_H
#define SKEWDISK_FORMS_TWO_MG_H

#include "image_conversion/disk_geometry.h"

#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t TWO_MG_HEADER_BYTES = 64;

enum two_mg_format : std::uint32_t {
    two_mg_DOS = 0,
    two_mg_ProDOS = 1,
    two_mg_nibbles = 2,
};

struct two_mg_header {
    std::uint32_t header_bytes; // 64, or 52 in some files
    std::uint32_t version;
    std::uint32_t format; // a two_mg_format when the header is sound
    std::uint32_t blocks;
    std::uint32_t data_offset;
    std::uint32_t data_bytes;
    std::size_t tracks; // that the data holds, 35 to 40, when the header is sound
    // What the file holds beside the disk's data, which a 2MG written of
    // this one keeps.
    unsigned char creator[4];          // the program that wrote it, as four characters
    std::uint32_t flags;               // locked, and the DOS volume number
    const unsigned char *comment;      // in the file; null when it has none
    std::size_t comment_bytes;         //
    const unsigned char *creator_data; // the creator's own, which only it reads
    std::size_t creator_data_bytes;    //
};

// True when file begins with the 2MG magic, "2IMG": whatever follows, the
// file is meant as one and is judged as one.
bool two_mg_recognised(std::span<const unsigned char> file);

// What is wrong with a 2MG header, or two_mg_sound.
enum two_mg_fault {
    two_mg_sound,
    two_mg_short_header, // the file ends inside its header
    two_mg_bad_header,   // header length or version not one this form has
    two_mg_bad_format,   // image format not 0, 1 or 2
    two_mg_not_a_disk,   // data not the size of a disk of 35 to 40 tracks in that format
    two_mg_cut_short,    // data runs past the end of the file
};

// True when a file that begins with the magic holds a 2MG header: its
// header length and version are a 2MG's, or its offsets and lengths (data,
// comment, creator's data) fit the file. A file that only begins with the
// magic, as an image of sectors may by chance, does not.
bool two_mg_structure(std::span<const unsigned char> file);

// Reads the header of a file two_mg_recognised accepted, and checks that
// its data is one whole disk of 35 to 40 tracks inside the file. Its
// comment and its creator's data are kept where each lies whole in the
// file past the disk's data, apart from the other.
two_mg_fault read_two_mg_header(std::span<const unsigned char> file, two_mg_header &header);

// Writes the tracks tracks of a ProDOS-order image as a 2MG file of image
// format 1, 8 blocks a track (280 for 35), its data at offset 64; returns
// the file's size. Where kept is not null, the header of the 2MG the
// sectors were read from, its flags and comment are kept after the data;
// and where those sectors were its data as they stand, not nibbles this
// tool decoded, so are its creator and the creator's data. Otherwise the
// creator is this tool's, SKEW.
std::size_t encode_two_mg(const track_data *prodos, std::size_t tracks, const two_mg_header *kept, unsigned char *file);

#endif
