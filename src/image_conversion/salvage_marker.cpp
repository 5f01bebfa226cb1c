#include "image_conversion/salvage_marker.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char FIRST_WORDS[] = "UNREADABLE track ";
constexpr std::size_t FIRST_WORDS_BYTES = sizeof FIRST_WORDS - 1;

// One turn of the marker: "UNREADABLE track 34 sector 15 " on this disk,
// with room for any two numbers.
constexpr std::size_t TURN_BYTES = 72;

std::size_t write_turn(char (&turn)[TURN_BYTES], marked_place place)
{
    const int length = std::snprintf(turn, sizeof turn, "%s%zu sector %zu ", FIRST_WORDS, place.track, place.sector);
    return length > 0 && static_cast<std::size_t>(length) < sizeof turn ? static_cast<std::size_t>(length) : 0;
}

// Reads the decimal number at text, of one or two digits and no leading
// zero, below limit; returns the digits taken, or 0 for none.
std::size_t read_number(const unsigned char *text, std::size_t limit, std::size_t &number)
{
    constexpr unsigned BASE = 10;
    constexpr std::size_t MOST_DIGITS = 2;
    std::size_t digits = 0;
    number = 0;
    while (digits < MOST_DIGITS && text[digits] >= '0' && text[digits] <= '9') {
        number = number * BASE + static_cast<std::size_t>(text[digits] - '0');
        ++digits;
    }
    const bool leading_zero = digits > 1 && text[0] == '0';
    return digits > 0 && !leading_zero && number < limit ? digits : 0;
}

} // namespace

void write_salvage_marker(unsigned char *sector, marked_place place)
{
    char turn[TURN_BYTES];
    const std::size_t length = write_turn(turn, place);
    for (std::size_t i = 0; i < BYTES_SECTOR && length > 0; ++i) {
        sector[i] = static_cast<unsigned char>(turn[i % length]);
    }
}

bool read_salvage_marker(const unsigned char *sector, marked_place &place)
{
    // Most sectors differ from the first byte on: only a likely marker is
    // written out again and compared whole.
    if (std::memcmp(sector, FIRST_WORDS, FIRST_WORDS_BYTES) != 0) {
        return false;
    }
    constexpr char SECTOR_WORD[] = " sector ";
    constexpr std::size_t SECTOR_WORD_BYTES = sizeof SECTOR_WORD - 1;
    std::size_t at = FIRST_WORDS_BYTES;
    const std::size_t track_digits = read_number(sector + at, TRACKS_40, place.track);
    at += track_digits;
    if (track_digits == 0 || std::memcmp(sector + at, SECTOR_WORD, SECTOR_WORD_BYTES) != 0) {
        return false;
    }
    at += SECTOR_WORD_BYTES;
    if (read_number(sector + at, SECTORS, place.sector) == 0) {
        return false;
    }
    unsigned char expected[BYTES_SECTOR];
    write_salvage_marker(expected, place);
    return std::memcmp(sector, expected, BYTES_SECTOR) == 0;
}
