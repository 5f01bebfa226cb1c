// skewdisk-identify --json: each line parsed as a script's parser reads it
// (json_value.h), its fields checked against what the image is, and its
// findings' words against the text's own lines for the same image.
#include "image_conversion/image_conversion.h"
#include "json_value.h"
#include "test_damage.h"
#include "test_flux.h"
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "test_image.h"
#include "test_salvage.h"
#include "test_tree.h"
#include "test_volume.h"
#include "tool_harness.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

namespace {

class IdentifyJson : public ScratchDirectory {
  protected:
    outcome run(const std::vector<std::string> &args) const
    {
        return run_program(identify_program(), args, {.environment = skewdisk_on_path()});
    }

    // The one object a run over one file writes, and nothing on standard error.
    json_value object_of(const std::vector<std::string> &args) const
    {
        const outcome told = run(args);
        EXPECT_EQ(told.err, "");
        const std::vector<json_value> lines = json_lines(told.out);
        EXPECT_EQ(lines.size(), 1U) << told.out;
        EXPECT_EQ(lines.at(0)["status"].count(), static_cast<std::uint64_t>(told.status));
        return lines.at(0);
    }

    // A tree volume in Apple order, changed by spoil first.
    void write_tree(const std::string &name, const std::function<void(track_data *)> &spoil) const
    {
        auto tree = new_image();
        build_test_tree(tree->data);
        spoil(tree->data);
        write_file(at(name), in_apple_order(file_bytes(*tree)));
    }
};

std::vector<std::string> strings_of(const json_value &array)
{
    std::vector<std::string> out;
    for (const json_value &item : array.items) {
        out.push_back(item.string);
    }
    return out;
}

std::vector<std::string> kinds_of(const json_value &object)
{
    std::vector<std::string> kinds;
    for (const json_value &found : object["findings"].items) {
        kinds.push_back(found["kind"].string);
    }
    return kinds;
}

// The keys every object holds, in this order, whatever the file was.
const std::vector<std::string> KEYS = {"schema",       "path",
                                       "archive",      "member",
                                       "inner_member", "status",
                                       "form",         "found",
                                       "order",        "tracks",
                                       "sectors",      "unreadable_sectors",
                                       "volume",       "convert",
                                       "check",        "map",
                                       "findings",     "findings_left_out",
                                       "map_files",    "map_files_left_out"};

// Every form, and each order, as a script reads it: what it is, its volume,
// and the command that converts it, word by word, which is the text's.
TEST_F(IdentifyJson, EveryFormIsAnObjectOfItsFacts)
{
    const std::string rbf = read_fixture("toolshed-tools.rbf");
    const std::string dos = in_apple_order(rbf);
    write_file(at("tools.rbf"), rbf);
    write_file(at("tools.dsk"), dos);
    write_file(at("tools.po"), in_prodos_order(dos));
    write_file(at("tools.2mg"), two_mg(dos, 0));
    write_file(at("tools.nib"), in_form(dos, form_nib));
    write_file(at("tools.woz"), in_form(dos, form_woz));
    write_file(at("flux.woz"), flux_woz_of(dos));
    write_file(at("forty.woz"), in_form(converted_40(forty_track_volume("FORTY"), false), form_woz));
    write_file(at("twice.dsk"), in_apple_order(dos));
    write_file(at("noise.dsk"), random_bytes(TOTAL_BYTES, 5));
    auto larger = new_image();
    build_test_tree(larger->data);
    put_big_endian(lsn(larger->data, 0), 720, 3);
    write_file(at("larger.rbf"), file_bytes(*larger));
    const struct {
        const char *file;
        int status;
        const char *form;
        const char *found;
        const char *order; // null for none
        unsigned tracks;
        const char *volume; // null for none
        unsigned total;
        std::vector<std::string> convert; // empty for null
    } cases[] = {
        {"tools.rbf", 0, "dsk", "volume", "rbf", 35, "TOOLS", 560, {"skewdisk", "tools.rbf", "OUT.dsk", "-a"}},
        {"tools.dsk", 0, "dsk", "volume", "dos", 35, "TOOLS", 560, {"skewdisk", "tools.dsk", "OUT.rbf", "-o"}},
        {"tools.po",
         0,
         "dsk",
         "volume",
         "prodos",
         35,
         "TOOLS",
         560,
         {"skewdisk", "--from", "po", "tools.po", "OUT.rbf", "-o"}},
        {"tools.2mg", 0, "2mg", "volume", "dos", 35, "TOOLS", 560, {"skewdisk", "tools.2mg", "OUT.rbf", "-o"}},
        {"tools.nib", 0, "nib", "volume", "dos", 35, "TOOLS", 560, {"skewdisk", "tools.nib", "OUT.rbf", "-o"}},
        {"tools.woz", 0, "woz", "volume", "dos", 35, "TOOLS", 560, {"skewdisk", "tools.woz", "OUT.rbf", "-o"}},
        {"flux.woz", 0, "woz", "volume", "dos", 35, "TOOLS", 560, {"skewdisk", "flux.woz", "OUT.rbf", "-o"}},
        {"forty.woz", 0, "woz", "volume", "dos", 40, "FORTY", 640, {"skewdisk", "forty.woz", "OUT.rbf", "-o"}},
        {"twice.dsk",
         0,
         "dsk",
         "volume",
         "dos_converted_twice",
         35,
         "TOOLS",
         560,
         {"skewdisk", "twice.dsk", "OUT.dsk", "-o"}},
        {"noise.dsk", 2, "dsk", "none", nullptr, 35, nullptr, 0, {}},
        {"larger.rbf", 3, "dsk", "too_large", "rbf", 35, "TREE", 720, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const json_value got = object_of({"--json", c.file});
        EXPECT_EQ(got.keys, KEYS);
        EXPECT_EQ(got["schema"].count(), 1U);
        EXPECT_EQ(got["path"].string, c.file);
        EXPECT_TRUE(got["archive"].is_null() && got["member"].is_null());
        EXPECT_EQ(got["status"].count(), static_cast<std::uint64_t>(c.status));
        EXPECT_EQ(got["form"].string, c.form);
        EXPECT_EQ(got["found"].string, c.found);
        EXPECT_EQ(got["order"].is_null() ? "" : got["order"].string, c.order == nullptr ? "" : c.order);
        EXPECT_EQ(got["tracks"].count(), c.tracks);
        EXPECT_EQ(got["sectors"].count(), c.tracks * SECTORS);
        EXPECT_EQ(got["volume"].is_null(), c.volume == nullptr);
        if (c.volume != nullptr) {
            EXPECT_EQ(got["volume"]["name"].string, c.volume);
            EXPECT_EQ(got["volume"]["total_sectors"].count(), c.total);
            EXPECT_EQ(got["volume"]["sectors_per_track"].count(), SECTORS);
            EXPECT_EQ(got["volume"]["sides"].count(), 1U);
            EXPECT_EQ(got["volume"]["tracks"].count(), c.total / SECTORS);
            EXPECT_EQ(got["volume"]["cluster_sectors"].count(), 1U);
        }
        EXPECT_EQ(strings_of(got["convert"]), c.convert);
        EXPECT_TRUE(got["check"].is_null() && got["map"].is_null());
        EXPECT_TRUE(got["findings"].items.empty());

        // The text's command is the same words, quoted for the shell.
        const outcome text = run({c.file});
        EXPECT_EQ(text.status, c.status);
        if (!c.convert.empty()) {
            std::string words = " " + c.convert[0];
            for (std::size_t i = 1; i < c.convert.size(); ++i) {
                words += " " + (c.convert[i] == c.file ? quoted_name(c.file) : c.convert[i]);
            }
            EXPECT_NE(text.out.find("with:" + words + printed("\n")), std::string::npos) << text.out;
        }
    }
}

// Each kind of finding, as --check names it: the kinds and severities of
// the object, its status, and the words of each finding, which are the
// text's for the same image, line for line.
TEST_F(IdentifyJson, EachKindOfFindingIsTheTextsFindingAsAValue)
{
    write_tree("sound.dsk", [](track_data *) {});
    write_tree("unmarked.dsk", [](track_data *v) { mark_in_map(v, 18, false); });
    write_tree("cross.dsk", [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 12, 3); });
    write_tree("outside.dsk", [](track_data *v) { set_entry(v, 15, 2, "far", 600); });
    write_tree("loop.dsk", [](track_data *v) { set_entry(v, 15, 2, "loop", TREE_ROOT); });
    write_tree("shared.dsk", [](track_data *v) { put_big_endian(lsn(v, 15) + 64 + 29, 1, 3); });
    write_tree("segment.dsk", [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 558, 3); });
    write_tree("size.dsk", [](track_data *v) { put_big_endian(lsn(v, TREE_README) + 9, 513, 4); });
    write_tree("nodots.dsk", [](track_data *v) { lsn(v, 15)[1] = '.'; });
    write_tree("dot.dsk", [](track_data *v) { put_big_endian(lsn(v, 15) + 32 + 29, 20, 3); });
    write_tree("nomark.dsk", [](track_data *v) { lsn(v, 15)[64 + 1] = 'd'; });
    write_tree("lost.dsk", [](track_data *v) { mark_in_map(v, 30, true), mark_in_map(v, 31, true); });
    write_tree("same.dsk", [](track_data *v) {
        put_big_endian(lsn(v, TREE_ROOT) + 9, 5 * 32, 4);
        set_entry(v, 3, 4, "README", 20);
        set_descriptor(v, 20, false, 0, 0, 0);
        mark_in_map(v, 20, true);
    });
    // A salvage's markers: in /CMDS/ed, damage; in a free sector, harmless.
    write_tree("marked.dsk", [](track_data *v) {
        for (const unsigned n : {17U, 40U}) {
            const std::string marker = marker_text(place_of_lsn(n));
            std::memcpy(lsn(v, n), marker.data(), BYTES_SECTOR);
        }
    });
    write_tree("ruined.dsk", [](track_data *v) { std::memset(lsn(v, TREE_ROOT), 0, BYTES_SECTOR); });
    const std::string tools = in_apple_order(read_fixture("toolshed-tools.rbf"));
    write_file(at("cut.nib"), in_form(tools, form_nib).substr(0, 200000));
    write_file(at("short.dsk"), std::string(1000, 'x'));
    write_file(at("worn.woz"), forged_woz(tools, true));
    // Each made for one kind, which others may follow: a sector lost to
    // a file, say, is a lost cluster too.
    const struct {
        const char *file;
        int status;
        const char *kind;     // null for none at all
        const char *severity; // of each finding of that kind
    } cases[] = {
        {"sound.dsk", 0, nullptr, nullptr},
        {"unmarked.dsk", 4, "used_but_free", "damage"},
        {"cross.dsk", 4, "cross_link", "damage"},
        {"outside.dsk", 4, "descriptor_outside", "damage"},
        {"loop.dsk", 4, "leads_back", "damage"},
        {"shared.dsk", 4, "descriptor_shared", "damage"},
        {"segment.dsk", 4, "segment_outside", "damage"},
        {"size.dsk", 4, "size_past_segments", "damage"},
        {"nodots.dsk", 4, "no_dot_entries", "damage"},
        {"dot.dsk", 4, "dot_leads_elsewhere", "damage"},
        {"nomark.dsk", 4, "no_name_mark", "damage"},
        {"same.dsk", 4, "duplicate_name", "damage"},
        {"lost.dsk", 0, "lost_clusters", "note"},
        {"marked.dsk", 4, "unreadable_sector", nullptr}, // one of each severity: below
        {"ruined.dsk", 4, "damaged_volume", "damage"},
        {"cut.nib", 4, "unreadable_form", "damage"},
        {"short.dsk", 1, "unreadable_file", "damage"},
        {"worn.woz", 4, "doubtful_sector", "damage"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const json_value got = object_of({"--json", "--check", c.file});
        EXPECT_EQ(got.keys, KEYS);
        EXPECT_EQ(got["status"].count(), static_cast<std::uint64_t>(c.status));
        const std::vector<std::string> kinds = kinds_of(got);
        EXPECT_EQ(kinds.empty(), c.kind == nullptr);
        std::multiset<std::string> words;
        for (const json_value &found : got["findings"].items) {
            words.insert(found["text"].string);
            if (c.severity != nullptr && found["kind"].string == c.kind) {
                EXPECT_EQ(found["severity"].string, c.severity);
            }
        }
        if (c.kind != nullptr) {
            EXPECT_NE(std::find(kinds.begin(), kinds.end(), c.kind), kinds.end()) << testing::PrintToString(kinds);
        }

        // The text of the same run: its status, and a line of the same
        // words for each finding.
        const outcome text = run({"--check", c.file});
        EXPECT_EQ(text.status, c.status);
        const std::string prefix = std::string(c.file) + ": ";
        for (const std::string &worded : words) {
            const std::string line_end = ": " + worded + printed("\n");
            const std::string &stream = c.status == 1 ? text.err : text.out;
            EXPECT_NE(stream.find(line_end), std::string::npos) << worded << "\n" << stream;
        }
        if (got["found"].is_null() || got["found"].string != "volume") {
            EXPECT_TRUE(got["check"].is_null());
            continue;
        }
        EXPECT_EQ(got["check"]["sound"].truth, c.status == 0);
        if (std::strcmp(c.file, "worn.woz") != 0) {
            EXPECT_EQ(got["check"]["directories"].count(), 2U);
        }
    }

    // Where a finding is: the LSNs, the place on the disk, and the paths hit.
    const json_value marked = object_of({"--json", "--check", "marked.dsk"});
    EXPECT_EQ(kinds_of(marked), (std::vector<std::string>{"unreadable_sector", "unreadable_sector"}));
    EXPECT_EQ(marked["findings"][1]["severity"].string, "harmless");
    const json_value &lost = marked["findings"][0];
    EXPECT_EQ(lost["first_lsn"].count(), 17U);
    EXPECT_EQ(lost["last_lsn"].count(), 17U);
    EXPECT_EQ(lost["track"].count(), place_of_lsn(17).track);
    EXPECT_EQ(lost["sector"].count(), place_of_lsn(17).sector);
    EXPECT_EQ(strings_of(lost["paths"]), std::vector<std::string>{"/CMDS/ed"});
    EXPECT_TRUE(marked["findings"][1]["paths"].items.empty());
    EXPECT_TRUE(lost["read_fault"].is_null()); // marked, but read well

    const json_value cross = object_of({"--json", "--check", "cross.dsk"});
    EXPECT_EQ(cross["findings"][0]["first_lsn"].count(), 12U);
    EXPECT_EQ(cross["findings"][0]["last_lsn"].count(), 13U);
    EXPECT_EQ(strings_of(cross["findings"][0]["paths"]), (std::vector<std::string>{"/README", "/CMDS/ed"}));

    // The allocation map that a file's segment claims is named in the
    // text, but it is no path.
    write_tree("onmap.dsk", [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 1, 3); });
    const json_value onmap = object_of({"--json", "--check", "onmap.dsk"});
    ASSERT_EQ(kinds_of(onmap)[0], "cross_link");
    EXPECT_NE(onmap["findings"][0]["text"].string.find("the allocation map"), std::string::npos);
    EXPECT_EQ(strings_of(onmap["findings"][0]["paths"]), std::vector<std::string>{"/CMDS/ed"});
}

