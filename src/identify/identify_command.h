// The command that ends skewdisk-identify's line for an image, quoted for
// sh, or on Windows for cmd.exe, so that any file name stays one word and
// cannot break the line.
#ifndef SKEWDISK_IDENTIFY_IDENTIFY_COMMAND_H
#define SKEWDISK_IDENTIFY_IDENTIFY_COMMAND_H

#include "identify/identify_image.h"

#include <cstddef>

// The skewdisk that the commands printed run: "skewdisk" unless given, as
// when one is on PATH; command is kept, not copied.
void name_skewdisk(const char *command);

// The other captures of the image's disk that the commands printed name
// with --also, before the image; none unless given. Kept, not copied.
void name_captures(const char *const *names, std::size_t count);

// Prints, after the line's account of the image, the one command that
// converts it (or undoes a conversion made once too often, or takes its
// sectors out of their form as they are), or why there is none.
void print_command(const char *file_name, const image_facts &facts);

#endif
