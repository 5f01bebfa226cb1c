#include "forms/byte_count.h"

const char *write_byte_count(byte_count_text &text, std::size_t count)
{
    constexpr std::size_t DIGITS_PER_GROUP = 3;
    constexpr std::size_t BASE = 10;
    // Written from the end, a comma before each group of three but the first.
    std::size_t at = BYTE_COUNT_TEXT_BYTES - 1;
    text[at] = '\0';
    std::size_t digits = 0;
    do {
        if (digits > 0 && digits % DIGITS_PER_GROUP == 0) {
            text[--at] = ',';
        }
        text[--at] = static_cast<char>('0' + count % BASE);
        count /= BASE;
        ++digits;
    } while (count > 0);
    std::size_t to = 0;
    while (text[at] != '\0') {
        text[to++] = text[at++];
    }
    text[to] = '\0';
    return &text[0];
}
