// skewdisk's own texts, as its tests expect them byte for byte.
#ifndef SKEWDISK_TESTS_MESSAGES_H
#define SKEWDISK_TESTS_MESSAGES_H

#include <string>

// Spells out skewdisk's texts as literals, so a test comparing against them notices a change to a
// single space or newline. The fixed messages stand alone, while misused joins a caller's
// complaint to the usage text and the options help. Being const at namespace scope, each string is
// private to the source that includes it, so several tests can link together.
const std::string USAGE = "Syntax : skewdisk <source file> <destination file> <option>\n"
                          "\n"
                          "Options: -a (convert OS9 dsk image to Apple ][ \"The Mill\" format)\n"
                          "         -o (convert Apple ][ \"The Mill\" OS9 DSK image to OS9 format)\n";
// SKEWDISK_VERSION has to be a string literal macro defined before this point, since it is joined
// to its neighbours at compile time; a bare number would not compile.
const std::string BANNER = "skewdisk " SKEWDISK_VERSION " - OS-9 disk image sector order converter\n";
// Starts with a newline because USAGE ends with just one: appended to it, this leaves a blank line
// between the two.
const std::string FORMS_HELP = "\n"
                               "Before the three arguments:\n"
                               "  --from FORM  the source is FORM, on the Apple side; without it, a WOZ, 2MG or\n"
                               "               .nib file is known by its content, and anything else is a dsk\n"
                               "  --to FORM    write the destination of -a as FORM (dsk unless given); from a\n"
                               "               --from FORM, -a changes only the form, not the sectors' order\n"
                               "  --force      convert as asked, even a source whose OS-9 volume lies in\n"
                               "               another order, form or geometry than the call reads\n"
                               "  --salvage    write what can be read of a damaged disk, each lost sector\n"
                               "               marked, and end with status 2\n"
                               "  --also FILE  another capture of the same disk, in any form: each sector is\n"
                               "               taken from the first that reads it well; given up to 8 times\n"
                               "  -v, --verbose  say on standard error why a file could not be used, and\n"
                               "               which --also file each sector not the source's was read from\n"
                               "  --           end the options\n"
                               "\n"
                               "Forms: dsk  bare image in DOS order, which is Apple ][ \"The Mill\" order\n"
                               "       po   bare image in ProDOS order\n"
                               "       2mg  2MG file (DOS order, ProDOS order or nibbles)\n"
                               "       nib  .nib nibble image, 35 to 40 tracks of 6,656 bytes\n"
                               "       woz  WOZ 1 or 2 disk image (skewdisk writes WOZ 2)\n"
                               "       Named in any case; also do for dsk, 2img for 2mg, nibble for nib.\n";
// The space before the first newline counts in a comparison. The blank line at the end leaves room
// for text to follow.
const std::string WRONG_OPTION = "\nERROR! Wrong Option. \n\n";
// This and the three after it end in a single newline, unlike WRONG_OPTION.
const std::string NO_SOURCE = "\nERROR! Unable to Open Source File.\n";
const std::string NO_READ = "\nERROR! Unable to read Source File.\n";
const std::string NO_DESTINATION = "\nERROR! Unable to Open Destination File.\n";
const std::string NO_WRITE = "\nERROR! Unable to Write Destination File Write.\n";

// A usage error of the options: what is wrong, the usage text, the options.
inline std::string misused(const std::string &complaint)
{
    // The complaint brings its own full stop but no newline: "Bad form." gives "\nERROR! Bad
    // form.\n\nSyntax : ...".
    return "\nERROR! " + complaint + "\n\n" + USAGE + FORMS_HELP;
}

#endif
