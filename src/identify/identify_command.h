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

// The one command that converts the image (or undoes a conversion made
// once too often, or takes its sectors out of their form as they are),
// word by word: the text's line and --json's array are both made of it,
// so that they cannot differ. words[0] is "skewdisk", words[file] the
// file's name as given; no words where no call fits.
constexpr std::size_t MOST_COMMAND_WORDS = 8;
struct command_words {
    const char *lead; // what the line says before the command: "convert it with"
    std::size_t count;
    std::size_t file;
    const char *words[MOST_COMMAND_WORDS];
};
command_words fitting_command(const char *file_name, const image_facts &facts);

// Prints, after the line's account of the image, the command, or why
// there is none. A member of an archive is named as it is once taken out,
// its name in the archive, and the line says so.
void print_command(const char *file_name, const image_facts &facts, bool member = false);

#endif
