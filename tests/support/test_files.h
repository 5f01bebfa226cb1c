// The files of a volume as the tests read them back: a volume of up to 40
// tracks held on the heap, its whole tree as a list, a file's bytes, and a
// directory's entries written as ToolShed's `os9 dir -e` prints them, so
// that the two listings can be compared line for line.
#ifndef SKEWDISK_TESTS_TEST_FILES_H
#define SKEWDISK_TESTS_TEST_FILES_H

#include "rbf/file_tree.h"
#include "rbf/volume_files.h"
#include "rbf_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

struct volume_40 {
    disk_image_40 data;
    std::uint32_t sectors; // the image's: TOTAL_SECTORS or TOTAL_SECTORS_40
};

// An image in RBF order from a file's bytes, 35 tracks or 40.
inline std::unique_ptr<volume_40> volume_from(const std::string &file)
{
    auto volume = std::make_unique<volume_40>();
    std::memset(volume->data, 0, sizeof volume->data);
    std::memcpy(volume->data, file.data(), std::min(file.size(), sizeof volume->data));
    volume->sectors = file.size() > TOTAL_BYTES ? TOTAL_SECTORS_40 : TOTAL_SECTORS;
    return volume;
}

inline std::string image_bytes(const volume_40 &volume)
{
    return {reinterpret_cast<const char *>(volume.data), std::size_t{volume.sectors} * BYTES_SECTOR};
}

inline rbf_files open_volume(const volume_40 &volume, const sector_set *lost = nullptr)
{
    rbf_files files{};
    EXPECT_EQ(open_files(volume.data, volume.sectors, lost, files).kind, files_ok);
    return files;
}

inline void PrintTo(const files_fault &f, std::ostream *out)
{
    *out << "{kind " << f.kind << ", lsn " << f.lsn << ", " << f.number << ", " << f.last << ", " << f.limit << "}";
}

struct listed {
    std::string path; // from the root: "/CMDS/ed"
    bool directory;
    directory_entry entry;
};

// The whole tree below top (the root unless given), depth first.
inline std::vector<listed> list_tree(const rbf_files &volume, std::uint32_t top = 0)
{
    static tree_walk walk; // some 30 KB
    std::vector<listed> found;
    EXPECT_EQ(open_tree(volume, top != 0 ? top : volume.root, walk).kind, files_ok);
    tree_item item{};
    while (next_in_tree(volume, walk, item)) {
        found.push_back({std::string(item.path, item.path_length), item.directory, item.entry});
    }
    return found;
}

inline std::string file_text(const rbf_files &volume, std::uint32_t descriptor)
{
    static file_buffer bytes;
    std::uint32_t size = 0;
    EXPECT_EQ(read_file(volume, descriptor, bytes, size).kind, files_ok) << "descriptor " << descriptor;
    return {reinterpret_cast<const char *>(bytes), size};
}

// A name's bytes as a string.
inline std::string name_text(const file_name &name)
{
    return {reinterpret_cast<const char *>(name.bytes), name.length};
}

// The entries of the directory at descriptor, each as a line of `os9 dir
// -e`: owner, last modified, attributes, descriptor in hexadecimal, size,
// name.
inline std::vector<std::string> listing_lines(const rbf_files &volume, std::uint32_t descriptor)
{
    std::vector<std::string> lines;
    directory_cursor cursor{};
    EXPECT_EQ(open_directory(volume, descriptor, cursor).kind, files_ok);
    directory_entry entry{};
    while (next_entry(volume, cursor, entry)) {
        EXPECT_EQ(entry.fault.kind, files_ok);
        const file_fields &f = entry.fields;
        char attributes[9] = "dsewrewr";
        for (int bit = 0; bit < 8; ++bit) {
            if ((f.attributes & (0x80U >> bit)) == 0) {
                attributes[bit] = '-';
            }
        }
        char line[160];
        std::snprintf(line, sizeof line, "%u.%u %04u/%02u/%02u %02u%02u %s %X %u %s", f.owner >> 8U, f.owner & 0xFFU,
                      f.modified.year, f.modified.month, f.modified.day, f.modified.hour, f.modified.minute, attributes,
                      static_cast<unsigned>(entry.descriptor), static_cast<unsigned>(f.size),
                      name_text(entry.name).c_str());
        lines.emplace_back(line);
    }
    return lines;
}

// What `os9 dir -e` lists of the directory at path on the image file, as
// listing_lines writes it: the lines after its header, blanks run together.
inline std::vector<std::string> tool_listing(const std::string &image, const std::string &path)
{
    const tool_run run = run_rbf_tool("dir -e '" + image + "," + path + "'");
    EXPECT_EQ(run.status, 0) << run.out;
    std::vector<std::string> lines;
    std::istringstream out(run.out.substr(run.out.find('\n', run.out.find("-------")) + 1));
    for (std::string line; std::getline(out, line);) {
        std::istringstream words(line);
        std::string joined;
        for (std::string word; words >> word;) {
            joined += (joined.empty() ? "" : " ") + word;
        }
        if (!joined.empty()) {
            lines.push_back(joined);
        }
    }
    return lines;
}

// What the tool finds of the volume in the image file.
inline std::string tool_check(const std::string &image)
{
    return run_rbf_tool("dcheck '" + image + "'").out;
}

// Checks the volume against the tool, which must be installed: its dcheck
// finds the structure intact, its listing of every directory is ours, and
// it copies every file out as we read it.
inline void expect_tool_agrees(const volume_40 &volume)
{
    const tool_directory scratch;
    const std::string image = scratch.at("volume.rbf");
    write_whole(image, image_bytes(volume));
    EXPECT_NE(tool_check(image).find("file structure is intact"), std::string::npos) << tool_check(image);
    const rbf_files files = open_volume(volume);
    EXPECT_EQ(tool_listing(image, "/"), listing_lines(files, files.root));
    for (const listed &item : list_tree(files)) {
        if (item.directory) {
            EXPECT_EQ(tool_listing(image, item.path.substr(1)), listing_lines(files, item.entry.descriptor))
                << item.path;
        } else {
            const std::string out = scratch.at("copied");
            const tool_run run = run_rbf_tool("copy '" + image + "," + item.path.substr(1) + "' '" + out + "'");
            EXPECT_EQ(run.status, 0) << run.out;
            EXPECT_EQ(read_whole(out), file_text(files, item.entry.descriptor)) << item.path;
        }
    }
}

#endif
