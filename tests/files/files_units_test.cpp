// The steps of skewdisk-files that stand apart from a run: the command
// line, a name made one the host holds, line ends, and a path followed
// down a volume.
#include "files/files_command_line.h"
#include "files/host_names.h"
#include "files/line_ends.h"
#include "files/volume_paths.h"
#include "test_files.h"
#include "test_image.h"
#include "test_tree.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

// Checks four sets of functions against expected results written out in the tests, with no program
// run. The command line tests go through parse, which builds argc and argv from a list of words
// and keeps those words in static storage until its next call, so options are read before parse is
// called again. The host name tests wrap their strings with name_of and try both hosts' rules
// wherever the test runs. The path test builds a volume in memory, opens it and resolves paths on
// it, filling one result again and again.
files_verdict parse(std::vector<std::string> words, files_options &options)
{
    static std::vector<std::string> kept;
    static std::vector<char *> argv;
    kept = std::move(words);
    kept.insert(kept.begin(), "skewdisk-files");
    argv.clear();
    // The pointers are taken only once the program's name is in front: inserting it moves the
    // other strings, and a pointer taken before that could be left dangling.
    for (std::string &word : kept) {
        argv.push_back(word.data());
    }
    return parse_files_command_line(static_cast<int>(argv.size()), argv.data(), options);
}

TEST(FilesCommandLine, OptionsStandAnywhereBeforeTheEndOfThem)
{
    files_options options{};
    // After "--" even words that begin with a dash are names, so "-x" and "--text" are counted
    // with CMDS as three names and the text option stays off.
    ASSERT_EQ(parse({"--from", "WOZ", "extract", "-r", "game.woz", "CMDS", "-C", "out", "--", "-x", "--text"}, options),
              files_run);
    EXPECT_EQ(options.command, command_extract);
    EXPECT_STREQ(options.image, "game.woz");
    ASSERT_EQ(options.name_count, 3);
    EXPECT_STREQ(options.names[0], "CMDS");
    EXPECT_STREQ(options.names[1], "-x");
    EXPECT_STREQ(options.names[2], "--text");
    EXPECT_TRUE(options.recursive);
    EXPECT_FALSE(options.text);
    EXPECT_STREQ(options.directory, "out");
    EXPECT_TRUE(options.from_given);
    EXPECT_EQ(options.from, form_woz);

    // The same options are filled again without being cleared here, so nothing of the first call
    // may linger: the name count must come out as 2, not 5.
    ASSERT_EQ(parse({"add", "disk.dsk", "a", "b", "--attributes=pr,pe,e,w,r", "--into", "CMDS", "--output", "new.woz",
                     "--as", "woz", "--order", "apple"},
                    options),
              files_run);
    // The list is the sum of its bits in any order: pe 0x20, pr 0x08, e 0x04, w 0x02 and r 0x01
    // make 0x2F.
    EXPECT_EQ(options.attributes, 0x2F);
    EXPECT_STREQ(options.into, "CMDS");
    EXPECT_EQ(options.name_count, 2);
    EXPECT_TRUE(options.as_given && options.order_given && options.order_apple);
    // The other spelling has eight places, from 0x80 down to 0x01, with a dash for a clear bit: s
    // 0x40, w 0x10 in the public half, then e, w and r, 0x07, make 0x57.
    ASSERT_EQ(parse({"add", "disk.dsk", "a", "--attributes", "-s-w-ewr"}, options), files_run);
    EXPECT_EQ(options.attributes, 0x57);
    // An empty value is accepted and means no attributes at all; it is not a missing argument.
    ASSERT_EQ(parse({"add", "disk.dsk", "a", "--attributes", ""}, options), files_run);
    EXPECT_EQ(options.attributes, 0);
    EXPECT_EQ(parse({"list", "--help", "x"}, options), files_help);
    EXPECT_EQ(parse({"--version"}, options), files_version);
}

