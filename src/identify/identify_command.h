// The command that ends skewdisk-identify's line for an image, quoted for
// sh, or on Windows for cmd.exe, so that any file name stays one word and
// cannot break the line.
#ifndef SKEWDISK_IDENTIFY_IDENTIFY_COMMAND_H
#define SKEWDISK_IDENTIFY_IDENTIFY_COMMAND_H

#include "forms/merge_read.h"
#include "identify/identify_image.h"

#include <cstddef>

// The skewdisk that the commands printed run: "skewdisk" unless given, as
// when one is on PATH; command is kept, not copied.
void name_skewdisk(const char *command);

// The other captures of the image's disk that the commands name with
// --also, before the image; none unless given. Kept, not copied.
void name_captures(const char *const *names, std::size_t count);

// The one command that converts the image (or undoes a conversion made
// once too often, or takes its sectors out of their form as they are),
// word by word: the text's line and --json's array are both made of it,
// so that they cannot differ. words[0] is "skewdisk"; a word that names a
// file as given (the image's, or a capture's) is named, which the line
// quotes for the shell; no words where no call fits.
constexpr std::size_t MOST_COMMAND_WORDS = 8 + 2 * MOST_CAPTURES;
struct command_words {
    const char *lead; // what the line says before the command: "convert it with"
    std::size_t count;
    const char *words[MOST_COMMAND_WORDS];
    bool named[MOST_COMMAND_WORDS];
};
command_words fitting_command(const char *file_name, const image_facts &facts);

// Prints, after the line's account of the image, the command, or why
// there is none. A member of an archive is named as it is once taken out,
// its name in the archive, and the line says so.
void print_command(const char *file_name, const image_facts &facts, bool member = false);

#endif
