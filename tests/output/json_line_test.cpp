// A JSON line: text exactly as its bytes were, each control escaped, each
// byte that is no UTF-8 as U+FFFD with every byte again in hex beside it;
// nesting closed as it was opened; a line that does not fit never written.
#include "output/json_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Each test passes a lambda to line_of, which starts a line in the shared buffer, lets the lambda
// add fields, and returns what json_write put in a temporary file. A refused line comes back as
// "(not written: ...)" around whatever reached the file, so one string comparison checks both the
// refusal and that nothing was partly written. The outer braces and the newline come from
// json_start and json_write, so a lambda need close only what it opened.
char buffer[4096];

std::string line_of(void (*fill)(json_line &), std::size_t capacity = sizeof buffer)
{
    json_line line;
    json_start(line, buffer, capacity);
    fill(line);
    std::FILE *out = std::tmpfile();
    const bool written = json_write(line, out);
    // After the write the file position is the number of bytes written, so it must be taken before
    // the rewind.
    std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    text.resize(std::fread(text.data(), 1, text.size(), out));
    (void)std::fclose(out);
    return written ? text : "(not written: " + text + ")";
}

TEST(JsonLine, TextIsEscapedAndWhatIsNoUtf8IsGivenInHex)
{
    const struct {
        std::string bytes;
        const char *json;
    } cases[] = {
        {"README", R"({"name":"README"})"},
        {"a\"b\\c", R"({"name":"a\"b\\c"})"},
        {"line\nfeed\r\ttab", R"({"name":"line\nfeed\r\ttab"})"},
        {std::string("\x1b[2J\x01", 5) + std::string(1, '\0') + "\x7f", R"({"name":"\u001b[2J\u0001\u0000\u007f"})"},
        {"caf\xc3\xa9 \xe2\x82\xac", "{\"name\":\"caf\xc3\xa9 \xe2\x82\xac\"}"},
        {"\xc2\x9b"
         "C1",
         R"({"name":"\u009bC1"})"},
        {"bad\xff", R"({"name":"bad\ufffd","name_bytes":"626164ff"})"},
        {"\xc3", R"({"name":"\ufffd","name_bytes":"c3"})"},
        {"\xed\xa0\x80", R"({"name":"\ufffd\ufffd\ufffd","name_bytes":"eda080"})"}, // a surrogate
        {"", R"({"name":""})"},
    };
    for (const auto &c : cases) {
        // A lambda with captures does not convert to line_of's function pointer; a static can be
        // used without capturing it.
        static std::string bytes;
        // Assigned apart from the declaration, as a static's initializer would run for the first
        // case only.
        bytes = c.bytes;
        EXPECT_EQ(line_of([](json_line &line) {
                      json_text(line, "name", reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
                  }),
                  std::string(c.json) + "\n")
            << c.json;
        EXPECT_EQ(utf8_valid(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()),
                  std::string(c.json).find("_bytes") == std::string::npos);
    }
}

TEST(JsonLine, ValuesArraysAndObjectsNest)
{
    EXPECT_EQ(line_of([](json_line &line) {
                  json_number(line, "schema", 1);
                  // 2^64 - 1, which would lose digits if it passed through a double.
                  json_number(line, "big", 18446744073709551615ULL);
                  json_bool(line, "yes", true);
                  json_null(line, "none");
                  json_open_array(line, "lost");
                  // Array elements have no key, hence the null name.
                  json_number(line, nullptr, 13);
                  json_number(line, nullptr, 0);
                  json_close(line);
                  json_open_object(line, "inner");
                  json_open_array(line, "empty");
                  json_close(line);
                  json_string(line, "kind", "file");
                  json_close(line);
              }),
              R"({"schema":1,"big":18446744073709551615,"yes":true,"none":null,"lost":[13,0],)"
              R"("inner":{"empty":[],"kind":"file"}})"
              "\n");
}

TEST(JsonLine, ALineThatDoesNotFitOrIsLeftOpenIsNotWritten)
{
    // The opening {"name":" takes 9 bytes and the text 23, well over the 16 allowed.
    EXPECT_EQ(line_of([](json_line &line) { json_string(line, "name", "more than sixteen bytes"); }, 16),
              "(not written: )");
    EXPECT_EQ(line_of([](json_line &line) { json_open_array(line, "open"); }), "(not written: )");
    EXPECT_EQ(line_of([](json_line &line) {
                  // With <= this opens JSON_MOST_DEPTH + 1 arrays, one past the limit.
                  for (std::size_t depth = 0; depth <= JSON_MOST_DEPTH; ++depth) {
                      json_open_array(line, nullptr);
                  }
              }),
              "(not written: )");
}

} // namespace