TEST(FilesCommandLine, AMisuseIsSaid)
{
    const struct {
        std::vector<std::string> words;
        const char *complaint;
    } cases[] = {
        {{}, "No command: list, extract, add, mkdir or delete."},
        {{"lst", "x"}, "Unknown command \"lst\": the commands are list, extract, add, mkdir and delete."},
        {{"list"}, "list needs an IMAGE."},
        {{"list", "x", "a", "b"}, "list takes one PATH at the most."},
        {{"add", "x"}, "add needs a HOST_FILE to add."},
        {{"mkdir", "x"}, "mkdir takes one PATH."},
        {{"delete", "x", "a", "b"}, "delete takes one PATH."},
        {{"extract", "x", "--json"}, "--json goes with list, not with extract."},
        {{"list", "x", "--overwrite"}, "--overwrite goes with extract, not with list."},
        {{"add", "x", "f", "-r"}, "--recursive goes with list, extract and delete, not with add."},
        {{"add", "x", "f", "--as", "woz"},
         "--as names the form of the new file that --output names: give --output too."},
        {{"list", "x", "-r", "--recursive"}, "--recursive is given twice."},
        {{"list", "x", "--bogus\x1b"}, "Unknown option \"--bogus?\"."},
        {{"list", "x", "--from"}, "--from needs its FORM."},
        {{"list", "x", "--from", "dsq"}, "Unknown form \"dsq\" for --from: the forms are dsk, po, 2mg, nib and woz."},
        {{"list", "x", "--order", "prodos"}, "Unknown order \"prodos\" for --order: it is apple or rbf."},
        {{"add", "x", "f", "--attributes", "pr,x"}, "--attributes \"pr,x\" is neither"},
        {{"add", "x", "f", "--attributes", "d,r"}, "--attributes may not make a file a directory: mkdir makes one."},
    };
    for (const auto &c : cases) {
        files_options options{};
        EXPECT_EQ(parse(c.words, options), files_misused) << c.complaint;
        // rfind from position 0 matches only at the start, so a row may give just the beginning of
        // a longer complaint, as the one ending in "is neither" does.
        EXPECT_EQ(std::string(options.complaint).rfind(c.complaint, 0), 0U) << options.complaint;
    }
}

// The length travels beside the bytes, so a NUL inside the name survives. The text must fit in
// name.bytes, as nothing here checks its size.
file_name name_of(const std::string &text)
{
    file_name name{};
    std::memcpy(name.bytes, text.data(), text.size());
    name.length = text.size();
    return name;
}

TEST(HostNames, EachHostsForbiddenNamesAreMadeOnesItHolds)
{
    // The name is a std::string so that "a\0b" keeps its three bytes. On Windows a device name
    // counts up to its first dot, in any case and with spaces before the dot, so "NUL .x" gains an
    // underscore while "CONSOLE" and "COM0" do not.
    const struct {
        std::string name;
        const char *posix;
        const char *windows;
    } cases[] = {
        {"README", "README", "README"},
        {"a/b", "a_b", "a_b"},
        {std::string("a\0b", 3), "a_b", "a_b"},
        {"..", "__", "__"},
        {".", "_", "_"},
        {"...", "...", "___"},
        {"a:b*c?", "a:b*c?", "a_b_c_"},
        {"<x>|\"y\"\\", "<x>|\"y\"\\", "_x___y__"},
        {"tab\there", "tab\there", "tab_here"},
        {"name.", "name.", "name_"},
        {"name ", "name ", "name_"},
        {"CON", "CON", "_CON"},
        {"con.txt", "con.txt", "_con.txt"},
        {"Lpt9.a.b", "Lpt9.a.b", "_Lpt9.a.b"},
        {"NUL .x", "NUL .x", "_NUL .x"},
        {"COM0", "COM0", "COM0"},
        {"CONSOLE", "CONSOLE", "CONSOLE"},
        {"AUX1", "AUX1", "AUX1"},
    };
    for (const auto &c : cases) {
        for (const host_rules rules : {rules_posix, rules_windows}) {
            const char *wanted = rules == rules_posix ? c.posix : c.windows;
            host_name made;
            const bool changed = make_host_name(name_of(c.name), rules, made);
            EXPECT_STREQ(made, wanted) << c.name << (rules == rules_posix ? " on POSIX" : " on Windows");
            // A change is to be reported exactly when the result differs from the name: "a:b*c?"
            // is unchanged under the POSIX rules and changed under the Windows ones.
            EXPECT_EQ(changed, c.name != wanted) << c.name;
        }
    }
    EXPECT_TRUE(same_host_name("ReadMe", "README"));
    EXPECT_FALSE(same_host_name("README", "README2"));
    EXPECT_FALSE(same_host_name("a_b", "a-b"));
}

