// The machine names of the check's findings: one for each kind, and the
// doubtful sector's, each stable in its form and listed in docs/json.md.
#include "identify/finding_kinds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string, which the caller's search for the heading
// then turns into a failure.
std::string json_doc()
{
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/json.md", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FindingKinds, EachKindHasOneNameAndTheDocsListEvery)
{
    const std::string doc = json_doc();
    const std::size_t section = doc.find("## Finding kinds");
    ASSERT_NE(section, std::string::npos);
    std::set<std::string> named;
    std::set<std::string> documented;
    // A match takes the newline before its row but not the one after, so adjacent rows all match.
    const std::regex row(R"(\n\| `([a-z_]+)` \|)");
    // The text runs on to the document's end, so a later table's rows of this shape would count as
    // kinds too.
    const std::string kinds = doc.substr(doc.find("| Kind |", section));
    for (auto it = std::sregex_iterator(kinds.begin(), kinds.end(), row); it != std::sregex_iterator(); ++it) {
        documented.insert((*it)[1]);
    }
    // The doubtful sector's name lies outside the enum, so the loop below cannot supply it.
    std::vector<std::string> names = {DOUBTFUL_SECTOR_KIND};
    for (std::size_t kind = 0; kind < FINDING_KINDS; ++kind) {
        names.emplace_back(finding_kind_name(static_cast<finding_kind>(kind)));
    }
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::regex_match(name, std::regex("[a-z]+(_[a-z]+)*")));
        EXPECT_TRUE(named.insert(name).second) << "named twice";
    }
    // Equality works both ways: an undocumented name fails, and so does a documented one that the
    // code no longer gives.
    EXPECT_EQ(documented, named);
    for (const finding_severity severity : {severity_damage, severity_harmless, severity_note}) {
        const std::string name = finding_severity_name(severity);
        EXPECT_NE(doc.find("| `" + name + "` |"), std::string::npos) << name;
    }
}

} // namespace
