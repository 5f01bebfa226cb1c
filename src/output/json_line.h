// A JSON object written as one line of JSON Lines: text exactly as its
// bytes were (escaped, and given in hex beside where they are not UTF-8, so
// that nothing is lost), and the line written in one piece or not at all.
// For the programs' --json: a script reads each line as it comes.
#ifndef SKEWDISK_OUTPUT_JSON_LINE_H
#define SKEWDISK_OUTPUT_JSON_LINE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Objects and arrays inside the line's own object, at the most.
constexpr std::size_t JSON_MOST_DEPTH = 8;

// A line being made in the caller's buffer. Once something does not fit,
// the line is full and is not written.
struct json_line {
    char *text = nullptr;
    std::size_t capacity = 0;
    std::size_t length = 0;
    std::size_t depth = 0;
    bool full = false;
    bool first[JSON_MOST_DEPTH + 1]{};   // no member yet at each depth
    char closing[JSON_MOST_DEPTH + 1]{}; // what ends the array or object open at each depth
};

// The worst a text of size bytes becomes in a line: every byte escaped as
// \u00XX, its bytes again in hex, and the quotes of both.
constexpr std::size_t JSON_ESCAPE_BYTES = 6; // \u00XX
constexpr std::size_t JSON_HEX_BYTES = 2;
constexpr std::size_t JSON_QUOTES = 4;
constexpr std::size_t json_text_bytes(std::size_t size)
{
    return (JSON_ESCAPE_BYTES + JSON_HEX_BYTES) * size + JSON_QUOTES;
}

// Starts the line's object in buffer, capacity bytes.
void json_start(json_line &line, char *buffer, std::size_t capacity);

// Each adds a member to the object or array open now; key is plain ASCII,
// and null inside an array. json_text adds "key": the text, each byte that
// is not UTF-8 as U+FFFD, each control escaped, and, where any byte was not
// UTF-8, "key_bytes": every byte in hex, so that a reader loses nothing.
void json_text(json_line &line, const char *key, const unsigned char *bytes, std::size_t size);
void json_string(json_line &line, const char *key, const char *text); // plain ASCII of this program's own
void json_number(json_line &line, const char *key, std::uint64_t value);
void json_bool(json_line &line, const char *key, bool value);
void json_null(json_line &line, const char *key);
void json_open_array(json_line &line, const char *key);
void json_open_object(json_line &line, const char *key);
void json_close(json_line &line); // the array or object opened last

// True when bytes are well-formed UTF-8: no overlong form, no surrogate,
// nothing past U+10FFFF.
bool utf8_valid(const unsigned char *bytes, std::size_t size);

// Closes the object, ends the line, and writes it in one piece; false when
// it did not fit, and nothing is written, or the write failed.
bool json_write(json_line &line, std::FILE *out);

#endif
