// The words of why a reading failed, which both programs print.
#include "identify/fault_words.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <set>
#include <string>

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

} // namespace