TEST(LineEnds, CarriageReturnsAndTheHostsLineEnds)
{
    const std::string os9 = "one\rtwo\r\rend";
    unsigned char out[64];
    // Reads the shared buffer up to the length just returned, so what a longer earlier result left
    // behind it is not compared.
    const auto text = [&out](std::size_t length) { return std::string(reinterpret_cast<char *>(out), length); };
    const auto bytes = [](const std::string &s) {
        return std::span<const unsigned char>{reinterpret_cast<const unsigned char *>(s.data()), s.size()};
    };
    EXPECT_EQ(text(text_to_host(bytes(os9), false, out)), "one\ntwo\n\nend");
    // A line end may grow to two bytes, so the output can be longer than the input: here 12 bytes
    // become 15.
    EXPECT_EQ(text(text_to_host(bytes(os9), true, out)), "one\r\ntwo\r\n\r\nend");
    // A CR LF pair is one line end and must not become two, while a lone LF or a lone CR counts as
    // one as well.
    const std::string host = "a\r\nb\nc\rd\r\n";
    EXPECT_EQ(text(text_from_host(bytes(host), out)), "a\rb\rc\rd\r");
}

TEST(VolumePaths, APathIsFollowedInAnyCaseAndSpelledAsTheVolumeSpellsIt)
{
    auto image = new_image();
    build_test_tree(image->data);
    const auto volume = volume_from(file_bytes(*image));
    const rbf_files files = open_volume(*volume);
    static resolved_path found;
    // Doubled and trailing slashes add no step, so the depth is 2, and the path is rebuilt from
    // the names on the volume rather than from those typed.
    ASSERT_EQ(resolve_path(files, "/cmds//ED/", found).kind, files_ok);
    EXPECT_STREQ(found.path, "/CMDS/ed");
    EXPECT_EQ(found.descriptor, TREE_ED);
    ASSERT_EQ(found.depth, 2U);
    // The names come as spans with a length, so they are copied out by size and not read up to a
    // terminator.
    const auto text = [](std::span<const char> name) { return std::string(name.data(), name.size()); };
    for (const std::size_t k : {0U, 1U}) {
        EXPECT_EQ(text(path_name(found, k)), k == 0 ? "CMDS" : "ed");
    }
    for (const char *root : {"", "/", "//"}) {
        ASSERT_EQ(resolve_path(files, root, found).kind, files_ok) << root;
        EXPECT_TRUE(found.root);
        EXPECT_EQ(found.descriptor, TREE_ROOT);
    }
    // Going below a plain file is told apart from a name that is missing.
    EXPECT_EQ(resolve_path(files, "README/x", found).kind, files_not_directory);
    EXPECT_EQ(resolve_path(files, "CMDS/nope", found).kind, files_not_found);
    EXPECT_EQ(resolve_path(files, "..", found).kind, files_not_found);

    std::span<const char> name;
    // Only the directory above has to exist: the last name is handed back as typed, whether or not
    // the volume holds it, which is what making a new entry needs.
    ASSERT_EQ(resolve_parent(files, "cmds/new", found, name).kind, files_ok);
    EXPECT_EQ(found.descriptor, TREE_CMDS);
    EXPECT_EQ(text(name), "new");
    // The trailing slash is dropped before the last name is split off, so the name is "top" and
    // not empty; "/" alone leaves no name to give.
    ASSERT_EQ(resolve_parent(files, "top/", found, name).kind, files_ok);
    EXPECT_TRUE(found.root);
    EXPECT_EQ(text(name), "top");
    EXPECT_EQ(resolve_parent(files, "/", found, name).kind, files_name_empty);
    EXPECT_EQ(resolve_parent(files, "README/x", found, name).kind, files_not_directory);
}

} // namespace
