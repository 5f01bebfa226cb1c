/*
 * Builds one JSON object as a single line in a buffer the caller owns, then writes it to a stream.
 * json_start comes first, each array or object opened inside must be closed, and json_write comes
 * last and adds the outer brace. Text goes through a UTF-8 check that decides what is copied,
 * escaped or replaced. Running out of room or nesting wrongly sets a flag that stays set, so
 * callers may ignore errors until json_write reports them.
 */
#include "output/json_line.h"

#include <cstring>

namespace {

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE = 0x7F;
constexpr unsigned char FIRST_NON_ASCII = 0x80;
constexpr unsigned char CONTINUATION_MASK = 0xC0;
constexpr unsigned char CONTINUATION = 0x80;
constexpr unsigned BITS_PER_CONTINUATION = 6;
constexpr unsigned char CONTINUATION_BITS = 0x3F;
constexpr unsigned LAST_C1 = 0x9F;
constexpr char HEX[] = "0123456789abcdef";
constexpr unsigned HEX_DIGIT = 0xF;
constexpr unsigned BITS_PER_DIGIT = 4;
constexpr char NOT_UTF8[] = "\\ufffd"; // the replacement character, for a byte that is no UTF-8

// The length of the well-formed UTF-8 sequence at bytes, of the size
// bytes left, and its code point; 0 when none begins there.
std::size_t sequence(const unsigned char *bytes, std::size_t size, unsigned &code_point)
{
    // The second byte's range is what rules out the ill-formed cases: E0 80 would be an overlong
    // form, ED A0 a surrogate, and F4 90 a code point above U+10FFFF.
    struct lead {
        unsigned char first, last; // the lead bytes of this length
        unsigned char length;
        unsigned char low, high; // where the second byte may lie
    };
    constexpr lead LEADS[] = {
        {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
        {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
        {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
    };
    // Indexed by the sequence's length: C3 A9 has length 2, so C3 & 1F gives 3, and 3 << 6 | 29
    // gives E9. Entries 0 and 1 are not used.
    constexpr unsigned char LEAD_BITS[] = {0, 0, 0x1F, 0x0F, 0x07};
    if (bytes[0] < FIRST_NON_ASCII) {
        code_point = bytes[0];
        return 1;
    }
    for (const lead &form : LEADS) {
        if (bytes[0] < form.first || bytes[0] > form.last) {
            continue;
        }
        // The length is tested first, so a sequence cut off by the end of the text is refused
        // before bytes[1] is read.
        if (size < form.length || bytes[1] < form.low || bytes[1] > form.high) {
            return 0;
        }
        code_point = bytes[0] & LEAD_BITS[form.length];
        for (std::size_t i = 1; i < form.length; ++i) {
            if ((bytes[i] & CONTINUATION_MASK) != CONTINUATION) {
                return 0;
            }
            code_point = code_point << BITS_PER_CONTINUATION | (bytes[i] & CONTINUATION_BITS);
        }
        return form.length;
    }
    // Reached by a stray continuation byte, by C0 and C1, and by F5 to FF.
    return 0;
}

void put(json_line &line, const char *text, std::size_t size)
{
    // Each piece goes in whole or not at all, and once one is refused none follows, so a short
    // piece cannot slip in after a gap. Because length never exceeds capacity the subtraction
    // cannot wrap, as length + size could. No terminating zero is added.
    if (line.full || size > line.capacity - line.length) {
        line.full = true;
        return;
    }
    std::memcpy(line.text + line.length, text, size);
    line.length += size;
}

void put(json_line &line, const char *text)
{
    put(line, text, std::strlen(text));
}

void put_char(json_line &line, char c)
{
    put(line, &c, 1);
}

// A character escaped as \u00XX: the controls, which JSON requires, and
// DEL and the C1 controls besides, so that a line shown on a terminal can
// send it no escape sequence.
void put_escaped(json_line &line, unsigned code_point)
{
    const char escape[] = {
        '\\', 'u', '0', '0', HEX[(code_point >> BITS_PER_DIGIT) & HEX_DIGIT], HEX[code_point & HEX_DIGIT]};
    put(line, escape, sizeof escape);
}

// The text as a JSON string, quotes and all; false when a byte of it was
// no UTF-8.
bool put_text(json_line &line, const unsigned char *bytes, std::size_t size)
{
    bool valid = true;
    put_char(line, '"');
    for (std::size_t at = 0; at < size;) {
        unsigned code_point = 0;
        const std::size_t length = sequence(bytes + at, size - at, code_point);
        const char c = static_cast<char>(bytes[at]);
        if (length == 0) {
            put(line, NOT_UTF8);
            valid = false;
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            put_char(line, '\\');
            put_char(line, c);
        } else if (c == '\n') {
            put(line, "\\n");
        } else if (c == '\r') {
            put(line, "\\r");
        } else if (c == '\t') {
            put(line, "\\t");
        } else if (code_point < FIRST_PRINTABLE || code_point == DELETE ||
                   (code_point >= FIRST_NON_ASCII && code_point <= LAST_C1)) {
            put_escaped(line, code_point);
        } else {
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, as text
            put(line, reinterpret_cast<const char *>(bytes + at), length);
        }
        // Moves by the whole sequence even when an escape was written: the C1 control 9B takes two
        // bytes, C2 9B.
        at += length;
    }
    put_char(line, '"');
    return valid;
}

void put_key(json_line &line, const char *key)
{
    // Each depth remembers whether it has had a member, so the comma goes before every one but the
    // first. A null key is for array elements. The key is copied without escaping, so it must hold
    // no quote, backslash or control character.
    if (!line.first[line.depth]) {
        put_char(line, ',');
    }
    line.first[line.depth] = false;
    if (key != nullptr) {
        put_char(line, '"');
        put(line, key);
        put(line, "\":");
    }
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the bracket that opens, then the one that closes
void open(json_line &line, const char *key, char bracket, char closing)
{
    put_key(line, key);
    put_char(line, bracket);
    // The depth must not pass JSON_MOST_DEPTH, which is the last index used in first and closing.
    // The full flag set here makes json_write refuse the line.
    if (line.depth == JSON_MOST_DEPTH) {
        line.full = true;
        return;
    }
    line.first[++line.depth] = true;
    line.closing[line.depth] = closing;
}

} // namespace

void json_start(json_line &line, char *buffer, std::size_t capacity)
{
    line.text = buffer;
    line.capacity = capacity;
    line.length = 0;
    line.depth = 0;
    // Must be cleared before the brace is put, or a reused line would refuse it. closing[0] is
    // left unset because json_write itself closes depth 0.
    line.full = false;
    line.first[0] = true;
    put_char(line, '{');
}

void json_text(json_line &line, const char *key, const unsigned char *bytes, std::size_t size)
{
    put_key(line, key);
    if (put_text(line, bytes, size) || key == nullptr) {
        return;
    }
    // The null key writes just the comma, since this key is put together from pieces below.
    put_key(line, nullptr);
    put_char(line, '"');
    put(line, key);
    put(line, "_bytes\":\"");
    for (std::size_t i = 0; i < size; ++i) {
        put_char(line, HEX[bytes[i] >> BITS_PER_DIGIT]);
        put_char(line, HEX[bytes[i] & HEX_DIGIT]);
    }
    put_char(line, '"');
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the key, then its value
void json_string(json_line &line, const char *key, const char *text)
{
    // Unlike json_text, this adds no hex member when a byte is replaced. The text must end in a
    // zero byte.
    put_key(line, key);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, read unsigned
    (void)put_text(line, reinterpret_cast<const unsigned char *>(text), std::strlen(text));
}

void json_number(json_line &line, const char *key, std::uint64_t value)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits.
    constexpr std::size_t MOST_DIGITS = 20;
    constexpr unsigned BASE = 10;
    char digits[MOST_DIGITS];
    std::size_t count = 0;
    do {
        // Digits come lowest first and fill the array from its end: 305 leaves its 3 at index 17
        // with count 3. Testing after the first digit lets 0 print as one digit.
        digits[MOST_DIGITS - ++count] = static_cast<char>('0' + value % BASE);
        value /= BASE;
    } while (value != 0);
    put_key(line, key);
    put(line, digits + MOST_DIGITS - count, count);
}

void json_bool(json_line &line, const char *key, bool value)
{
    put_key(line, key);
    put(line, value ? "true" : "false");
}

void json_null(json_line &line, const char *key)
{
    put_key(line, key);
    put(line, "null");
}

void json_open_array(json_line &line, const char *key)
{
    open(line, key, '[', ']');
}

void json_open_object(json_line &line, const char *key)
{
    open(line, key, '{', '}');
}

void json_close(json_line &line)
{
    // Depth 0 is the object json_start opened, which is json_write's to close; one close too many
    // therefore spoils the line.
    if (line.depth == 0) {
        line.full = true;
        return;
    }
    // The outer level's first flag was cleared when this one was opened, so the next member there
    // gets its comma.
    put_char(line, line.closing[line.depth--]);
}

// Applies the same test as the strings written above, so true means that json_text would add no
// hex member. Empty text is valid, and so are control characters.
bool utf8_valid(const unsigned char *bytes, std::size_t size)
{
    for (std::size_t at = 0; at < size;) {
        unsigned code_point = 0;
        const std::size_t length = sequence(bytes + at, size - at, code_point);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

bool json_write(json_line &line, std::FILE *out)
{
    // Put before the test, so that a line with no room left for these two bytes also fails. They
    // are added on every call, so a line is written once and then begun again with json_start.
    put(line, "}\n");
    if (line.full || line.depth != 0) {
        return false;
    }
    // Nothing reaches the stream unless the line is complete. Success means that the stream took
    // the bytes; an error may still show when it is flushed or closed.
    return std::fwrite(line.text, 1, line.length, out) == line.length;
}
