#include "rbf/printable.h"

namespace {

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE = 0x7f;
constexpr unsigned char FIRST_C1 = 0x80; // of Latin-1, and the first code point of UTF-8's
constexpr unsigned char LAST_C1 = 0x9f;
constexpr unsigned char CONTINUATION_MASK = 0xc0;
constexpr unsigned char CONTINUATION = 0x80;
constexpr unsigned BITS_PER_CONTINUATION = 6;
constexpr unsigned char CONTINUATION_BITS = 0x3f;

bool continues(unsigned char c)
{
    return (c & CONTINUATION_MASK) == CONTINUATION;
}

// The length of the well-formed UTF-8 sequence that text begins with, lead
// byte and all (no overlong form, no surrogate, nothing past U+10FFFF), and
// the code point it encodes; 0 when it begins with none.
std::size_t utf8_length(const unsigned char *text, unsigned &code_point)
{
    struct lead {
        unsigned char first, last; // the lead bytes of this length
        unsigned char length;
        unsigned char low, high; // where the second byte may lie
    };
    constexpr lead LEADS[] = {
        {0xc2, 0xdf, 2, 0x80, 0xbf}, {0xe0, 0xe0, 3, 0xa0, 0xbf}, {0xe1, 0xec, 3, 0x80, 0xbf},
        {0xed, 0xed, 3, 0x80, 0x9f}, {0xee, 0xef, 3, 0x80, 0xbf}, {0xf0, 0xf0, 4, 0x90, 0xbf},
        {0xf1, 0xf3, 4, 0x80, 0xbf}, {0xf4, 0xf4, 4, 0x80, 0x8f},
    };
    constexpr unsigned char LEAD_BITS[] = {0, 0, 0x1f, 0x0f, 0x07};
    for (const lead &form : LEADS) {
        if (text[0] < form.first || text[0] > form.last) {
            continue;
        }
        if (text[1] < form.low || text[1] > form.high) {
            return 0;
        }
        code_point = text[0] & LEAD_BITS[form.length];
        for (std::size_t i = 1; i < form.length; ++i) {
            if (!continues(text[i])) {
                return 0;
            }
            code_point = code_point << BITS_PER_CONTINUATION | (text[i] & CONTINUATION_BITS);
        }
        return form.length;
    }
    return 0;
}

} // namespace

shown_character first_character(const char *text)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, read unsigned
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const unsigned char c = bytes[0];
    if (c < FIRST_C1) {
        return {1, c < FIRST_PRINTABLE || c == DELETE};
    }
    unsigned code_point = 0;
    const std::size_t length = utf8_length(bytes, code_point);
    if (length > 0) {
        return {length, code_point <= LAST_C1};
    }
    return {1, c <= LAST_C1};
}

std::size_t copy_printable(const char *text, char *out, std::size_t size)
{
    std::size_t at = 0;
    for (const char *c = text; *c != '\0';) {
        const shown_character next = first_character(c);
        const std::size_t length = next.control ? 1 : next.length;
        if (at + length >= size) {
            break;
        }
        for (std::size_t i = 0; i < length; ++i) {
            out[at + i] = next.control ? '?' : c[i];
        }
        at += length;
        c += next.length;
    }
    out[at] = '\0';
    return at;
}

char printable(unsigned char c)
{
    const char text[] = {static_cast<char>(c), '\0'};
    return first_character(text).control ? '?' : static_cast<char>(c);
}
