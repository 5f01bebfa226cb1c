// The command line read into one value, each field as the words give it;
// the words of every refusal are the end-to-end tables' (cli_test.cpp,
// forms_cli_test.cpp).
#include "skewdisk/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct parsed {
    std::vector<std::string> words; // argv, kept alive with the value that borrows from it
    run_options options;
};

// The command line "skewdisk" and arguments.
parsed parse(const std::vector<std::string> &arguments)
{
    parsed result{{"skewdisk"}, {}};
    result.words.insert(result.words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : result.words) {
        argv.push_back(word.data());
    }
    result.options = parse_command_line(static_cast<int>(argv.size()), argv.data());
    return result;
}

TEST(CommandLine, IsReadIntoOneValueOfItsOwn)
{
    const struct {
        std::vector<std::string> arguments;
        command_verdict verdict;
        action convert;
        const char *source; // and the destination "out", once the three are found
        const char *from;   // the form --from names; null when not given
        disk_form to;
        const char *switches;  // f: --force, v: --verbose, s: --salvage
        const char *complaint; // a part of it, for a refusal the value alone does not tell
    } cases[] = {
        {{}, command_banner, toNone, nullptr, nullptr, form_dsk, "", ""},
        {{"in", "out"}, command_count, toNone, nullptr, nullptr, form_dsk, "", ""},
        {{"in", "out", "-A"}, command_wrong, toNone, "in", nullptr, form_dsk, "", ""},
        {{"in", "out", "-o"}, command_run, toOS9, "in", nullptr, form_dsk, "", ""},
        {{"--salvage", "-v", "--from=WOZ", "in", "out", "-o"}, command_run, toOS9, "in", "woz", form_dsk, "vs", ""},
        {{"--to", "nibble", "--force", "in", "out", "-a"}, command_run, toMILL, "in", nullptr, form_nib, "f", ""},
        {{"--", "--force", "out", "-o"}, command_run, toOS9, "--force", nullptr, form_dsk, "", ""},
        {{"--to", "woz", "in", "out", "-o"}, command_misused, toOS9, "in", nullptr, form_woz, "", "--to goes with -a"},
        {{"--to", "po", "--to", "woz", "in", "out", "-a"}, command_misused, toNone, nullptr, nullptr, form_po, "", ""},
    };
    // Every value read before any is looked at: none shares anything with
    // another.
    std::vector<parsed> results;
    for (const auto &c : cases) {
        results.push_back(parse(c.arguments));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        const run_options &options = results[i].options;
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(options.verdict, c.verdict);
        EXPECT_EQ(options.convert, c.convert);
        if (c.source == nullptr) {
            EXPECT_EQ(options.source_file_name, nullptr);
        } else {
            EXPECT_STREQ(options.source_file_name, c.source);
            EXPECT_STREQ(options.destination_file_name, "out");
        }
        EXPECT_EQ(options.from_given, c.from != nullptr);
        EXPECT_STREQ(options.from_given ? form_name(options.from) : nullptr, c.from);
        EXPECT_EQ(options.to, c.to);
        EXPECT_EQ(options.force, std::strchr(c.switches, 'f') != nullptr);
        EXPECT_EQ(options.verbose, std::strchr(c.switches, 'v') != nullptr);
        EXPECT_EQ(options.salvage, std::strchr(c.switches, 's') != nullptr);
        EXPECT_NE(std::strstr(options.complaint, c.complaint), nullptr) << options.complaint;
    }
    // Not even the program's name: the arguments are counted as they come.
    char *nothing[] = {nullptr};
    EXPECT_EQ(parse_command_line(0, nothing).verdict, command_count);
}

} // namespace
