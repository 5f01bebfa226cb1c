// What a container holds beside the disk's sectors is kept where a disk
// goes from one container to another of its kind: a WOZ's INFO flags, the
// machines it needs and its META; a 2MG's creator, flags and comment.
#include "forms/forms.h"
#include "test_forms.h"
#include "test_woz.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What write_form makes of what was read, with source's facts, or none.
std::string written(disk_form form, const read_back &got, const form_report *source)
{
    auto scratch = std::make_unique<image_40>();
    std::vector<unsigned char> file(MOST_WRITTEN_BYTES);
    const std::size_t size =
        write_form(form, got.sectors, {got.report.tracks, "skewdisk tests", source}, scratch->data, file.data());
    return {reinterpret_cast<const char *>(file.data()), size};
}

TEST(Kept, AWozWrittenOfAWozKeepsWhatItSaysOfTheDisk)
{
    const std::string dos = random_disk(TRACKS, 90);
    // The report points into the file read, which stays as it was.
    const std::string capture = woz_capture(dos);
    const read_back source = read_as(form_woz, capture);
    ASSERT_NE(source.sectors, nullptr);
    const std::string ours = written(form_woz, source, &source.report);

    constexpr std::size_t INFO = WOZ_INFO;
    EXPECT_EQ(ours[INFO + 2], 1); // write protected
    EXPECT_EQ(ours[INFO + 3], 1); // synchronized
    EXPECT_EQ(ours[INFO + 4], 1); // cleaned: the tracks written are this tool's
    EXPECT_EQ(ours.substr(INFO + 5, 32), "skewdisk tests                  ");
    EXPECT_EQ(le(ours, INFO + 40, 2), 0x0010U);
    EXPECT_EQ(le(ours, INFO + 42, 2), 128U);
    const std::size_t tracks_end = woz_written_bytes(TRACKS);
    ASSERT_EQ(ours.size(), tracks_end + 8 + WOZ_META.size());
    EXPECT_EQ(ours.substr(tracks_end, 4), "META");
    EXPECT_EQ(le(ours, tracks_end + 4, 4), WOZ_META.size());
    EXPECT_EQ(ours.substr(tracks_end + 8), WOZ_META);
    EXPECT_EQ(le(ours, 8, 4), plain_crc32(bytes_of(ours) + 12, ours.size() - 12));

    const read_back again = read_as(form_woz, ours);
    ASSERT_NE(again.sectors, nullptr);
    EXPECT_EQ(sectors_of(again), dos);
    EXPECT_STREQ(again.report.woz_fields.title, WOZ_TITLE);

    // From any other form, or with no source told, nothing of it.
    const std::string other_kind = two_mg(dos, 0);
    const read_back from_2mg = read_as(form_2mg, other_kind);
    EXPECT_EQ(written(form_woz, source, &from_2mg.report), in_form(dos, form_woz));
    EXPECT_EQ(written(form_woz, source, nullptr), in_form(dos, form_woz));
}

TEST(Kept, A2mgWrittenOfA2mgKeepsItsCreatorFlagsAndComment)
{
    const std::string dos = random_disk(TRACKS, 90);
    const std::string data_end_comment = TWO_MG_COMMENT;
    const struct {
        const char *name;
        std::string source;
        const char *creator;
        std::string creator_data; // empty: none
    } cases[] = {
        {"sectors as they stand", two_mg_with_comment(dos, 0), "XGS!", "\x01\x02\x03"},
        {"sectors in ProDOS order", two_mg_with_comment(in_prodos_order(dos), 1), "XGS!", "\x01\x02\x03"},
        // The sectors are this tool's reading of the nibbles: its own creator, and none of XGS!'s data.
        {"nibbles", two_mg_with_comment(in_form(dos, form_nib), 2), "SKEW", ""},
        // The creator's data laid over the comment is no chunk of its own.
        {"the creator's data inside the comment", two_mg_with_comment(dos, 0, 64 + TOTAL_BYTES + 2), "XGS!", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const read_back source = read_as(form_2mg, c.source);
        ASSERT_NE(source.sectors, nullptr);
        const std::string ours = written(form_2mg, source, &source.report);
        const std::size_t data_end = 64 + TOTAL_BYTES;
        EXPECT_EQ(ours.substr(0, 4), "2IMG");
        EXPECT_EQ(ours.substr(4, 4), c.creator);
        EXPECT_EQ(le(ours, 0x10, 4), 0x80000107U);
        EXPECT_EQ(le(ours, 0x20, 4), data_end);
        EXPECT_EQ(ours.substr(data_end, le(ours, 0x24, 4)), data_end_comment);
        if (c.creator_data.empty()) {
            EXPECT_EQ(le(ours, 0x28, 4) | le(ours, 0x2C, 4), 0U);
            EXPECT_EQ(ours.size(), data_end + data_end_comment.size());
        } else {
            EXPECT_EQ(ours.substr(le(ours, 0x28, 4), le(ours, 0x2C, 4)), c.creator_data);
        }
        const read_back again = read_as(form_2mg, ours);
        ASSERT_NE(again.sectors, nullptr);
        EXPECT_EQ(sectors_of(again), dos);
    }
    // From any other form, this tool's header alone.
    const read_back from_dsk = read_as(form_dsk, dos);
    EXPECT_EQ(written(form_2mg, from_dsk, &from_dsk.report), two_mg(in_prodos_order(dos), 1).replace(4, 4, "SKEW"));
    // A comment that lies in the disk's data is none.
    std::string inside = two_mg_with_comment(dos, 0);
    put_le(inside, 0x20, 4, 64);
    const read_back source = read_as(form_2mg, inside);
    ASSERT_NE(source.sectors, nullptr);
    EXPECT_EQ(le(written(form_2mg, source, &source.report), 0x24, 4), 0U);
}

} // namespace
