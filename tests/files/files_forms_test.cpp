// skewdisk-files on a table of volumes, the project's own and one an RBF
// tool made, each in every form and both orders: list -r and --json give
// the tree as the volume holds it, extract -r its files' bytes and dates;
// then add, mkdir and delete leave a volume that skewdisk-identify --check
// finds sound and, where it is installed, the RBF tool too.
#include "files_cli.h"
#include "rbf_tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

// The volume is held as a function, not as bytes, so that building the table costs nothing and a
// volume is made when SetUp calls rbf(). The lambdas below capture nothing, which is what lets
// them turn into plain function pointers.
struct volume_case {
    const char *name;
    std::string (*rbf)();
};

const volume_case VOLUMES[] = {
    {"Made", [] { return tree_volume(); }},
    {"Made40", [] { return tree_volume(TRACKS_40); }},
    {"ToolShed", [] { return read_fixture("toolshed-tools.rbf"); }},
};

struct files_case {
    volume_case volume;
    image_kind kind;
};

// GoogleTest finds this by the argument's namespace and uses it to show the parameter when a test
// fails. Without it the struct would be printed as raw bytes.
void PrintTo(const files_case &c, std::ostream *out)
{
    *out << c.volume.name << c.kind.name;
}

std::vector<files_case> all_cases()
{
    std::vector<files_case> cases;
    for (const volume_case &volume : VOLUMES) {
        for (const image_kind &kind : IMAGE_KINDS) {
            cases.push_back({volume, kind});
        }
    }
    return cases;
}

// Both tests work on two copies of one volume: "disk", in the case's form and order, which the
// programs are run on, and rbf_, the bytes before conversion, from which the expected results are
// worked out.
class FilesForms : public ScratchDirectory, public testing::WithParamInterface<files_case> {
  protected:
    void SetUp() override
    {
        // This override hides the base's set-up, so it is called by hand, and before at() is used
        // for writing.
        ScratchDirectory::SetUp();
        rbf_ = GetParam().volume.rbf();
        write_file(at("disk"), image_of(rbf_, GetParam().kind));
    }

    outcome files(std::vector<std::string> args, const run_options &options = {}) const
    {
        // The option goes in front of the command word. A kind whose from is null adds nothing.
        // args is a copy, so the caller's list, whose step[0] is used in messages, stays as it
        // was.
        if (GetParam().kind.from != nullptr) {
            args.insert(args.begin(), {"--from", GetParam().kind.from});
        }
        return as_read(run_program(files_program(), args, options));
    }

    std::string rbf_;
};

// A line of the listing as the RBF tool's dir -e writes one (test_files.h):
// owner, date and time, attributes, descriptor in hexadecimal, size, name;
// and the path it is of.
struct listing_line {
    std::string path;
    std::string as_tool;
};

// Turns a line of list -r into the tool's form, so that the two can be compared as strings. A line
// with too short a time or no number for its descriptor throws, which GoogleTest reports as a
// failure.
listing_line tool_form(const std::string &line)
{
    std::istringstream words(line);
    std::string attributes, owner, date, time, created, size, descriptor;
    words >> attributes >> owner >> date >> time >> created >> size >> descriptor;
    std::string path;
    // The rest of the line is taken whole, not by words, so a name with spaces in it stays in one
    // piece. The created date was read above just to step over it.
    std::getline(words >> std::ws, path);
    time.erase(2, 1); // 06:05 as 0605
    char hex[16];
    // The program lists the descriptor in decimal and the tool in hexadecimal: 143 becomes 8F.
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(std::stoul(descriptor)));
    const std::string name = path.substr(path.rfind('/') + 1);
    return {path, owner + " " + date + " " + time + " " + attributes + " " + hex + " " + size + " " + name};
}

