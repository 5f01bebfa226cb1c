// Text from an image as it may be shown: every name the findings and the
// reports print passes through here.
#ifndef SKEWDISK_RBF_PRINTABLE_H
#define SKEWDISK_RBF_PRINTABLE_H

// A character of a name from an image, or of a file's name, as it may be
// shown: control characters become '?', so that a crafted disk cannot send
// escape sequences to a terminal.
inline char printable(unsigned char c)
{
    constexpr unsigned char FIRST_PRINTABLE = ' ';
    constexpr unsigned char DELETE = 0x7f;
    return c < FIRST_PRINTABLE || c == DELETE ? '?' : static_cast<char>(c);
}

#endif
