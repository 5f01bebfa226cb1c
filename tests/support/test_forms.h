// The forms of one image that users meet, made from its bytes: Apple
// order, ProDOS order, 2MG files and the forms skewdisk writes; and the
// volume ToolShed made.
#ifndef SKEWDISK_TESTS_TEST_FORMS_H
#define SKEWDISK_TESTS_TEST_FORMS_H

#include "forms/forms.h"
#include "forms/nib.h"
#include "test_forty_tracks.h"
#include "test_image.h"
#include "test_woz.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

inline std::string in_apple_order(const std::string &rbf)
{
    return converted(rbf, false);
}

inline std::string read_fixture(const char *name)
{
    std::ifstream in(std::string(FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same sectors in ProDOS order, on every track dos holds.
inline std::string in_prodos_order(const std::string &dos)
{
    std::string prodos = dos;
    for (std::size_t track = 0; track < dos.size() / BYTES_TRACK; ++track) {
        for (std::size_t place = 1; place + 1 < SECTORS; ++place) {
            prodos.replace((track * SECTORS + place) * BYTES_SECTOR, BYTES_SECTOR,
                           dos.substr((track * SECTORS + SECTORS - 1 - place) * BYTES_SECTOR, BYTES_SECTOR));
        }
    }
    return prodos;
}

// A 2MG file: its 64-byte header, then the data, sectors of 35 to 40
// tracks or nibbles.
inline std::string two_mg(const std::string &data, unsigned format)
{
    std::string header(64, '\0');
    header.replace(0, 8, "2IMGSKEW");
    const auto put = [&header](std::size_t at, unsigned value, unsigned bytes) {
        for (unsigned i = 0; i < bytes; ++i) {
            header[at + i] = static_cast<char>(value >> (8 * i));
        }
    };
    put(0x08, 64, 2);
    put(0x0A, 1, 2);
    put(0x0C, format, 4);
    put(0x14, format == 2 ? 280 : static_cast<unsigned>(data.size() / 512), 4); // blocks, 280 for 35 tracks
    put(0x18, 64, 4);
    put(0x1C, static_cast<unsigned>(data.size()), 4);
    return header + data;
}

// The file skewdisk's own writer makes of a DOS-order image of 35 to 40
// tracks.
inline std::string in_form(const std::string &dos, disk_form form)
{
    auto image = std::make_unique<image_40>();
    auto scratch = std::make_unique<image_40>();
    std::vector<unsigned char> file(MOST_WRITTEN_BYTES);
    std::memcpy(image->data, dos.data(), dos.size());
    const std::size_t size = write_form(form, image->data, {dos.size() / BYTES_TRACK, "skewdisk tests", nullptr},
                                        scratch->data, file.data());
    return {reinterpret_cast<const char *>(file.data()), size};
}

// A disk of tracks tracks of random bytes, the same for the same seed.
inline std::string random_disk(std::size_t tracks, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string sectors(tracks * BYTES_TRACK, '\0');
    for (char &byte : sectors) {
        byte = static_cast<char>(generator());
    }
    return sectors;
}

// A file read as form: the sectors read_form gives, and its report, which
// points into the file, to be kept as long as they are used.
struct read_back {
    const track_data *sectors;
    form_report report;
    std::unique_ptr<image_40> dos = std::make_unique<image_40>();
};

inline read_back read_as(disk_form form, const std::string &file)
{
    read_back got{};
    got.sectors = read_form(form, {reinterpret_cast<const unsigned char *>(file.data()), file.size()}, true,
                            got.dos->data, got.report);
    return got;
}

// The sectors of the disk read, in DOS order.
inline std::string sectors_of(const read_back &got)
{
    return {reinterpret_cast<const char *>(got.sectors), got.report.tracks * BYTES_TRACK};
}

// A little-endian field of a header.
inline std::size_t le(const std::string &file, std::size_t at, std::size_t count)
{
    std::size_t value = 0;
    for (std::size_t i = count; i > 0; --i) {
        value = (value << 8U) | static_cast<unsigned char>(file.at(at + i - 1));
    }
    return value;
}

inline void put_le(std::string &file, std::size_t at, std::size_t count, std::size_t value)
{
    for (std::size_t i = 0; i < count; ++i) {
        file.at(at + i) = static_cast<char>(value >> (8 * i));
    }
}

inline const unsigned char *bytes_of(const std::string &file)
{
    return reinterpret_cast<const unsigned char *>(file.data());
}

// INFO's data in a WOZ as encode_woz lays it out.
constexpr std::size_t WOZ_INFO = 20;
constexpr char WOZ_TITLE[] = "The Game";
inline const std::string WOZ_META = std::string("title\t") + WOZ_TITLE + "\npublisher\tSomeone\nside\tSide A\n";

// A capture, as others write it: write protected, synchronized, not
// cleaned, needing an enhanced IIe and 128 KB, with META after its tracks.
inline std::string woz_capture(const std::string &dos)
{
    std::string woz = in_form(dos, form_woz);
    woz[WOZ_INFO + 2] = 1;
    woz[WOZ_INFO + 3] = 1;
    woz[WOZ_INFO + 4] = 0;
    woz.replace(WOZ_INFO + 5, 32, "Applesauce v1.0                 ");
    put_le(woz, WOZ_INFO + 40, 2, 0x0010);
    put_le(woz, WOZ_INFO + 42, 2, 128);
    woz += "META" + std::string(4, '\0') + WOZ_META;
    put_le(woz, woz.size() - WOZ_META.size() - 4, 4, WOZ_META.size());
    put_le(woz, 8, 4, plain_crc32(bytes_of(woz) + 12, woz.size() - 12));
    return woz;
}

constexpr char TWO_MG_COMMENT[] = "my own disk";

// A 2MG of data in format, created by XGS!, locked, of DOS volume 7, with
// a comment and the creator's own data after the disk's (at creator_at,
// where that is not 0).
inline std::string two_mg_with_comment(const std::string &data, unsigned format, std::size_t creator_at = 0)
{
    std::string file = two_mg(data, format);
    file.replace(4, 4, "XGS!");
    put_le(file, 0x10, 4, 0x80000000U | 0x100U | 7U | 0x00400000U); // and a bit no 2MG defines
    const std::string comment = TWO_MG_COMMENT;
    put_le(file, 0x20, 4, file.size());
    put_le(file, 0x24, 4, comment.size());
    file += comment;
    put_le(file, 0x28, 4, creator_at != 0 ? creator_at : file.size());
    put_le(file, 0x2C, 4, 3);
    file += "\x01\x02\x03";
    return file;
}

// The offsets in a .nib track of each field with the given prologue.
inline std::vector<std::size_t> fields(const std::string &nib, std::size_t track, unsigned char third)
{
    std::vector<std::size_t> found;
    const std::size_t start = track * NIB_TRACK_BYTES;
    for (std::size_t i = start; i + 3 < start + NIB_TRACK_BYTES; ++i) {
        if (static_cast<unsigned char>(nib[i]) == 0xD5 && static_cast<unsigned char>(nib[i + 1]) == 0xAA &&
            static_cast<unsigned char>(nib[i + 2]) == third) {
            found.push_back(i);
        }
    }
    return found;
}

// The sector an address field at offset names, read as 4-and-4.
inline unsigned sector_named(const std::string &nib, std::size_t at)
{
    const auto byte = [&nib](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(nib[i])); };
    return ((byte(at + 7) << 1U) | 1U) & byte(at + 8);
}

#endif
