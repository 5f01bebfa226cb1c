// Text from an image, a file's name or an argument as it may be shown:
// every name that the findings, the reports and the messages of both
// programs print passes through here, so that a crafted disk or file name
// cannot send escape sequences to a terminal or forge a line.
#ifndef SKEWDISK_RBF_PRINTABLE_H
#define SKEWDISK_RBF_PRINTABLE_H

#include <cstddef>

// One character of a text, as it may be shown.
struct shown_character {
    std::size_t length; // its bytes: a whole UTF-8 sequence, or one byte
    bool control;       // shown as '?'
};

// The character that text, which is not empty, begins with. A control is
// one of ASCII (a byte under 0x20, or 0x7F), of UTF-8 (U+0080 to U+009F,
// C2 80 to C2 9F), or of Latin-1: a byte 0x80 to 0x9F that is no part of a
// well-formed UTF-8 sequence. Any other byte that is none is taken alone,
// as Latin-1 would read it.
shown_character first_character(const char *text);

// Copies text into out, which holds size bytes (at least 1), as it may be
// shown: each control as '?', cut before the first character that would
// not fit, and terminated. Returns the length copied.
std::size_t copy_printable(const char *text, char *out, std::size_t size);

// A byte taken alone, as first_character takes it, as it may be shown:
// '?' for a control. For the names of an RBF volume, whose every byte is
// a character below 0x80.
char printable(unsigned char c);

#endif