// --map is the text's map, row for row, in the same object.
TEST_F(IdentifyJson, TheMapIsTheTextsRows)
{
    write_tree("unmarked.dsk", [](track_data *v) { mark_in_map(v, 18, false); });
    const json_value got = object_of({"--json", "--map", "unmarked.dsk"});
    const outcome text = run({"--map", "unmarked.dsk"});
    ASSERT_EQ(got["map"].items.size(), TRACKS);
    for (std::size_t track = 0; track < TRACKS; ++track) {
        char row[32];
        (void)std::snprintf(row, sizeof row, "%5zu ", track);
        EXPECT_NE(text.out.find(printed(row + got["map"][track].string + "\n")), std::string::npos) << track;
    }
    EXPECT_EQ(got["map"][1].string.substr(0, 4), "##!#"); // LSN 18, used but free
    EXPECT_TRUE(got["check"].is_null());                  // --map alone adds no findings
    EXPECT_EQ(got["status"].count(), 4U);
}

// A sector read two ways that differ, in one capture or between two, is a
// finding of its own kind and a ~ in the map; the disk that captures make
// is one object, its command naming them, and a capture refused is told
// in it.
TEST_F(IdentifyJson, DoubtAndCapturesAreValuesToo)
{
    const std::string tools = in_apple_order(read_fixture("toolshed-tools.rbf"));
    write_file(at("worn.woz"), forged_woz(tools, true));
    const std::string nib = in_form(tools, form_nib);
    const auto spoilt = [&nib](unsigned n, spoiled_field how) {
        std::string spoiled = nib;
        spoil_nib(spoiled, place_of_lsn(n), how);
        return spoiled;
    };
    write_file(at("a.nib"), spoilt(86, spoil_data));
    write_file(at("b.nib"), spoilt(147, spoil_data));
    write_file(at("forged.nib"), spoilt(149, forge_data));
    write_file(at("tools.rbf"), read_fixture("toolshed-tools.rbf"));

    // Unchecked, the form's doubtful sector is named where it lay.
    const json_value worn = object_of({"--json", "--map", "worn.woz"});
    EXPECT_EQ(kinds_of(worn), std::vector<std::string>{"doubtful_sector"});
    EXPECT_EQ(worn["findings"][0]["track"].count(), place_of_lsn(231).track);
    EXPECT_EQ(worn["findings"][0]["sector"].count(), place_of_lsn(231).sector);
    EXPECT_EQ(worn["findings"][0]["text"].string + "\n",
              lost_line(place_of_lsn(231), "read two ways, and the readings differ"));
    EXPECT_EQ(worn["findings"][0]["read_fault"].string, "read two ways, and the readings differ");
    EXPECT_EQ(worn["map"][14].string, "#######~########");
    EXPECT_EQ(worn["status"].count(), 4U);

    // A sector the form could not read tells why, checked or not, as the
    // text's line of the sector does; the check's finding names its file.
    for (const char *check : {"--map", "--check"}) {
        SCOPED_TRACE(check);
        const json_value object = object_of({"--json", check, "a.nib"});
        std::vector<const json_value *> sectors;
        for (const json_value &found : object["findings"].items) {
            EXPECT_EQ(found.keys[6], "read_fault");
            if (found["kind"].string == "unreadable_sector") {
                sectors.push_back(&found);
            } else {
                EXPECT_TRUE(found["read_fault"].is_null()) << found["kind"].string;
            }
        }
        ASSERT_EQ(sectors.size(), 1U);
        const std::string why = sectors[0]->operator[]("read_fault").string;
        EXPECT_NE(run({"--check", "a.nib"}).out.find(printed(lost_line(place_of_lsn(86), why.c_str()))),
                  std::string::npos)
            << why;
    }

    const json_value whole = object_of({"--json", "--check", "--also", "b.nib", "a.nib"});
    EXPECT_EQ(whole["path"].string, "a.nib");
    EXPECT_EQ(whole["status"].count(), 0U);
    EXPECT_EQ(whole["unreadable_sectors"].count(), 0U);
    EXPECT_TRUE(whole["check"]["sound"].truth);
    EXPECT_TRUE(whole["findings"].items.empty());
    EXPECT_EQ(strings_of(whole["convert"]),
              (std::vector<std::string>{"skewdisk", "--also", "b.nib", "a.nib", "OUT.rbf", "-o"}));

    const json_value doubted = object_of({"--json", "--check", "--map", "--also", "forged.nib", "a.nib"});
    EXPECT_EQ(doubted["status"].count(), 4U);
    EXPECT_EQ(kinds_of(doubted), std::vector<std::string>{"doubtful_sector"});
    EXPECT_EQ(doubted["findings"][0]["first_lsn"].count(), 149U);
    EXPECT_EQ(strings_of(doubted["findings"][0]["paths"]), std::vector<std::string>{"/README"});
    EXPECT_EQ(doubted["map"][9].string, "#####~##########");
    EXPECT_TRUE(doubted["convert"].is_null());

    const struct {
        const char *capture;
        const char *kind;
        const char *text;
    } refused[] = {
        {"gone.nib", "unreadable_capture", "--also gone.nib cannot be read: No such file or directory"},
        {"tools.rbf", "capture_of_another_disk",
         "--also tools.rbf is not a capture of the same disk: its identification sector, LSN 0, differs"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.capture);
        const json_value got = object_of({"--json", "--check", "--also", r.capture, "a.nib"});
        EXPECT_EQ(got.keys, KEYS);
        EXPECT_EQ(got["path"].string, "a.nib");
        EXPECT_EQ(got["status"].count(), 1U);
        EXPECT_EQ(kinds_of(got), std::vector<std::string>{r.kind});
        if (!windows_build()) {
            EXPECT_EQ(got["findings"][0]["text"].string, r.text);
        }
    }
}

