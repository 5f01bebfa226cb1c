// Text as both programs show it: every control of ASCII, Latin-1 and
// UTF-8 becomes '?', and every other character, in well-formed UTF-8 or
// not, comes out as it was.
#include "rbf/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string shown(const std::string &text)
{
    char out[64];
    const std::size_t length = copy_printable(text.c_str(), out, sizeof out);
    EXPECT_EQ(length, std::string(out).size());
    return out;
}

TEST(Printable, EveryControlBecomesAQuestionMark)
{
    const struct {
        const char *name;
        std::string text;
        std::string out;
    } cases[] = {
        {"ASCII as it is", "GAME 1.0 ~!", "GAME 1.0 ~!"},
        {"C0, ESC and DEL",
         "a\x01\x1b[2J\t\n\x7f"
         "b",
         "a??[2J???b"},
        {"UTF-8 C1, one mark each",
         "\xc2\x80x\xc2\x9b"
         "2J\xc2\x85",
         "?x?2J?"},
        {"UTF-8 beside them, whole", "\xc2\xa0\xc4\x80\xc4\x9b\xe2\x82\xac\xf0\x9f\x92\xbe\xdf\xbf",
         "\xc2\xa0\xc4\x80\xc4\x9b\xe2\x82\xac\xf0\x9f\x92\xbe\xdf\xbf"},
        {"Latin-1 C1, a byte alone",
         "\x9b"
         "2J\x80\x9f",
         "?2J??"},
        {"Latin-1 letters, as they are", "caf\xe9 \xa0\xff", "caf\xe9 \xa0\xff"},
        // The bytes of what is not UTF-8 are each taken alone, so that no
        // C1 byte hides in a sequence cut short or overlong.
        {"a lead byte cut short", "\xc4\x1b\xe2\x82\xc2", "\xc4?\xe2?\xc2"},
        {"an overlong C0 or C1", "\xc0\x9b\xe0\x82\x9b\xc1\x80", "\xc0?\xe0??\xc1?"},
        {"a surrogate", "\xed\xa0\x80", "\xed\xa0?"},
        {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\x80", "\xf4???\xf5?"},
        {"a continuation alone", "\x80\xbf", "?\xbf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.text), c.out);
    }
}

TEST(Printable, ACopyIsCutBeforeACharacterThatWouldNotFit)
{
    char out[5];
    EXPECT_EQ(copy_printable("ab\xe2\x82\xac", out, sizeof out), 2U);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(copy_printable("ab\x1b\x1b\x1b", out, sizeof out), 4U);
    EXPECT_STREQ(out, "ab??");
    EXPECT_EQ(copy_printable("anything", out, 1), 0U);
    EXPECT_STREQ(out, "");
}

TEST(Printable, AByteAloneIsReadAsLatin1)
{
    for (unsigned c = 1; c < 256; ++c) {
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        EXPECT_EQ(printable(static_cast<unsigned char>(c)), control ? '?' : static_cast<char>(c)) << c;
    }
}

} // namespace