TEST_P(FilesForms, TheListingIsTheTreeItsJsonTheSameAndExtractionItsFiles)
{
    const auto volume = volume_from(rbf_);
    const rbf_files read = open_volume(*volume);
    const std::vector<listed> tree = list_tree(read);

    const outcome listing = files({"list", "-r", "disk"});
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.err, "");
    std::istringstream lines(listing.out);
    std::string line;
    // The header is taken off before the loop, since tool_form would fail on it.
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("Attr", 0), 0U) << "the header";
    std::map<std::string, std::vector<std::string>> by_directory;
    std::vector<std::string> paths;
    while (std::getline(lines, line)) {
        const listing_line got = tool_form(line);
        paths.push_back(got.path);
        // The key is the path up to its last slash: "/CMDS/ed" goes under "/CMDS", and "/README"
        // under the empty string, which is why the root is looked up as "" below.
        by_directory[got.path.substr(0, got.path.rfind('/'))].push_back(got.as_tool);
    }
    // This has to stop the test when it fails, because the loop after it indexes both lists with
    // the same i.
    ASSERT_EQ(paths.size(), tree.size());
    for (std::size_t i = 0; i < tree.size(); ++i) {
        EXPECT_EQ(paths[i], tree[i].path) << "depth first, in the directories' order";
    }
    EXPECT_EQ(by_directory[""], listing_lines(read, read.root));
    for (const listed &item : tree) {
        if (item.directory) {
            // An empty directory has no lines and so no key. The [] then makes an empty list,
            // which is the right thing to compare with an empty directory.
            EXPECT_EQ(by_directory[item.path], listing_lines(read, item.entry.descriptor)) << item.path;
        }
    }

    // The JSON, read by a JSON parser: each entry's fields as values.
    const outcome json = files({"list", "-r", "--json", "disk"});
    ASSERT_EQ(json.status, 0) << json.err;
    write_file(at("listing.json"), json.out);
    tool_directory scratch;
    const std::string script = scratch.at("fields.py");
    // The script takes one JSON object a line and prints its fields in the order of the snprintf
    // below; the two must be changed together. A failed assert in it writes a traceback, which
    // 2>&1 brings into parsed, so the comparison fails and shows the reason.
    write_whole(script, "import json, sys\n"
                        "for line in open(sys.argv[1], encoding='utf-8'):\n"
                        "    e = json.loads(line)\n"
                        "    assert e['schema'] == 1 and e['fault'] is None and e['lost'] == []\n"
                        "    print(e['path'], e['type'], e['attributes'], e['attribute_bits'], e['owner'],\n"
                        "          e['modified'], e['created'], e['links'], e['size'], e['descriptor'])\n");
    std::FILE *pipe = popen(("python3 '" + script + "' '" + at("listing.json").string() + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string parsed;
    for (char chunk[4096]; std::fgets(chunk, sizeof chunk, pipe) != nullptr;) {
        parsed += chunk;
    }
    if (pclose(pipe) != 0 && parsed.find("No such file") != std::string::npos) {
        GTEST_SKIP() << "no python3 to read the JSON with";
    }
    std::string expected;
    for (const listed &item : tree) {
        const file_fields &f = item.entry.fields;
        char text[256];
        char letters[9] = "dsewrewr";
        for (int bit = 0; bit < 8; ++bit) {
            // Bit 0 of the loop is the highest, 0x80, and stands for the first letter. Attributes
            // of 0xBF have all but 0x40 set and give "d-ewrewr"; 0x03 gives "------wr".
            letters[bit] = (f.attributes & (0x80U >> bit)) != 0 ? letters[bit] : '-';
        }
        std::snprintf(text, sizeof text, "%s %s %s %u %u %04u-%02u-%02uT%02u:%02u %04u-%02u-%02u %u %u %u\n",
                      item.path.c_str(), item.directory ? "directory" : "file", letters, f.attributes, f.owner,
                      f.modified.year, f.modified.month, f.modified.day, f.modified.hour, f.modified.minute,
                      f.created.year, f.created.month, f.created.day, f.links, static_cast<unsigned>(f.size),
                      static_cast<unsigned>(item.entry.descriptor));
        expected += text;
    }
    EXPECT_EQ(parsed, expected);

    // Extracted, every file is there with its bytes and its date, and
    // nothing else.
    fs::create_directory(at("out"));
    const outcome extracted = files({"extract", "-r", "disk", "-C", "out"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(extracted.err, "");
    std::size_t found = 0;
    for (const auto &entry : fs::recursive_directory_iterator(at("out"))) {
        ++found;
        (void)entry;
    }
    // The count takes in directories as well as files. Together with the look at each item below,
    // it shows that nothing else was written.
    EXPECT_EQ(found, tree.size());
    for (const listed &item : tree) {
        // The leading slash must go: joined to an absolute path, at("out") would be dropped and
        // the host's own root looked at instead.
        const fs::path host = at("out") / item.path.substr(1);
        if (item.directory) {
            EXPECT_TRUE(fs::is_directory(host)) << item.path;
            continue;
        }
        EXPECT_EQ(read_file(host), file_text(read, item.entry.descriptor)) << item.path;
        struct stat written = {};
        ASSERT_EQ(stat(host.c_str(), &written), 0) << item.path;
        EXPECT_EQ(written.st_mtime, local_time_of(item.entry.fields.modified)) << item.path;
    }
}

TEST_P(FilesForms, ChangesLeaveASoundVolumeInItsOwnFormAndOrder)
{
    tree_contents expected = contents_of(rbf_);
    const std::string binary = random_bytes(3000, 21);
    write_file(at("a.bin"), binary);
    write_file(at("notes.txt"), "first line\nsecond line\r\n");
    // The order matters, as both adds need the directory the first step makes. "/new" and "NEW"
    // both mean /NEW, and "cmds" means /CMDS, so the steps also try paths in another case and
    // without the slash.
    const std::vector<std::vector<std::string>> steps = {
        {"mkdir", "disk", "NEW"},
        {"add", "disk", "a.bin", "--into", "/new"},
        {"add", "--text", "disk", "notes.txt", "--into", "NEW"},
        {"delete", "disk", "README"},
        {"delete", "-r", "disk", "cmds"},
    };
    for (const auto &step : steps) {
        const outcome result = files(step);
        ASSERT_EQ(result.status, 0) << step[0] << ": " << result.err;
        EXPECT_EQ(result.out + result.err, "") << step[0];
    }
    // A directory stands in the map with no contents, a file with its bytes.
    expected["/NEW"] = std::nullopt;
    expected["/NEW/a.bin"] = binary;
    // With --text both "\n" and "\r\n" become a single "\r", the line end of OS-9. a.bin, added
    // without it, keeps its bytes.
    expected["/NEW/notes.txt"] = "first line\rsecond line\r";
    ASSERT_EQ(expected.erase("/README"), 1U);
    // More than one entry must go, the directory and something in it, or delete -r would have been
    // tried on an empty directory.
    ASSERT_EQ(std::erase_if(expected, [](const auto &item) { return item.first.rfind("/CMDS", 0) == 0; }) > 1, true);

    const std::string changed = read_file(at("disk"));
    // The image is read back as the kind it began as, so a change that left it in another form or
    // order does not pass.
    const std::string rbf = rbf_of(changed, GetParam().kind);
    ASSERT_FALSE(rbf.empty());
    EXPECT_EQ(contents_of(rbf), expected);
    const outcome checked = run_program(identify_program(), {"--check", "disk"});
    EXPECT_NE(checked.out.find("disk: volume sound, "), std::string::npos) << checked.out;
    // The skip comes last, after the checks that need no tool. A failure noted before it still
    // counts as a failure.
    if (rbf_tool().empty()) {
        GTEST_SKIP() << no_rbf_tool();
    }
    expect_tool_agrees(*volume_from(rbf));
}

INSTANTIATE_TEST_SUITE_P(Volumes, FilesForms, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<files_case> &param) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, so the names in both tables have to keep to that.
                             return std::string(param.param.volume.name) + param.param.kind.name;
                         });

} // namespace
