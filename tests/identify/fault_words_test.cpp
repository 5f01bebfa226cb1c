// The words of why a reading failed, which both programs print.
#include "identify/fault_words.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(SectorFaultText, SaysWhatWentWrongInItsOwnWords)
{
    const struct {
        sector_fault fault;
        const char *text;
    } cases[] = {
        {sector_read, "read"},
        {sector_missing, "no address field names it"},
        {sector_address_checksum, "address field checksum wrong"},
        {sector_address_epilogue, "address field does not end DE AA"},
        {sector_wrong_track, "its address field names another track"},
        {sector_no_data, "no data field follows its address field"},
        {sector_bad_nibble, "data field holds a byte 6-and-2 never writes"},
        {sector_data_checksum, "data field checksum wrong"},
        {sector_data_epilogue, "data field does not end DE AA"},
        {sector_13_sector, "a 13-sector address field (D5 AA B5): a DOS 3.2 disk"},
        {sector_no_track, "the file holds no such track"},
        {sector_no_flux, "its flux track holds no transitions"},
        {sector_doubtful, "read two ways, and the readings differ"},
        {sector_cut_off, "the file is cut short before this track"},
    };
    std::set<std::string> texts;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.text);
        const std::string text = sector_fault_text(row.fault);
        EXPECT_EQ(text, row.text);
        EXPECT_FALSE(std::isupper(static_cast<unsigned char>(text[0])));
        EXPECT_NE(text.back(), '.');
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(cases));
    EXPECT_EQ(std::string(sector_fault_text(static_cast<sector_fault>(200))), "not read");
}

// A reading's lost sectors, each line harmless only where every sector it
// names is: a track is one line where all its sectors share one fault and
// one severity, and a line for each where they do not.
TEST(DescribeLostSectors, ALineIsHarmlessOnlyWhereEverySectorItNamesIs)
{
    static form_report report;
    report = form_report{};
    report.fault = form_sectors;
    report.tracks = TRACKS;
    disk_places harmless{};
    for (std::size_t sector = 0; sector < SECTORS; ++sector) {
        report.sectors[20][sector] = sector_no_track; // harmless, whole
        harmless[20][sector] = true;
        report.sectors[21][sector] = sector_no_track; // harmless in part
        harmless[21][sector] = sector >= 14;
    }
    report.sectors[22][3] = sector_data_checksum;
    fault_line lines[SECTORS + 2];
    bool line_harmless[SECTORS + 2];
    const std::size_t count = describe_lost_sectors(report, harmless, SECTORS + 1, lines, line_harmless);
    std::vector<std::string> told;
    for (std::size_t i = 0; i < count; ++i) {
        told.push_back(std::string(line_harmless[i] ? "harmless: " : "") + lines[i]);
    }
    std::vector<std::string> expected = {"harmless: track 20, sectors 0 to 15: the file holds no such track"};
    for (std::size_t sector = 0; sector < SECTORS; ++sector) {
        expected.push_back(std::string(sector >= 14 ? "harmless: " : "") + "track 21, sector " +
                           std::to_string(sector) + ": the file holds no such track");
    }
    expected.emplace_back("and 1 more sector at fault"); // track 22's, which is not harmless
    EXPECT_EQ(told, expected);
    // Unchecked, the track is one line again.
    fault_line plain[4];
    ASSERT_EQ(describe_form_fault(report, 3, plain), 3U);
    EXPECT_STREQ(plain[1], "track 21, sectors 0 to 15: the file holds no such track");
    EXPECT_STREQ(plain[2], "track 22, sector 3: data field checksum wrong");
}

} // namespace
