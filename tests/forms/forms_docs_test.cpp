// What users read of the forms comes from the one table, or is checked
// against it here: the manual's table of forms, the README's, the shell
// completions, the help of both programs, and the names the command line
// takes.
#include "forms/forms.h"
#include "messages.h"
#include "tool_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string source_file(const std::string &name)
{
    std::ifstream in(std::string(SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> table_names()
{
    std::vector<std::string> names;
    for (const form_row &row : FORMS) {
        names.emplace_back(row.name);
    }
    return names;
}

// The first word of each row of a table, in order.
std::vector<std::string> rows_matching(const std::string &text, const std::regex &row)
{
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1]);
    }
    return found;
}

TEST(FormsTable, TheManualAndTheReadmeListEveryFormInOrder)
{
    const std::string page = source_file("man/skewdisk.1");
    const std::size_t forms = page.find(".SH FORMS");
    ASSERT_NE(forms, std::string::npos);
    const std::string section = page.substr(forms, page.find(".TE", forms) - forms);
    EXPECT_EQ(rows_matching(section, std::regex(R"(\n([a-z0-9]+)\|T\{)")), table_names());
    // Each row of the manual's table names the extensions of the table's.
    for (const form_row &row : FORMS) {
        const std::size_t at = section.find(std::string("\n") + row.name + "|T{");
        ASSERT_NE(at, std::string::npos) << row.name;
        const std::string text = section.substr(at, section.find("T}", at) - at);
        std::istringstream extensions(row.extensions);
        for (std::string extension; extensions >> extension;) {
            EXPECT_NE(text.find(extension), std::string::npos) << row.name << " " << extension;
        }
        // The manual names each alias before the table, as the form it is.
        if (row.alias != nullptr) {
            EXPECT_NE(section.find(std::string("\n.B ") + row.alias + "\nfor\n.BR " + row.name + " "),
                      std::string::npos)
                << row.alias;
        }
    }

    // The README's table of forms: the rows under its header "| Form".
    const std::string readme = source_file("README.md");
    const std::size_t header = readme.find("\n| Form ");
    ASSERT_NE(header, std::string::npos);
    const std::size_t end = readme.find("\n\n", header);
    EXPECT_EQ(rows_matching(readme.substr(header, end - header), std::regex(R"(\n\| `([a-z0-9]+)` +\|)")),
              table_names());
}

// Each shell's completion of skewdisk holds its list of forms once, as
// the line that the shell reads it from: the names alone, each form once,
// and not their aliases, which are taken when typed.
TEST(FormsTable, TheCompletionsOfferEveryForm)
{
    std::string all;
    for (const std::string &name : table_names()) {
        all += (all.empty() ? "" : " ") + name;
    }
    const struct {
        const char *file;
        std::string line;
    } lists[] = {
        {"completions/skewdisk.bash", "local forms='" + all + "'"},
        {"completions/_skewdisk", "local -a forms=(" + all + ")"},
        {"completions/skewdisk.fish", "set -l forms " + all},
    };
    for (const auto &list : lists) {
        const std::string text = source_file(list.file);
        EXPECT_NE(text.find(list.line + "\n"), std::string::npos) << list.file << " lacks: " << list.line;
    }
}

class FormsHelp : public ScratchDirectory {};

TEST_F(FormsHelp, TheHelpAndTheCommandLineKnowEveryForm)
{
    const outcome help = run_program(skewdisk_program(), {"--to", "x", "a", "b", "-a"});
    const outcome identify_help = run_program(identify_program(), {"--help"});
    for (const form_row &row : FORMS) {
        SCOPED_TRACE(row.name);
        // skewdisk's forms, as its help lists them.
        EXPECT_NE(help.out.find(printed(std::string(row.name) + (std::string(4 - std::strlen(row.name), ' ')) + " " +
                                        row.summary + "\n")),
                  std::string::npos);
        // Named on the command line, each form is taken, by its name in any
        // case and by its alias; the source, which is missing, is what fails.
        std::string upper = row.name;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        for (const char *name : {row.name, upper.c_str(), row.alias}) {
            if (name != nullptr) {
                const outcome taken = run_program(skewdisk_program(), {"--from", name, "missing", "out.rbf", "-o"});
                EXPECT_EQ(taken.out, printed(NO_SOURCE)) << name;
            }
        }
        if (row.alias != nullptr) {
            EXPECT_NE(help.out.find(std::string(row.alias) + " for " + row.name), std::string::npos) << row.alias;
        }
        if (row.kind != nullptr) {
            EXPECT_NE(identify_help.out.find(row.kind), std::string::npos);
        }
    }
}

} // namespace