// With --map, the files that the cells hold: each file's and directory's
// descriptor and data, in runs of LSNs, in the order the check reached
// them; of a root that could not be read, its descriptor alone; null
// without --map.
TEST_F(IdentifyJson, TheMapNamesTheFilesOfItsCells)
{
    write_tree("tree.dsk", [](track_data *) {});
    write_tree("cross.dsk", [](track_data *v) { put_big_endian(lsn(v, TREE_ED) + 16, 12, 3); });
    write_tree("rootless.dsk", [](track_data *v) {
        const std::string marker = marker_text(place_of_lsn(TREE_ROOT));
        std::memcpy(lsn(v, TREE_ROOT), marker.data(), BYTES_SECTOR);
    });
    using runs = std::vector<std::pair<unsigned, unsigned>>;
    const auto files_of = [](const json_value &got) {
        std::vector<std::pair<std::string, runs>> files;
        for (const json_value &file : got["map_files"].items) {
            runs sectors;
            for (const json_value &run : file["sectors"].items) {
                EXPECT_EQ(run.items.size(), 2U);
                sectors.emplace_back(run[0].count(), run[1].count());
            }
            files.emplace_back(file["path"].string, sectors);
        }
        return files;
    };
    const std::vector<std::pair<std::string, runs>> tree = {
        {"/", {{TREE_ROOT, 10}}},
        {"/README", {{TREE_README, 13}}},
        {"/CMDS", {{TREE_CMDS, 15}}},
        {"/CMDS/ed", {{TREE_ED, TREE_LAST_USED}}},
    };
    const json_value mapped = object_of({"--json", "--map", "tree.dsk"});
    EXPECT_EQ(files_of(mapped), tree);
    EXPECT_EQ(mapped["map_files_left_out"].count(), 0U);
    // Sectors two files claim are the first's, as the map has them: ed's
    // segment, 12 to 14, runs over README's data and CMDS's descriptor.
    const json_value crossed = object_of({"--json", "--map", "--check", "cross.dsk"});
    const std::vector<std::pair<std::string, runs>> cross = {
        {"/", {{TREE_ROOT, 10}}},
        {"/README", {{TREE_README, 13}}},
        {"/CMDS", {{TREE_CMDS, 15}}},
        {"/CMDS/ed", {{TREE_ED, TREE_ED}}},
    };
    EXPECT_EQ(files_of(crossed), cross);
    const json_value rootless = object_of({"--json", "--map", "rootless.dsk"});
    EXPECT_EQ(rootless["found"].string, "damaged_volume");
    EXPECT_FALSE(rootless["map"].is_null());
    EXPECT_EQ(files_of(rootless), (std::vector<std::pair<std::string, runs>>{{"/", {{TREE_ROOT, TREE_ROOT}}}}));
    EXPECT_TRUE(object_of({"--json", "--check", "tree.dsk"})["map_files"].is_null());
}

