// What the tests of skewdisk-files share: volumes made by the project's
// own engine, an image of a volume in each form and order a user meets,
// and the volume read back out of one, as another program reads it.
#ifndef SKEWDISK_TESTS_FILES_FILES_CLI_H
#define SKEWDISK_TESTS_FILES_FILES_CLI_H

#include "rbf/volume_edit.h"
#include "test_files.h"
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "tool_harness.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A run of skewdisk-files, its output read as on any system: a Windows
// build's line ends are CR LF, its text streams' own.
inline outcome as_read(outcome result)
{
    if (windows_build()) {
        for (std::string *text : {&result.out, &result.err}) {
            for (std::size_t at = 0; (at = text->find("\r\n", at)) != std::string::npos;) {
                text->erase(at, 1);
            }
        }
    }
    return result;
}

// An image in one of the forms and orders: the volume's sectors in Apple
// order ("The Mill", DOS order, or ProDOS order in a .po) or in RBF order.
struct image_kind {
    const char *name;
    disk_form form;
    bool rbf_order;
    const char *from; // --from, where the form is only known by name
};

inline const image_kind IMAGE_KINDS[] = {
    {"DskApple", form_dsk, false, nullptr},   {"DskRbf", form_dsk, true, nullptr},
    {"PoApple", form_po, false, "po"},        {"PoRbf", form_po, true, "po"},
    {"TwoMgApple", form_2mg, false, nullptr}, {"TwoMgRbf", form_2mg, true, nullptr},
    {"NibApple", form_nib, false, nullptr},   {"NibRbf", form_nib, true, nullptr},
    {"WozApple", form_woz, false, nullptr},   {"WozRbf", form_woz, true, nullptr},
};

inline std::string apple_order_of(const std::string &rbf)
{
    return rbf.size() == TOTAL_BYTES ? in_apple_order(rbf) : converted_40(rbf, false);
}

// The file of the volume rbf (in RBF order, 35 to 40 tracks) as kind.
inline std::string image_of(const std::string &rbf, const image_kind &kind)
{
    const std::string sectors = kind.rbf_order ? rbf : apple_order_of(rbf);
    switch (kind.form) {
    case form_dsk:
        return sectors;
    case form_po:
        return kind.rbf_order ? rbf : in_prodos_order(sectors);
    case form_2mg:
        return two_mg_with_comment(sectors, 0);
    case form_nib:
        return in_form(sectors, form_nib);
    case form_woz:
        return woz_capture(sectors);
    }
    return "";
}

// The volume in RBF order out of a file of kind, its sectors read where
// that order puts them.
inline std::string rbf_of(const std::string &file, const image_kind &kind)
{
    const read_back got = read_as(kind.form, file);
    EXPECT_NE(got.sectors, nullptr) << kind.name << ": the file does not read";
    if (got.sectors == nullptr) {
        return "";
    }
    const std::size_t tracks = got.report.tracks;
    std::string held = sectors_of(got);
    if (kind.form == form_po || kind.form == form_dsk) {
        held = file.substr(0, tracks * BYTES_TRACK);
    } else if (kind.form == form_2mg) {
        held = file.substr(got.report.two_mg_fields.data_offset, tracks * BYTES_TRACK);
    }
    const sector_places &places = kind.rbf_order ? RBF_PLACES : kind.form == form_po ? PRODOS_PLACES : APPLE_PLACES;
    std::string rbf(tracks * BYTES_TRACK, '\0');
    for (std::uint32_t lsn = 0; lsn < tracks * SECTORS; ++lsn) {
        const auto *image = reinterpret_cast<const track_data *>(held.data());
        rbf.replace(lsn * BYTES_SECTOR, BYTES_SECTOR, reinterpret_cast<const char *>(placed_sector(image, places, lsn)),
                    BYTES_SECTOR);
    }
    return rbf;
}

constexpr file_date MADE_WHEN{1995, 6, 14, 13, 45};

// A volume as an RBF tool formats one, of tracks tracks, then changed by
// the project's engine: a tree of directories, files of many sizes, and
// holes where files were deleted.
class made_volume {
  public:
    explicit made_volume(std::size_t tracks = TRACKS) : image_(std::make_unique<volume_40>())
    {
        std::memset(image_->data, 0, sizeof image_->data);
        test_volume_layout layout;
        layout.total_sectors = static_cast<unsigned>(tracks * SECTORS);
        build_test_volume(image_->data, "MADE", layout);
        put_path_options(image_->data);
        lsn(image_->data, 2)[8] = 1; // FD.LNK
        image_->sectors = layout.total_sectors;
        change_->image = image_->data;
        change_->image_sectors = image_->sectors;
    }

