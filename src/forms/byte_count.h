// A count of bytes as the messages write it, in groups of three digits:
// "143,360", so that a size can be read at a glance and set beside another.
#ifndef SKEWDISK_FORMS_BYTE_COUNT_H
#define SKEWDISK_FORMS_BYTE_COUNT_H

#include <cstddef>

constexpr std::size_t BYTE_COUNT_TEXT_BYTES = 28; // 20 digits and 6 commas, and the end
using byte_count_text = char[BYTE_COUNT_TEXT_BYTES];

// Writes count into text and returns it.
const char *write_byte_count(byte_count_text &text, std::size_t count);

#endif