// A name is given back exactly, whatever it holds: a script that splits
// nothing and unescapes the JSON has the bytes it named.
TEST_F(IdentifyJson, NamesAreGivenBackExactly)
{
    if (windows_build()) {
        GTEST_SKIP() << "Windows holds no name with a control character, a newline or bytes that are not UTF-8";
    }
    const std::string volume = read_file(EXAMPLE_VOLUME);
    const std::vector<std::string> names = {"a: b.dsk",    "new\nline.dsk",      "-dash.dsk",
                                            "lat\xe9.dsk", "esc\x1b[2J\x7f.dsk", "\xc4\x89u.dsk"};
    fs::create_directory(at("names"));
    for (const std::string &name : names) {
        write_file(at("names") / name, volume);
    }
    const auto hex = [](const std::string &bytes) {
        std::string out;
        for (const char c : bytes) {
            char two[3];
            (void)std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
            out += two;
        }
        return out;
    };
    // Each named alone, and all of them through a walk of their folder.
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const json_value got = object_of({"--json", "--", "names/" + name});
        const bool utf8 = name.find('\xe9') == std::string::npos;
        EXPECT_EQ(got.members.count("path_bytes"), utf8 ? 0U : 1U);
        EXPECT_EQ(utf8 ? got["path"].string : got["path_bytes"].string, utf8 ? "names/" + name : hex("names/" + name));
        EXPECT_EQ(strings_of(got["convert"])[1], utf8 ? "names/" + name : got["path"].string);
    }
    const outcome walked = run({"--json", "-r", "names"});
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<json_value> lines = json_lines(walked.out);
    ASSERT_EQ(lines.size(), sorted.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const json_value &got = lines[i];
        EXPECT_EQ(got.members.count("path_bytes") != 0 ? got["path_bytes"].string : hex(got["path"].string),
                  hex("names/" + sorted[i]));
        EXPECT_EQ(got["status"].count(), 0U);
    }
    EXPECT_EQ(walked.status, 0);
    EXPECT_EQ(walked.err, "");
}

} // namespace