    std::uint32_t lsn_of(const std::string &path) const
    {
        std::uint32_t found = 0;
        EXPECT_EQ(find_path(open_volume(*image_), path.c_str(), found).kind, files_ok) << path;
        return found;
    }

    files_fault add(const std::string &directory, const std::string &name, const std::string &data,
                    file_date when = MADE_WHEN)
    {
        std::uint32_t made = 0;
        return add_file(*change_, lsn_of(directory), entry(name, when),
                        reinterpret_cast<const unsigned char *>(data.data()), static_cast<std::uint32_t>(data.size()),
                        made);
    }

    files_fault mkdir(const std::string &directory, const std::string &name)
    {
        std::uint32_t made = 0;
        return make_directory(*change_, lsn_of(directory), entry(name, MADE_WHEN), made);
    }

    files_fault remove(const std::string &directory, const std::string &name)
    {
        file_name gone{};
        std::memcpy(gone.bytes, name.data(), name.size());
        gone.length = name.size();
        return delete_entry(*change_, lsn_of(directory), gone, true);
    }

    std::string rbf() const { return image_bytes(*image_); }
    volume_40 &image() { return *image_; }

  private:
    new_entry entry(const std::string &name, file_date when)
    {
        names_.push_back(name);
        new_entry made{};
        made.name = reinterpret_cast<const unsigned char *>(names_.back().data());
        made.name_length = name.size();
        made.date = when;
        return made;
    }

    std::unique_ptr<volume_40> image_;
    std::unique_ptr<volume_change> change_ = std::make_unique<volume_change>();
    std::vector<std::string> names_;
};

// The tests' tree: CMDS with three files, SRC/LIB deeper, a text file in
// the root, an empty file, and a hole where a file was deleted, so that
// the file after it takes more than one segment.
inline std::string tree_volume(std::size_t tracks = TRACKS)
{
    made_volume v(tracks);
    const std::string f1 = random_bytes(5000, 11);
    EXPECT_EQ(v.mkdir("/", "CMDS").kind, files_ok);
    EXPECT_EQ(v.mkdir("/", "SRC").kind, files_ok);
    EXPECT_EQ(v.mkdir("/SRC", "LIB").kind, files_ok);
    EXPECT_EQ(v.add("/CMDS", "ed", f1).kind, files_ok);
    EXPECT_EQ(v.add("/CMDS", "gap", random_bytes(700, 12)).kind, files_ok);
    EXPECT_EQ(v.add("/CMDS", "asm", random_bytes(20000, 13), {2001, 2, 3, 4, 5}).kind, files_ok);
    EXPECT_EQ(v.add("/", "README", "Read me.\rSecond line.\r", {2026, 12, 31, 23, 59}).kind, files_ok);
    EXPECT_EQ(v.remove("/CMDS", "gap").kind, files_ok);
    EXPECT_EQ(v.add("/SRC/LIB", "a.a", random_bytes(3000, 14)).kind, files_ok);
    EXPECT_EQ(v.add("/SRC", "empty", "").kind, files_ok);
    return v.rbf();
}

// Each path of a volume's tree and what it is: a file's bytes, or nullopt
// for a directory.
using tree_contents = std::map<std::string, std::optional<std::string>>;

inline tree_contents contents_of(const std::string &rbf)
{
    const auto volume = volume_from(rbf);
    const rbf_files files = open_volume(*volume);
    tree_contents found;
    for (const listed &item : list_tree(files)) {
        EXPECT_EQ(item.entry.fault.kind, files_ok) << item.path;
        found[item.path] = item.directory ? std::nullopt : std::optional(file_text(files, item.entry.descriptor));
    }
    return found;
}

// The host's time of a descriptor's date, in local time, as tar takes an
// archive's.
inline std::time_t local_time_of(const file_date &date)
{
    std::tm local{};
    local.tm_year = static_cast<int>(date.year) - 1900;
    local.tm_mon = static_cast<int>(date.month) - 1;
    local.tm_mday = static_cast<int>(date.day);
    local.tm_hour = static_cast<int>(date.hour);
    local.tm_min = static_cast<int>(date.minute);
    local.tm_isdst = -1;
    return std::mktime(&local);
}

#endif
