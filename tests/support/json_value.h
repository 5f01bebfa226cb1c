// A small JSON reader for the tests of what the programs write for
// scripts: one line parsed into a value, strictly, as a script's parser
// would (RFC 8259), so that a line that is not JSON fails the test.
#ifndef SKEWDISK_TESTS_JSON_VALUE_H
#define SKEWDISK_TESTS_JSON_VALUE_H

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Turns JSON text into a tree of values that a test can look up by key or index. The parser walks
// one string with a single read position, calling itself for each nested array element or object
// member, and the first thing it cannot accept throws with the byte reached. In the resulting
// value, kind says which of the other fields was filled, the rest keeping their defaults. The line
// splitter at the end gives each line a parser of its own, so a byte in an error message counts
// from the start of that line.
struct json_value {
    enum kind_t { null_value, boolean, number, text, array, object } kind = null_value;
    bool truth = false;
    double figure = 0;
    std::string string; // UTF-8
    std::vector<json_value> items;
    std::map<std::string, json_value> members;
    std::vector<std::string> keys; // in the order written

    bool is_null() const { return kind == null_value; }
    // The member called key; throws where there is none, so that a
    // missing key fails the test that asks for it.
    const json_value &operator[](const std::string &key) const
    {
        // The lookup is harmless on a value that is not an object, since its members are empty;
        // both cases end in the same throw.
        const auto found = members.find(key);
        if (kind != object || found == members.end()) {
            throw std::runtime_error("no key " + key);
        }
        return found->second;
    }
    const json_value &operator[](std::size_t index) const { return items.at(index); }
    // The cast drops any fraction, so 2.7 counts as 2, and a value of another kind counts as 0.
    // The figure is a double, exact for whole numbers only up to 2^53, and must not be negative
    // here.
    std::uint64_t count() const { return static_cast<std::uint64_t>(figure); }
};

class json_reader {
  public:
    explicit json_reader(const std::string &text) : text_(text) {}

    // Good for one call per reader: the position is left at the end of the text, so a second call
    // fails with no value.
    json_value whole()
    {
        json_value value = read();
        space();
        if (at_ != text_.size()) {
            fail("text after the value");
        }
        return value;
    }

  private:
    // Never returning is what lets the callers go on without a return value of their own after a
    // failed check.
    [[noreturn]] void fail(const std::string &why) const
    {
        throw std::runtime_error(why + " at byte " + std::to_string(at_) + " of: " + text_);
    }
    void space()
    {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    bool take(const char *word)
    {
        // The position moves only on a match, so callers can try one word after another from the
        // same place.
        const std::string w = word;
        if (text_.compare(at_, w.size(), w) == 0) {
            at_ += w.size();
            return true;
        }
        return false;
    }
    void expect(char c)
    {
        space();
        if (at_ >= text_.size() || text_[at_] != c) {
            fail(std::string("expected ") + c);
        }
        ++at_;
    }
    unsigned hex4()
    {
        if (at_ + 4 > text_.size()) {
            fail("a cut \\u escape");
        }
        const std::string digits = text_.substr(at_, 4);
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            fail("a \\u escape that is not hex");
        }
        at_ += 4;
        return static_cast<unsigned>(std::stoul(digits, nullptr, 16));
    }
    static void put_utf8(std::string &out, unsigned c)
    {
        // Each byte after the first carries six bits. For example 0xE9 takes the two-byte form:
        // 0xC0 | 3 gives C3, and 0x80 | 0x29 gives A9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    std::string string()
    {
        expect('"');
        std::string out;
        for (;;) {
            if (at_ >= text_.size()) {
                fail("a string not ended");
            }
            // Unsigned, because bytes of UTF-8 from 0x80 up would be negative in a signed char and
            // be taken for control characters below.
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') {
                return out;
            }
            if (c < 0x20) {
                fail("a control character in a string");
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            // A backslash that ends the text gives '\0', which matches no escape and so fails.
            const char e = at_ < text_.size() ? text_[at_++] : '\0';
            // The two strings run in parallel: n is at index 5 of the first, and index 5 of the
            // second is the line feed. A new entry must go at the same place in both.
            const std::string plain = "\"\\/bfnrt";
            const std::string meant = "\"\\/\b\f\n\r\t";
            if (plain.find(e) != std::string::npos && e != '\0') {
                out += meant[plain.find(e)];
            } else if (e == 'u') {
                unsigned code = hex4();
                if (code >= 0xD800 && code < 0xDC00 && take("\\u")) {
                    // Joins a surrogate pair: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200,
                    // which is 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (hex4() - 0xDC00);
                }
                put_utf8(out, code);
            } else {
                fail("an unknown escape");
            }
        }
    }
    json_value read()
    {
        space();
        json_value value;
        if (at_ >= text_.size()) {
            fail("no value");
        }
        const char c = text_[at_];
        if (take("null")) {
            return value;
        }
        if (take("true") || take("false")) {
            value.kind = json_value::boolean;
            // The word is already consumed, so its last two letters tell which it was: "ue" for
            // true, "se" for false.
            value.truth = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
            return value;
        }
        if (c == '"') {
            value.kind = json_value::text;
            value.string = string();
            return value;
        }
        if (c == '[' || c == '{') {
            ++at_;
            const bool is_object = c == '{';
            value.kind = is_object ? json_value::object : json_value::array;
            space();
            // The empty array or object is settled here, because the loop below requires an
            // element first. That also makes a comma before the closing bracket an error.
            if (at_ < text_.size() && text_[at_] == (is_object ? '}' : ']')) {
                ++at_;
                return value;
            }
            for (;;) {
                if (is_object) {
                    space();
                    const std::string key = string();
                    expect(':');
                    if (value.members.count(key) != 0) {
                        fail("a key given twice: " + key);
                    }
                    // Kept apart from members because the map sorts its keys and would lose the
                    // order written.
                    value.keys.push_back(key);
                    value.members[key] = read();
                } else {
                    value.items.push_back(read());
                }
                space();
                if (at_ < text_.size() && text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                expect(is_object ? '}' : ']');
                return value;
            }
        }
        const std::size_t begin = at_;
        while (at_ < text_.size() && std::string("-+.eE0123456789").find(text_[at_]) != std::string::npos) {
            ++at_;
        }
        // Nothing consumed means that the character starts no kind of value, such as a stray comma
        // or bracket.
        if (begin == at_) {
            fail("no value");
        }
        value.kind = json_value::number;
        value.figure = std::stod(text_.substr(begin, at_ - begin));
        return value;
    }

    std::string text_;
    std::size_t at_ = 0;
};

// Each line of text, which must end with a line feed, parsed.
inline std::vector<json_value> json_lines(const std::string &text)
{
    // Empty text gives an empty list, but an empty line within it throws, as there is no value to
    // read.
    std::vector<json_value> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            throw std::runtime_error("a line with no line feed: " + text.substr(begin));
        }
        lines.push_back(json_reader(text.substr(begin, end - begin)).whole());
        begin = end + 1;
    }
    return lines;
}

#endif
