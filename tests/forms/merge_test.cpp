// Captures of one disk folded into one: at the edges that the end-to-end
// tables do not reach, the tracks a capture adds, the doubtful few against
// another disk, and how many captures a merge takes.
#include "forms/merge_read.h"

#include "test_forty_tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// A disk read in DOS order, every sector a byte of its own, and every
// sector of its tracks read.
struct read_disk {
    std::unique_ptr<image_40> sectors = std::make_unique<image_40>();
    form_report report{};
};

read_disk disk_of(std::size_t tracks, disk_form form, unsigned char seed)
{
    read_disk disk;
    for (std::size_t track = 0; track < TRACKS_40; ++track) {
        for (std::size_t place = 0; place < SECTORS; ++place) {
            std::memset(disk.sectors->data[track][place], static_cast<int>((seed + track * SECTORS + place) & 0xFF),
                        BYTES_SECTOR);
        }
        std::fill(std::begin(disk.report.sectors[track]), std::end(disk.report.sectors[track]),
                  track < tracks || form == form_dsk ? sector_read : sector_no_track);
    }
    disk.report.form = form;
    disk.report.tracks = tracks;
    return disk;
}

std::size_t count_of(const form_report &report, sector_fault fault)
{
    const sector_fault *faults = &report.sectors[0][0];
    return static_cast<std::size_t>(std::count(faults, faults + report.tracks * SECTORS, fault));
}

TEST(FoldCapture, TakesTheTracksACaptureAddsAndAsManyCapturesAsItMay)
{
    // A bare image of 35 tracks says nothing of the five after: a capture
    // of 40 gives them.
    read_disk disk = disk_of(TRACKS, form_dsk, 0);
    const read_disk forty = disk_of(TRACKS_40, form_nib, 0);
    merge_record record{};
    begin_merge(disk.report, record);
    const capture_verdict verdict =
        fold_capture(disk.sectors->data, disk.report, forty.sectors->data, forty.report, record);
    EXPECT_EQ(verdict.match, capture_same);
    EXPECT_EQ(verdict.taken, 5 * SECTORS);
    EXPECT_EQ(disk.report.tracks, TRACKS_40);
    EXPECT_EQ(disk.report.fault, form_sound);
    EXPECT_EQ(record.taken_from[TRACKS][0], 1U);
    EXPECT_EQ(record.taken_from[0][0], 0U);
    EXPECT_EQ(std::memcmp(disk.sectors->data, forty.sectors->data, TOTAL_BYTES_40), 0);
    // A capture that read a sector two ways that differ makes it doubtful.
    read_disk torn = disk_of(TRACKS, form_nib, 0);
    torn.report.sectors[3][4] = sector_doubtful;
    EXPECT_EQ(fold_capture(disk.sectors->data, disk.report, torn.sectors->data, torn.report, record).match,
              capture_same);
    EXPECT_EQ(disk.report.sectors[3][4], sector_doubtful);
    EXPECT_EQ(disk.report.unreadable, 1U);
    EXPECT_EQ(disk.report.fault, form_sectors);
    for (std::size_t i = record.captures; i < MOST_CAPTURES; ++i) {
        EXPECT_EQ(fold_capture(disk.sectors->data, disk.report, forty.sectors->data, forty.report, record).match,
                  capture_same);
    }
    EXPECT_EQ(fold_capture(disk.sectors->data, disk.report, forty.sectors->data, forty.report, record).match,
              capture_too_many);
}

// Sectors read well by both into other bytes: doubtful, up to a track's
// worth; more, or the identification sector at either end of track 0,
// tell another disk, and nothing is taken from it.
TEST(FoldCapture, TellsTheDoubtfulFewFromAnotherDisk)
{
    const struct {
        const char *name;
        std::size_t differing; // sectors from LSN 32 on
        std::size_t place;     // of track 0 changed too, or SECTORS for none
        capture_match match;
    } rows[] = {
        {"a track's worth", MOST_DIFFERING, SECTORS, capture_same},
        {"one more", MOST_DIFFERING + 1, SECTORS, capture_other_disk},
        {"LSN 0 of an Apple-order disk", 0, SECTORS - 1, capture_other_lsn0},
        {"LSN 0 of sectors in RBF order", 0, 0, capture_other_lsn0},
        {"another sector of track 0", 0, 7, capture_same},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        read_disk disk = disk_of(TRACKS, form_nib, 0);
        disk.report.sectors[30][1] = sector_data_checksum; // lost, and a capture could give it
        read_disk other = disk_of(TRACKS, form_nib, 0);
        for (std::size_t n = 0; n < row.differing; ++n) {
            other.sectors->data[2 + n / SECTORS][n % SECTORS][0] ^= 1;
        }
        if (row.place < SECTORS) {
            other.sectors->data[0][row.place][0] ^= 1;
        }
        merge_record record{};
        begin_merge(disk.report, record);
        const capture_verdict verdict =
            fold_capture(disk.sectors->data, disk.report, other.sectors->data, other.report, record);
        EXPECT_EQ(verdict.match, row.match);
        EXPECT_EQ(verdict.compared, TOTAL_SECTORS - 1);
        EXPECT_EQ(verdict.differing, row.differing + (row.place < SECTORS ? 1 : 0));
        const bool same = row.match == capture_same;
        EXPECT_EQ(record.captures, same ? 1U : 0U);
        EXPECT_EQ(disk.report.sectors[30][1], same ? sector_read : sector_data_checksum);
        EXPECT_EQ(count_of(disk.report, sector_doubtful), same ? verdict.differing : 0U);
    }
}

} // namespace
