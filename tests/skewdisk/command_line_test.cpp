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

parsed parse(const std::vector<std::string> &words)
{
    parsed result{words, {}};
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
        std::vector<std::string> words;
        command_verdict verdict;
        action convert;
        const char *source; // and the destination "out", once the three are found
        bool from_given;
        disk_form from;
        disk_form to;
        bool force, verbose, salvage;
        const char *complaint; // a part of it
    } cases[] = {
        {{}, command_count, toNone, nullptr, false, form_dsk, form_dsk, false, false, false, ""},
        {{"skewdisk"}, command_banner, toNone, nullptr, false, form_dsk, form_dsk, false, false, false, ""},
        {{"skewdisk", "in", "out"}, command_count, toNone, nullptr, false, form_dsk, form_dsk, false, false, false, ""},
        {{"skewdisk", "in", "out", "-A"},
         command_wrong,
         toNone,
         "in",
         false,
         form_dsk,
         form_dsk,
         false,
         false,
         false,
         ""},
        {{"skewdisk", "in", "out", "-o"}, command_run, toOS9, "in", false, form_dsk, form_dsk, false, false, false, ""},
        {{"skewdisk", "--salvage", "-v", "--from=WOZ", "in", "out", "-o"},
         command_run,
         toOS9,
         "in",
         true,
         form_woz,
         form_dsk,
         false,
         true,
         true,
         ""},
        {{"skewdisk", "--to", "nibble", "--force", "in", "out", "-a"},
         command_run,
         toMILL,
         "in",
         false,
         form_dsk,
         form_nib,
         true,
         false,
         false,
         ""},
        {{"skewdisk", "--", "--force", "out", "-o"},
         command_run,
         toOS9,
         "--force",
         false,
         form_dsk,
         form_dsk,
         false,
         false,
         false,
         ""},
        {{"skewdisk", "--to", "woz", "in", "out", "-o"},
         command_misused,
         toOS9,
         "in",
         false,
         form_dsk,
         form_woz,
         false,
         false,
         false,
         "--to goes with -a"},
        {{"skewdisk", "--from", "2mg", "--from", "woz", "in", "out", "-o"},
         command_misused,
         toNone,
         nullptr,
         true,
         form_2mg,
         form_dsk,
         false,
         false,
         false,
         "--from is given twice"},
    };
    // Every value read before any is looked at: none shares anything with
    // another.
    std::vector<parsed> results;
    for (const auto &c : cases) {
        results.push_back(parse(c.words));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        const run_options &options = results[i].options;
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(options.verdict, c.verdict);
        EXPECT_EQ(options.convert, c.convert);
        if (c.source == nullptr) {
            EXPECT_EQ(options.source_file_name, nullptr);
        } else {
            EXPECT_STREQ(options.source_file_name, c.source);
            EXPECT_STREQ(options.destination_file_name, "out");
        }
        EXPECT_EQ(options.from_given, c.from_given);
        EXPECT_EQ(options.from, c.from);
        EXPECT_EQ(options.to, c.to);
        EXPECT_EQ(options.force, c.force);
        EXPECT_EQ(options.verbose, c.verbose);
        EXPECT_EQ(options.salvage, c.salvage);
        EXPECT_NE(std::strstr(options.complaint, c.complaint), nullptr) << options.complaint;
    }
}

} // namespace
