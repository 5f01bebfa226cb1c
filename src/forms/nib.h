// The .nib form: 35 tracks of 6,656 bytes, each the nibbles of one turn of
// the track starting anywhere, sync bytes as plain FF, padded with FF.
// There is no published description of it: this is the form as
// emulators and nibble copiers write it.
#ifndef SKEWDISK_FORMS_NIB_H
#define SKEWDISK_FORMS_NIB_H

#include "gcr/track_codec.h"
#include "image_conversion/disk_geometry.h"

#include <cstddef>

constexpr std::size_t NIB_TRACK_BYTES = 6656;
constexpr std::size_t NIB_BYTES = TRACKS * NIB_TRACK_BYTES; // 232,960

// A .nib by its size and its contents: exactly NIB_BYTES, and an address
// field that reads cleanly somewhere in it. A bare image of sectors never
// passes.
bool nib_recognised(const unsigned char *file, std::size_t size);

// Reads the NIB_BYTES of file into physical order; faults says, for every
// sector, whether it was read. Returns the number of sectors not read.
std::size_t decode_nib(const unsigned char *file, track_data *physical, disk_faults &faults);

// Writes physical as NIB_BYTES at file.
void encode_nib(const track_data *physical, unsigned char *file);

#endif
