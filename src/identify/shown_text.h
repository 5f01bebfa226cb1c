// Text from an image, a file's name or an argument printed as it may be
// shown (rbf/printable.h): each control as '?', every other character as
// it is, so that a name cannot send escape sequences to a terminal or
// forge a line. One printer for the three programs, each of which names
// files and volumes on its lines, so that none shows a name otherwise.
#ifndef SKEWDISK_IDENTIFY_SHOWN_TEXT_H
#define SKEWDISK_IDENTIFY_SHOWN_TEXT_H

#include <cstdio>

void print_shown(std::FILE *out, const char *text);

#endif
