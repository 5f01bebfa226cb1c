/*
 * Checks the WOZ encoder and decoder against each other, against hand-made files and against
 * floptool. Most tests start from a random disk image, turn it into a file with encoded, and
 * compare what decode returns with the image sector by sector. To vary a file, model_of takes it
 * apart into a woz_model whose tracks hold one bit per element, an edit changes a copy of that
 * model, and built lays the chunks out again and sets the lengths, block numbers and CRC. Edits
 * made to the finished bytes come after the CRC, so they must call fix_crc themselves unless a
 * stale CRC does not matter to the case. The floptool tests exchange files with that program
 * through a temporary folder and are skipped when FLOPTOOL is not defined.
 */
#include "forms/woz/woz.h"

#include "image_conversion/image_conversion.h"
#include "test_image.h"
#include "test_woz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;
using bit_loop = std::vector<unsigned char>; // a track's loop of bits, one a byte

// Fills the output buffer before encoding, so that a byte written past the reported size shows up
// as a change.
constexpr unsigned char SENTINEL = 0xA5;
constexpr std::size_t BLOCK = 512;
// Entries in TMAP, four to a track, so track t is centred on entry 4t. TRKS has the same number of
// eight-byte entries.
constexpr std::size_t QUARTERS = 160;
// What find_field returns when it finds nothing; no index into a loop can be this large.
constexpr std::size_t NOWHERE = SIZE_MAX;

// The places encode_woz writes to, as the WOZ2 layout has them.
constexpr std::size_t INFO_DATA = 20;
// INFO's data begins at 20 and takes 60 bytes, and the next chunk's id and length take 8: 20 + 60
// + 8 = 88.
constexpr std::size_t TMAP_DATA = 88;
// TMAP's 160 bytes and one more chunk header on: 88 + 160 + 8 = 256.
constexpr std::size_t TRKS_DATA = 256;
// The track bits follow the 160 entries of 8 bytes: 256 + 1280 = 1536, which is the start of block
// 3.
constexpr std::size_t FIRST_BITS = 1536;
// Room for one track, 6656 bytes or 53248 bits. Track n of our own file begins at FIRST_BITS + n *
// TRACK_BYTES.
constexpr std::size_t TRACK_BYTES = 13 * BLOCK;

// The disk byte that 6-and-2 coding writes for each six-bit value, the value being the index.
// Neither 0xAA nor 0xD5 is among them, which is why change_data_nibble can use 0xAA as a byte that
// is not valid data.
constexpr unsigned char WRITE_TABLE[64] = {
    0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3,
    0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCB, 0xCD, 0xCE, 0xCF, 0xD3,
    0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC,
    0xED, 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

// Reads a little-endian number of up to four bytes, starting from the highest: 34 12 becomes 0x12
// and then 0x1234. An offset past the end throws from at().
std::uint32_t get(const bytes &file, std::size_t at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i > 0; --i) {
        value = (value << 8) | file.at(at + i - 1);
    }
    return value;
}

// The reverse of get: the low byte goes first, and bits above count bytes are dropped. It
// overwrites bytes that are already there and never makes the file longer.
void put(bytes &file, std::size_t at, std::size_t count, std::size_t value)
{
    for (std::size_t i = 0; i < count; ++i) {
        file.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Must come after every other change to the bytes. The CRC's own field at 8 to 11 lies in the
// header, outside the sum, so storing it does not alter the result.
void fix_crc(bytes &file)
{
    put(file, 8, 4, plain_crc32(file.data() + WOZ_HEADER_BYTES, file.size() - WOZ_HEADER_BYTES));
}

// Random content makes two equal sectors very unlikely, so a sector decoded into the wrong place
// is noticed. A fixed seed gives the same disk on each run with the same library.
std::unique_ptr<image> random_image(unsigned seed)
{
    auto result = new_image(0);
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto &track : result->data) {
        for (auto &sector : track) {
            for (auto &b : sector) {
                b = static_cast<unsigned char>(byte(generator));
            }
        }
    }
    return result;
}

// Our own file of a disk, checked to stay within WOZ_WRITTEN_BYTES.
bytes encoded(const image &physical, const char *creator = "skewdisk test")
{
    // One block more than the encoder may use. An overrun then lands in our own memory, where
    // either the size check or the sentinel check reports it.
    bytes file(WOZ_WRITTEN_BYTES + BLOCK, SENTINEL);
    const std::size_t size = encode_woz(physical.data, TRACKS, nullptr, creator, file.data());
    EXPECT_LE(size, WOZ_WRITTEN_BYTES);
    EXPECT_TRUE(std::all_of(file.begin() + static_cast<std::ptrdiff_t>(size), file.end(),
                            [](unsigned char b) { return b == SENTINEL; }));
    file.resize(size);
    return file;
}

// Takes the high bit of each byte first, the order in which a disk track passes the head: 0xD5
// gives 1 1 0 1 0 1 0 1. The count need not be a multiple of 8, but data must hold the last,
// partly used byte.
bit_loop bits_of(const unsigned char *data, std::size_t count)
{
    bit_loop bits(count);
    for (std::size_t i = 0; i < count; ++i) {
        bits[i] = (static_cast<unsigned>(data[i / 8]) >> (7 - i % 8)) & 1U;
    }
    return bits;
}

// The reverse of bits_of. When the loop does not end on a byte, the low bits of the last byte stay
// 0, so the true length has to be stored beside the data.
bytes packed(const bit_loop &bits)
{
    bytes data((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        data[i / 8] = static_cast<unsigned char>(data[i / 8] | bits[i] << (7 - i % 8));
    }
    return data;
}

// A WOZ file taken apart, for the tests to change and build again.
struct woz_model {
    // Sets the digit in the magic and the layout of TRKS. INFO carries a version of its own in
    // info[0], which an edit has to change separately.
    unsigned version = 2;
    bytes info;                   // INFO's data
    bytes tmap;                   // TMAP's data
    std::vector<bit_loop> tracks; // TRKS entry (WOZ1: record) n
    std::string order = "ITK";    // the chunks: INFO, TMAP, TRKS, META, an Unknown one, FLUX
    std::string meta;
    bytes flux;
    bool reverse_blocks = false; // the last track's bits first
    // When false, built leaves the header's CRC field at 0, and the decoder is still expected to
    // read such a file.
    bool crc = true;
};

// Reads at the fixed offsets above, so it suits files laid out as encode_woz does and no others.
// Empty TRKS entries are passed over, so tracks[n] matches entry n as long as the used entries
// come first.
woz_model model_of(const bytes &file)
{
    woz_model model;
    model.info.assign(file.begin() + INFO_DATA, file.begin() + TMAP_DATA - 8);
    model.tmap.assign(file.begin() + TMAP_DATA, file.begin() + TMAP_DATA + QUARTERS);
    for (std::size_t entry = TRKS_DATA; entry < FIRST_BITS; entry += 8) {
        const std::size_t count = get(file, entry + 4, 4);
        if (count != 0) {
            // The entry holds a starting block counted from the beginning of the file, not of the
            // chunk, and a length in bits.
            model.tracks.push_back(bits_of(&file.at(get(file, entry, 2) * BLOCK), count));
        }
    }
    return model;
}

// Writes a four-letter id, a four-byte length and the data. The length leaves out the eight bytes
// of id and length themselves, and no padding is added, so a chunk may begin at an odd offset.
void append_chunk(bytes &file, const char *id, const bytes &data)
{
    file.insert(file.end(), id, id + 4);
    const std::size_t at = file.size();
    file.resize(at + 4);
    put(file, at, 4, data.size());
    file.insert(file.end(), data.begin(), data.end());
}

// TRKS's data, to stand at offset data_at; largest is the most blocks a track takes.
bytes trks_data(const woz_model &model, std::size_t data_at, std::size_t &largest)
{
    bytes data;
    // Stays 0 for WOZ1, whose records all have one size and whose INFO has no such field.
    largest = 0;
    if (model.version == 1) {
        for (const auto &bits : model.tracks) {
            bytes record = packed(bits);
            const std::size_t used = record.size();
            // A WOZ1 record is 6656 bytes: 6646 for the bits, then the bytes used, the bit count
            // and the splice point. A track must therefore fit in 6646 bytes, or these fields
            // would be written over its end.
            record.resize(6656, 0);
            put(record, 6646, 2, used);
            put(record, 6648, 2, bits.size());
            put(record, 6650, 2, 0xFFFF); // no splice point
            data.insert(data.end(), record.begin(), record.end());
        }
        return data;
    }
    data.resize(QUARTERS * 8, 0);
    // Pads so that the first track begins on a block of the file. With the usual order data_at is
    // 256, and 256 + 1280 = 1536 needs nothing. With META_TEXT's chunk first, data_at is 84, and
    // 84 + 1280 = 1364 takes 172 bytes to reach 1536.
    data.resize((data_at + data.size() + BLOCK - 1) / BLOCK * BLOCK - data_at, 0);
    for (std::size_t i = 0; i < model.tracks.size(); ++i) {
        // Only the order of the bits in the file changes. Entry n still describes track n, so TMAP
        // stays right and a decoder has to follow the block numbers.
        const std::size_t n = model.reverse_blocks ? model.tracks.size() - 1 - i : i;
        bytes track = packed(model.tracks[n]);
        const std::size_t blocks = (track.size() + BLOCK - 1) / BLOCK;
        track.resize(blocks * BLOCK, 0);
        // The division is exact because of the padding above and because each track is filled up
        // to whole blocks. It must be worked out before the track is appended, while data still
        // ends where the track will begin.
        put(data, n * 8, 2, (data_at + data.size()) / BLOCK);
        put(data, n * 8 + 2, 2, blocks);
        put(data, n * 8 + 4, 4, model.tracks[n].size());
        data.insert(data.end(), track.begin(), track.end());
        largest = std::max(largest, blocks);
    }
    return data;
}

// Lays the chunks out in the model's order, then fills in what depends on the finished layout.
// INFO may come before or after TRKS, so the largest track is written once both are in place, and
// the CRC comes last because it covers all of that.
bytes built(const woz_model &model)
{
    bytes file = {'W', 'O', 'Z', static_cast<unsigned char>('0' + model.version), 0xFF, 0x0A, 0x0D, 0x0A, 0, 0, 0, 0};
    // Where INFO's data begins. 0 means that no INFO chunk has been written, as the header alone
    // already takes up the first 12 bytes.
    std::size_t info_at = 0;
    std::size_t largest = 0;
    for (const char chunk : model.order) {
        switch (chunk) {
        case 'I':
            info_at = file.size() + 8;
            append_chunk(file, "INFO", model.info);
            break;
        case 'T':
            append_chunk(file, "TMAP", model.tmap);
            break;
        case 'K':
            // The 8 allows for the chunk's own id and length, which append_chunk has not yet
            // written. Without it the block numbers would be reckoned from the wrong place.
            append_chunk(file, "TRKS", trks_data(model, file.size() + 8, largest));
            break;
        case 'M':
            append_chunk(file, "META", bytes(model.meta.begin(), model.meta.end()));
            break;
        case 'U':
            append_chunk(file, "JUNK", bytes(37, 0x5A));
            break;
        case 'F': {
            // A FLUX chunk begins a block, which INFO names.
            append_chunk(file, "PADS", bytes((BLOCK - (file.size() + 8) % BLOCK) % BLOCK, 0));
            // The padding chunk has just ended on a block boundary, so the division loses nothing.
            // INFO must stand before FLUX in the order for its field to be filled in here.
            if (info_at != 0) {
                put(file, info_at + 46, 2, file.size() / BLOCK);
            }
            append_chunk(file, "FLUX", model.flux);
            break;
        }
        default:
            ADD_FAILURE() << "no chunk " << chunk;
        }
    }
    // The size test matters for the INFO cut to 37 bytes: offset 44 would then fall in the header
    // of the chunk that follows.
    if (model.version == 2 && info_at != 0 && model.info.size() >= 46) {
        put(file, info_at + 44, 2, largest);
    }
    if (model.crc) {
        fix_crc(file);
    }
    return file;
}

// An address field and a data field open with the same two bytes and differ in the third. As 0xD5
// and 0xAA are not in WRITE_TABLE, coded data read in step cannot look like either prologue.
const bytes ADDRESS = {0xD5, 0xAA, 0x96};
const bytes DATA = {0xD5, 0xAA, 0xAD};
constexpr std::size_t DATA_FIELD_BITS = 8 * (3 + 343 + 3); // prologue, nibbles, epilogue

// Reads eight bits from any bit position, in step with the disk bytes or not. It does not wrap
// round the loop's end but throws there, so callers work on loops whose fields are whole.
unsigned nibble_at(const bit_loop &loop, std::size_t at)
{
    unsigned value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value = value << 1 | loop.at(at + i);
    }
    return value;
}

void set_nibble(bit_loop &loop, std::size_t at, unsigned value)
{
    for (std::size_t i = 0; i < 8; ++i) {
        loop.at(at + i) = (value >> (7 - i)) & 1U;
    }
}

// Moves the place where the loop is cut open: bit number by becomes the first and those before it
// go to the end. The circle of bits stays the same, so a decoder must read the same sectors. The
// loop must not be empty.
void rotate_left(bit_loop &loop, std::size_t by)
{
    std::rotate(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(by % loop.size()), loop.end());
}

// A sync byte is ten bits, 1111111100; the two extra zeros let a disk controller fall into step.
// The length test comes first and keeps the reads after it inside the loop.
bool sync_at(const bit_loop &loop, std::size_t at)
{
    return at + 10 <= loop.size() && nibble_at(loop, at) == 0xFF && loop[at + 8] == 0 && loop[at + 9] == 0;
}

// Where the bits of a field's prologue begin in loop, at or after from
// (not across its end). Only those after a sync byte count: random data
// holds the same bits out of step now and then.
std::size_t find_field(const bit_loop &loop, const bytes &prologue, std::size_t from)
{
    const bit_loop wanted = bits_of(prologue.data(), prologue.size() * 8);
    // A start beyond the loop is brought back to its end, where the search finds nothing and
    // NOWHERE is returned.
    for (auto at = loop.begin() + static_cast<std::ptrdiff_t>(std::min(from, loop.size()));;) {
        at = std::search(at, loop.end(), wanted.begin(), wanted.end());
        if (at == loop.end()) {
            return NOWHERE;
        }
        const auto place = static_cast<std::size_t>(at - loop.begin());
        // The sync byte must end exactly where the prologue begins. Testing place against 10 first
        // keeps the subtraction from wrapping below zero.
        if (place >= 10 && sync_at(loop, place - 10)) {
            return place;
        }
        // Goes on by a single bit, since a true prologue can begin inside the false match just
        // rejected.
        ++at;
    }
}

// Gives the places in rising order. A field is missed if its prologue, or the sync byte before it,
// lies across the loop's end, so edits look fields up before they rotate.
std::vector<std::size_t> find_all(const bit_loop &loop, const bytes &prologue)
{
    std::vector<std::size_t> found;
    for (std::size_t at = find_field(loop, prologue, 0); at != NOWHERE; at = find_field(loop, prologue, at + 1)) {
        found.push_back(at);
    }
    return found;
}

// The first bit of the address field that names sector.
std::size_t address_field(const bit_loop &loop, std::size_t sector)
{
    for (const std::size_t at : find_all(loop, ADDRESS)) {
        // After the 24-bit prologue come volume, track and sector, each as two bytes, so the
        // sector's pair is at bits 56 and 64. The first byte holds the odd bits and the second the
        // even ones, with the gaps filled by ones. Sector 5 is AA AF: AA shifted left with a 1
        // added is 0x155, and 0x155 & 0xAF is 5.
        if ((((nibble_at(loop, at + 56) << 1) | 1) & nibble_at(loop, at + 64)) == sector) {
            return at;
        }
    }
    ADD_FAILURE() << "no address field for sector " << sector;
    // The test is already marked as failed; a usable place lets the remaining cases run.
    return 0;
}

// The data field of a sector is the first one after its address field. The search does not wrap,
// so both must lie in that order within the loop, as they do before any rotation.
std::size_t data_field(const bit_loop &loop, std::size_t sector)
{
    return find_field(loop, DATA, address_field(loop, sector));
}

// Shifts all that stands at or after at by 10 * count bits, so places found earlier beyond that
// point no longer hold. A prologue at that place still has a sync byte just before it.
void insert_sync(bit_loop &loop, std::size_t at, std::size_t count)
{
    static const bit_loop sync = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        loop.insert(loop.begin() + static_cast<std::ptrdiff_t>(at), sync.begin(), sync.end());
    }
}

// Put directly before a prologue, the zeros part it from its sync byte, and find_field will no
// longer find it. Any places still needed have to be looked up beforehand.
void insert_zeros(bit_loop &loop, std::size_t at, std::size_t count)
{
    loop.insert(loop.begin() + static_cast<std::ptrdiff_t>(at), count, 0);
}

// Before every address field, from the last back so places hold.
template <typename Edit> void before_each_address(bit_loop &loop, Edit edit)
{
    // The places are all found before the first edit, because an edit such as insert_zeros hides
    // its field from a later search.
    const auto fields = find_all(loop, ADDRESS);
    for (auto at = fields.rbegin(); at != fields.rend(); ++at) {
        edit(loop, *at);
    }
}

// Walks back over the sync bytes that end at the field, then keeps the last five. With 20 of them,
// start is 200 bits before the field and the first 150 bits are erased. A run of five or fewer is
// left as it is.
void cut_gaps(bit_loop &loop, std::size_t at)
{
    std::size_t start = at;
    while (start >= 10 && sync_at(loop, start - 10)) {
        start -= 10;
    }
    const std::size_t keep = 50;
    if (at - start > keep) {
        loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(start),
                   loop.begin() + static_cast<std::ptrdiff_t>(at - keep));
    }
}

// A data nibble of sector on track changed, to another that 6-and-2 writes or one it never does.
void change_data_nibble(woz_model &model, std::size_t track, std::size_t sector, bool valid)
{
    bit_loop &loop = model.tracks.at(track);
    // Passes the 24 bits of the prologue and 100 nibbles, which is well inside the field's 343.
    const std::size_t at = data_field(loop, sector) + 24 + 8 * 100;
    const auto *place = std::find(std::begin(WRITE_TABLE), std::end(WRITE_TABLE), nibble_at(loop, at));
    ASSERT_NE(place, std::end(WRITE_TABLE));
    // The valid choice is the table's next entry, with the last wrapping to the first. The
    // checksum is a running exclusive-or, which a single changed value cannot leave as it was. The
    // sector must therefore fail on its checksum in one case and on the nibble itself in the
    // other.
    set_nibble(loop, at, valid ? WRITE_TABLE[(place - WRITE_TABLE + 1) % 64] : 0xAA);
}

// Clears the entries that encode_woz fills for a track: 19, 20 and 21 for track 5, but just 0 and
// 1 for track 0, which has no entry before it. The track's bits stay in TRKS with nothing pointing
// at them.
void drop_from_map(woz_model &model, std::size_t track)
{
    for (std::size_t q = 4 * track - (track > 0 ? 1 : 0); q <= 4 * track + 1; ++q) {
        model.tmap[q] = 0xFF;
    }
}

// The facts every decoded file holds, whatever else is wrong with it.
void expect_header_facts(const decoded &got, const bytes &file)
{
    // The file must have a whole header, or the reads here would go past its end. Callers with
    // damaged files ask woz_recognised first.
    EXPECT_EQ(got.facts.version, static_cast<unsigned>(file[3] - '0'));
    EXPECT_EQ(got.facts.stored_crc, get(file, 8, 4));
    EXPECT_EQ(got.facts.computed_crc, plain_crc32(file.data() + WOZ_HEADER_BYTES, file.size() - WOZ_HEADER_BYTES));
}

// Recognition rests on the first eight bytes and on there being a full header of 12. The damaged
// line ends are what a text-mode transfer leaves behind. The CRC bytes have no say, as the WOZ1
// case with an arbitrary value shows.
TEST(WozRecognised, ByMagicAndLineEnds)
{
    struct header_case {
        const char *name;
        std::string header;
        bool woz;
    };
    // The lengths are given because the headers hold zero bytes; a string made from the literal
    // alone would stop at the first of them.
    const header_case cases[] = {
        {"WOZ2", std::string("WOZ2\xFF\n\r\n\0\0\0\0", 12), true},
        {"WOZ1", std::string("WOZ1\xFF\n\r\n\x12\x34\x56\x78", 12), true},
        {"WOZ3", std::string("WOZ3\xFF\n\r\n\0\0\0\0", 12), false},
        {"7-bit damage", std::string("WOZ2\x7F\n\r\n\0\0\0\0", 12), false},
        {"CR LF made LF", std::string("WOZ2\xFF\n\n\0\0\0\0\0", 12), false},
        {"LF made CR LF", std::string("WOZ2\xFF\r\n\r\n\0\0\0", 12), false},
        {"shorter than a header", std::string("WOZ2\xFF\n\r\n\0\0\0", 11), false},
        {"2MG", std::string("2IMGWOZ2\xFF\n\r\n", 12), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bytes file(c.header.begin(), c.header.end());
        EXPECT_EQ(woz_recognised(file), c.woz);
    }
}

TEST(WozCrc, IsZlibsCrc32OfEverythingPastTheHeader)
{
    // "123456789" is the CRC-32's check string: its CRC is CBF43926.
    const std::string text = std::string("WOZ2\xFF\n\r\n\0\0\0\0", 12) + "123456789";
    const bytes file(text.begin(), text.end());
    EXPECT_EQ(plain_crc32(file.data() + WOZ_HEADER_BYTES, 9), 0xCBF43926U);
    const decoded got = decode(file);
    // Read as a chunk, these nine bytes are the id "1234" and a length of 0x38373635 with one byte
    // of data left. The CRC facts must be filled in even though the file is refused.
    EXPECT_EQ(got.fault, woz_cut_short);
    EXPECT_EQ(got.facts.computed_crc, 0xCBF43926U);
    EXPECT_EQ(got.facts.stored_crc, 0U);
}

// The CRC is reckoned over two halves at once and the two joined: the same
// as a byte at a time for every length, the halves' ends anywhere.
TEST(WozCrc, IsTheSameForEveryLength)
{
    std::mt19937 generator(12);
    // Every length up to 48 covers an empty body, odd lengths that cannot be halved evenly, and
    // pieces too short for any wider step. The larger ones reach the sizes of real files. The
    // fault is not compared, since random bytes do not form chunks.
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 48; ++length) {
        lengths.push_back(length);
    }
    for (const std::size_t length : {255U, 4097U, 65536U, 234484U, 969372U}) {
        lengths.push_back(length);
    }
    for (const std::size_t length : lengths) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string header("WOZ2\xFF\n\r\n\0\0\0\0", 12);
        bytes file(header.begin(), header.end());
        for (std::size_t i = 0; i < length; ++i) {
            file.push_back(static_cast<unsigned char>(generator()));
        }
        EXPECT_EQ(decode(file).facts.computed_crc, plain_crc32(file.data() + WOZ_HEADER_BYTES, length));
    }
}

TEST(WozWrite, LaysOutTheFileAsDocumented)
{
    const auto physical = random_image(1);
    const bytes file = encoded(*physical, "skewdisk test");
    // Ends the test on a wrong size, because everything below reads at fixed offsets.
    ASSERT_EQ(file.size(), woz_written_bytes(TRACKS));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), std::string("WOZ2\xFF\n\r\n"));
    EXPECT_EQ(get(file, 8, 4), plain_crc32(file.data() + WOZ_HEADER_BYTES, file.size() - WOZ_HEADER_BYTES));

    // The expected INFO data is written out by hand, with each field not named left at 0. The
    // creator is 32 bytes padded with spaces and has no terminator.
    bytes info(60, 0);
    info[0] = 2; // version
    info[1] = 1; // 5.25"
    info[4] = 1; // cleaned
    std::memcpy(&info[5], "skewdisk test                   ", 32);
    info[37] = 1; // sides
    info[38] = 1; // 16 sectors
    info[39] = 32;
    info[44] = 13; // largest track, in blocks
    EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 20), std::string("INFO\x3C\0\0\0", 8));
    EXPECT_EQ(bytes(file.begin() + INFO_DATA, file.begin() + INFO_DATA + 60), info);

    // Each track is expected at its own entry and at the quarter tracks beside it, so track 1
    // fills 3, 4 and 5. Entry 4t + 2, halfway to the next track, stays 0xFF for no track.
    bytes map(QUARTERS, 0xFF);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        for (std::size_t q = 4 * t - (t > 0 ? 1 : 0); q <= 4 * t + 1; ++q) {
            map[q] = static_cast<unsigned char>(t);
        }
    }
    EXPECT_EQ(std::string(file.begin() + 80, file.begin() + 88), std::string("TMAP\xA0\0\0\0", 8));
    EXPECT_EQ(bytes(file.begin() + TMAP_DATA, file.begin() + TMAP_DATA + QUARTERS), map);

    EXPECT_EQ(std::string(file.begin() + 248, file.begin() + 252), "TRKS");
    EXPECT_EQ(get(file, 252, 4), woz_written_bytes(TRACKS) - TRKS_DATA);
    for (std::size_t n = 0; n < QUARTERS; ++n) {
        SCOPED_TRACE("TRKS entry " + std::to_string(n));
        const std::size_t entry = TRKS_DATA + 8 * n;
        if (n >= TRACKS) {
            // Joining the two halves with an or checks all eight bytes of an unused entry at once.
            EXPECT_EQ(get(file, entry, 4) | get(file, entry + 4, 4), 0U);
            continue;
        }
        unsigned char bits[MOST_ENCODED_TRACK_BYTES];
        const std::size_t count = encode_track(physical->data[n], n, SYNC_BITS_DISK, bits);
        // Track 0 begins at block 1536 / 512 = 3 and track 1 at block 16, thirteen further on.
        EXPECT_EQ(get(file, entry, 2), (FIRST_BITS + n * TRACK_BYTES) / BLOCK);
        EXPECT_EQ(get(file, entry + 2, 2), 13U);
        EXPECT_EQ(get(file, entry + 4, 4), count);
        EXPECT_EQ(std::memcmp(&file[FIRST_BITS + n * TRACK_BYTES], bits, TRACK_BYTES), 0);
    }
    // And the tests' own builder, from what it reads back, makes the same bytes.
    EXPECT_TRUE(built(model_of(file)) == file);
}

// The field holds 32 bytes of UTF-8, and a character that does not fit whole is left out, with
// spaces in its place. Thirty-one letters and a two-byte character make 33 bytes, so the field
// ends in one space; 29 letters and a four-byte character also make 33, and it ends in three.
TEST(WozWrite, CutsTheCreatorBetweenCharacters)
{
    struct creator_case {
        const char *name;
        const char *creator;
        std::string field;
    };
    const creator_case cases[] = {
        {"empty", "", std::string(32, ' ')},
        {"short", "skewdisk 1.0", "skewdisk 1.0" + std::string(20, ' ')},
        {"exactly 32", "0123456789abcdef0123456789ABCDEF", "0123456789abcdef0123456789ABCDEF"},
        {"longer", "0123456789abcdef0123456789ABCDEFGHIJ", "0123456789abcdef0123456789ABCDEF"},
        {"a two-byte character across byte 32", "0123456789abcdef0123456789ABCDE\xC3\xA9",
         "0123456789abcdef0123456789ABCDE "},
        {"a three-byte character ending at byte 32", "0123456789abcdef0123456789ABC\xE2\x82\xAC!",
         "0123456789abcdef0123456789ABC\xE2\x82\xAC"},
        {"a four-byte character ending at byte 32", "0123456789abcdef0123456789AB\xF0\x9F\x92\xBE",
         "0123456789abcdef0123456789AB\xF0\x9F\x92\xBE"},
        {"a four-byte character across byte 32", "0123456789abcdef0123456789ABC\xF0\x9F\x92\xBE",
         "0123456789abcdef0123456789ABC   "},
    };
    const auto physical = random_image(2);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bytes file = encoded(*physical, c.creator);
        EXPECT_EQ(std::string(file.begin() + INFO_DATA + 5, file.begin() + INFO_DATA + 37), c.field);
        EXPECT_EQ(get(file, 8, 4), plain_crc32(file.data() + WOZ_HEADER_BYTES, file.size() - WOZ_HEADER_BYTES));
    }
}

TEST(WozRoundTrip, RandomDisks)
{
    for (unsigned seed = 10; seed < 13; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto physical = random_image(seed);
        const bytes file = encoded(*physical);
        const decoded got = decode(file);
        expect_every_sector(got, *physical);
        expect_header_facts(got, file);
        EXPECT_EQ(got.facts.version, 2U);
        EXPECT_EQ(got.facts.info_version, 2U);
        // A stored 0 is accepted in a file that carries no checksum, so our own files must hold a
        // real value for the decoder to check.
        EXPECT_NE(got.facts.stored_crc, 0U);
        EXPECT_EQ(got.facts.stored_crc, got.facts.computed_crc);
        EXPECT_STREQ(got.facts.title, "");
    }
}

// Each change to our own file that real captures and other writers make,
// under which every sector must still read.
using model_edit = void (*)(woz_model &);

// The edit also gets the track's number, so one edit can strike a different sector or bit position
// on each track. It is a plain function pointer, so a lambda passed here must capture nothing.
void for_each_track(woz_model &model, void (*edit)(bit_loop &, std::size_t))
{
    for (std::size_t t = 0; t < model.tracks.size(); ++t) {
        edit(model.tracks[t], t);
    }
}

// The title stands between two other lines, so it has to be found by its key.
const std::string META_TEXT = "publisher\tBroderbund\ntitle\tLode Runner\nlanguage\tEnglish\n";

TEST(WozDecode, ReadsWhatCapturesAndOtherWritersMake)
{
    struct variant {
        const char *name;
        model_edit edit;
        const char *title;
    };
    const variant variants[] = {
        {"as written", [](woz_model &) {}, ""},
        {"an address field across the loop's end",
         [](woz_model &m) {
             // Cuts the loop 20 to 27 bits into an address field, that is, in the prologue's third
             // byte or just after it. The sector and the bit offset change with the track, so the
             // seam falls at each of the eight positions within a byte.
             for_each_track(m, [](bit_loop &loop, std::size_t t) {
                 rotate_left(loop, address_field(loop, t % SECTORS) + 20 + t % 8);
             });
         },
         ""},
        {"a data field across the loop's end",
         [](woz_model &m) {
             // Moves the cut nine bytes further into the data field on each track. On track 0 it
             // falls right after the prologue; on track 34 it is 2474 bits into a field of 2792.
             for_each_track(m, [](bit_loop &loop, std::size_t t) {
                 rotate_left(loop, data_field(loop, (t + 5) % SECTORS) + 8 * (3 + t * 9) + t % 8);
             });
         },
         ""},
        {"the loop begins just before an address field, its sync at the end",
         [](woz_model &m) {
             // The loop then opens with the last three bits of a sync byte, 1 0 0, and the other
             // seven are at its end. The decoder has to carry its bit timing over the seam.
             // find_field promises at least ten bits before the prologue, so the subtraction
             // cannot go below zero.
             for_each_track(m, [](bit_loop &loop, std::size_t t) {
                 rotate_left(loop, address_field(loop, (t + 3) % SECTORS) - 3);
             });
         },
         ""},
        {"WOZ1",
         [](woz_model &m) {
             // The header, the layout of TRKS and INFO's own version have to change together. INFO
             // version 1 ends with the creator, so the bytes from 37 on are cleared.
             m.version = 1;
             m.info[0] = 1;
             std::fill(m.info.begin() + 37, m.info.end(), 0);
         },
         ""},
        {"TMAP at 4t only",
         [](woz_model &m) {
             // The next variants leave a track just part of its three entries, so the decoder may
             // not count on the one at 4t.
             for (std::size_t q = 0; q < QUARTERS; ++q) {
                 m.tmap[q] = q % 4 == 0 ? m.tmap[q] : 0xFF;
             }
         },
         ""},
        {"TMAP at 4t + 1 only",
         [](woz_model &m) {
             for (std::size_t q = 0; q < QUARTERS; ++q) {
                 m.tmap[q] = q % 4 == 1 ? m.tmap[q] : 0xFF;
             }
         },
         ""},
        {"TMAP at 4t - 1 and 4t + 1, not 4t",
         [](woz_model &m) {
             for (std::size_t q = 0; q < QUARTERS; q += 4) {
                 m.tmap[q] = 0xFF;
             }
         },
         ""},
        {"TMAP entry 159 at track 0", [](woz_model &m) { m.tmap[159] = 0; }, ""},
        {"TRKS blocks in the reverse order of the tracks", [](woz_model &m) { m.reverse_blocks = true; }, ""},
        {"CRC field 0", [](woz_model &m) { m.crc = false; }, ""},
        {"an unknown chunk and META between TMAP and TRKS",
         [](woz_model &m) {
             m.order = "ITUMK";
             m.meta = META_TEXT;
         },
         "Lode Runner"},
        {"META and an unknown chunk after TRKS",
         [](woz_model &m) {
             m.order = "ITKMU";
             m.meta = META_TEXT;
         },
         "Lode Runner"},
        {"META first, then TRKS, TMAP and INFO",
         [](woz_model &m) {
             // INFO comes last, so nothing about the disk is known while the earlier chunks are
             // being passed.
             m.order = "MKTI";
             m.meta = META_TEXT;
         },
         "Lode Runner"},
        {"19 zero bits before every address field",
         [](woz_model &m) {
             for_each_track(m, [](bit_loop &loop, std::size_t) {
                 // Adds 17 zeros to the two that end the sync byte before the field, which makes
                 // 19 in a row.
                 before_each_address(loop, [](bit_loop &l, std::size_t at) { insert_zeros(l, at, 17); });
             });
         },
         ""},
        {"9 zero bits after every data field",
         [](woz_model &m) {
             for_each_track(m, [](bit_loop &loop, std::size_t) {
                 const auto fields = find_all(loop, DATA);
                 // Goes from the last field to the first so that places not yet used stay right.
                 // The zeros go directly after the epilogue.
                 for (auto at = fields.rbegin(); at != fields.rend(); ++at) {
                     insert_zeros(loop, *at + DATA_FIELD_BITS, 9);
                 }
             });
         },
         ""},
        {"5 sync bytes before every address field",
         [](woz_model &m) {
             for_each_track(m, [](bit_loop &loop, std::size_t) { before_each_address(loop, cut_gaps); });
         },
         ""},
        {"30 more sync bytes before every address field",
         [](woz_model &m) {
             for_each_track(m, [](bit_loop &loop, std::size_t) {
                 before_each_address(loop, [](bit_loop &l, std::size_t at) { insert_sync(l, at, 30); });
             });
         },
         ""},
        {"every track of another length",
         [](woz_model &m) {
             for_each_track(m, [](bit_loop &loop, std::size_t t) {
                 // Track t gains 10t bits of sync and then 0, 7 or 14 zeros at the loop's end, so
                 // track 4 grows by 47 bits. Lengths that are not whole bytes shift the bit timing
                 // at the seam.
                 insert_sync(loop, address_field(loop, 0), t);
                 insert_zeros(loop, loop.size(), 7 * (t % 3));
             });
         },
         ""},
    };
    const auto physical = random_image(20);
    const woz_model ours = model_of(encoded(*physical));
    for (const auto &v : variants) {
        SCOPED_TRACE(v.name);
        // Each variant works on a fresh copy, so no edit carries over into the next.
        woz_model model = ours;
        v.edit(model);
        const bytes file = built(model);
        const decoded got = decode(file);
        expect_every_sector(got, *physical);
        expect_header_facts(got, file);
        EXPECT_EQ(got.facts.info_version, static_cast<unsigned>(model.info[0]));
        EXPECT_STREQ(got.facts.title, v.title);
    }
}

TEST(WozDecode, TitleFromMeta)
{
    struct title_case {
        const char *name;
        std::string meta;
        std::string title;
    };
    const std::string long_title(70, 'x');
    // The key must be a whole one at the start of a line, so neither subtitle nor titles counts.
    // Long titles are cut between characters: 63 letters and a two-byte character make 65 bytes
    // and lose the character, while 62 and the same character make 64 and keep it.
    const title_case cases[] = {
        {"first line", "title\tChoplifter\npublisher\tBroderbund\n", "Choplifter"},
        {"last line, no line feed", "publisher\tSirius\ntitle\tGorgon", "Gorgon"},
        {"empty title", "title\t\n", ""},
        {"no title", "subtitle\tNot this\npublisher\tnobody\n", ""},
        {"a key that only begins with title", "titles\tNot this\ntitle\tThis\n", "This"},
        {"longer than kept", "title\t" + long_title + "\n", long_title.substr(0, WOZ_TITLE_BYTES)},
        {"a character across the cut", "title\t" + std::string(63, 'x') + "\xC3\xA9\n", std::string(63, 'x')},
        {"a character just before the cut", "title\t" + std::string(62, 'x') + "\xC3\xA9yz\n",
         std::string(62, 'x') + "\xC3\xA9"},
        {"empty META", "", ""},
    };
    const auto physical = random_image(21);
    const woz_model ours = model_of(encoded(*physical));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        woz_model model = ours;
        model.order = "ITKM";
        model.meta = c.meta;
        const decoded got = decode(built(model));
        EXPECT_EQ(got.fault, woz_sound);
        EXPECT_EQ(got.facts.title, c.title);
    }
}

TEST(WozDecode, FaultsOfTheFileAndOfSectors)
{
    // One past the last sector number, so it cannot be mistaken for a single sector.
    constexpr std::size_t EVERY = SECTORS; // every sector of the track
    struct fault_case {
        const char *name;
        model_edit edit_model;          // before the file is built
        // Runs on the finished bytes, after built or encoded has set the CRC.
        void (*edit_file)(bytes &file); // after
        woz_fault file_fault;
        std::size_t track; // for a sound file: the one track at fault
        std::size_t sector;
        sector_fault fault;
    };
    // The truncated files keep a CRC that no longer matches and are still expected to be
    // woz_cut_short, so that fault takes precedence over woz_bad_crc.
    const fault_case cases[] = {
        {"bad magic", nullptr, [](bytes &f) { f[3] = '3'; }, woz_not_woz, 0, 0, sector_read},
        {"CR LF made LF", nullptr, [](bytes &f) { f.erase(f.begin() + 6); }, woz_not_woz, 0, 0, sector_read},
        {"shorter than a header", nullptr, [](bytes &f) { f.resize(11); }, woz_not_woz, 0, 0, sector_read},
        {"cut inside TRKS's data", nullptr, [](bytes &f) { f.resize(100000); }, woz_cut_short, 0, 0, sector_read},
        {"cut inside a chunk's header", nullptr, [](bytes &f) { f.resize(84); }, woz_cut_short, 0, 0, sector_read},
        {"a chunk's length past the end", nullptr, [](bytes &f) { put(f, 84, 4, 0x01000000); }, woz_cut_short, 0, 0,
         sector_read},
        {"a track's bits past the end", nullptr,
         [](bytes &f) {
             // Leaves 12 blocks between track 20's new start and the end of the file, one fewer
             // than its 13.
             put(f, TRKS_DATA + 8 * 20, 2, f.size() / BLOCK - 12);
             fix_crc(f);
         },
         woz_cut_short, 0, 0, sector_read},
        {"more bits than a track's blocks", nullptr,
         [](bytes &f) {
             // Thirteen blocks hold 53248 bits; the entry claims 53249.
             put(f, TRKS_DATA + 8 * 20 + 4, 4, 13 * BLOCK * 8 + 1);
             fix_crc(f);
         },
         woz_cut_short, 0, 0, sector_read},
        {"WOZ1, TMAP naming a record past TRKS",
         [](woz_model &m) {
             m.version = 1;
             m.info[0] = 1;
             // The builder writes one record per track, numbered from 0 to 34, so record 35 would
             // begin where TRKS ends.
             m.tmap[4 * 34] = 35;
         },
         nullptr, woz_cut_short, 0, 0, sector_read},
        {"a byte changed, the CRC not", nullptr, [](bytes &f) { f[FIRST_BITS + 17 * TRACK_BYTES + 1000] ^= 0x10; },
         woz_bad_crc, 0, 0, sector_read},
        {"INFO missing", nullptr,
         [](bytes &f) {
             // Turns the id INFO into INFX, which a reader passes over as unknown. The CRC is made
             // right again so that the missing chunk is the fault reported.
             f[15] = 'X';
             fix_crc(f);
         },
         woz_no_chunk, 0, 0, sector_read},
        {"INFO too short", [](woz_model &m) { m.info.resize(37); }, nullptr, woz_no_chunk, 0, 0, sector_read},
        {"TMAP missing", [](woz_model &m) { m.order = "IK"; }, nullptr, woz_no_chunk, 0, 0, sector_read},
        {"TRKS missing", [](woz_model &m) { m.order = "ITM"; }, nullptr, woz_no_chunk, 0, 0, sector_read},
        {"disk type 2", [](woz_model &m) { m.info[1] = 2; }, nullptr, woz_not_5_25, 0, 0, sector_read},
        {"track 5 missing from TMAP", [](woz_model &m) { drop_from_map(m, 5); }, nullptr, woz_sound, 5, EVERY,
         sector_no_track},
        {"track 0 missing from TMAP", [](woz_model &m) { drop_from_map(m, 0); }, nullptr, woz_sound, 0, EVERY,
         sector_no_track},
        {"TMAP naming an empty TRKS entry",
         [](woz_model &m) {
             // The neighbouring entries must go too, or the decoder could still find track 34
             // through one of them. Entry 100 is all zeros.
             drop_from_map(m, 34);
             m.tmap[4 * 34] = 100;
         },
         nullptr, woz_sound, 34, EVERY, sector_no_track},
        {"track 5 only in FLUX, its entry there empty",
         [](woz_model &m) {
             drop_from_map(m, 5);
             // A FLUX chunk counts from INFO version 3 on. Its map is laid out like TMAP, so entry
             // 20 is track 5, and it names TRKS entry 35, which is empty. The next case has the
             // same chunk under version 2, where the track is merely missing.
             m.info[0] = 3;
             m.order = "ITKF";
             m.flux.assign(QUARTERS, 0xFF);
             m.flux[20] = 35;
         },
         nullptr, woz_sound, 5, EVERY, sector_no_flux},
        {"track 5 in a FLUX chunk INFO version 2 knows nothing of",
         [](woz_model &m) {
             drop_from_map(m, 5);
             m.order = "ITKF";
             m.flux.assign(QUARTERS, 0xFF);
             m.flux[20] = 35;
         },
         nullptr, woz_sound, 5, EVERY, sector_no_track},
        {"a data nibble changed to another", [](woz_model &m) { change_data_nibble(m, 3, 7, true); }, nullptr,
         woz_sound, 3, 7, sector_data_checksum},
        {"a data nibble changed to one 6-and-2 never writes", [](woz_model &m) { change_data_nibble(m, 3, 7, false); },
         nullptr, woz_sound, 3, 7, sector_bad_nibble},
    };
    const auto physical = random_image(30);
    const bytes ours = encoded(*physical);
    const woz_model ours_model = model_of(ours);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bytes file = ours;
        if (c.edit_model != nullptr) {
            woz_model model = ours_model;
            c.edit_model(model);
            file = built(model);
        }
        if (c.edit_file != nullptr) {
            c.edit_file(file);
        }
        const decoded got = decode(file);
        EXPECT_EQ(got.fault, c.file_fault);
        // Some edits leave a file too short or too altered to have header fields worth comparing;
        // get would throw on the one of 11 bytes.
        if (woz_recognised(file)) {
            expect_header_facts(got, file);
        }
        if (c.file_fault == woz_bad_crc) {
            // The byte was changed after the CRC was stored, so the stored value is still that of
            // the unedited file.
            EXPECT_EQ(got.facts.stored_crc, get(ours, 8, 4));
            EXPECT_NE(got.facts.computed_crc, got.facts.stored_crc);
        }
        for (std::size_t t = 0; t < TRACKS; ++t) {
            for (std::size_t s = 0; s < SECTORS; ++s) {
                SCOPED_TRACE("track " + std::to_string(t) + ", sector " + std::to_string(s));
                // A fault of the file puts every sector at fault. In a sound file just the named
                // track or sector is, and all the others must still decode to the right bytes.
                const bool at_fault =
                    c.file_fault != woz_sound || (t == c.track && (c.sector == EVERY || s == c.sector));
                if (!at_fault) {
                    EXPECT_EQ(got.faults[t][s], sector_read);
                    EXPECT_EQ(std::memcmp(got.physical->data[t][s], physical->data[t][s], BYTES_SECTOR), 0);
                    continue;
                }
                EXPECT_TRUE(untouched(got.physical->data[t][s]));
                if (c.file_fault == woz_sound) {
                    EXPECT_EQ(got.faults[t][s], c.fault);
                } else {
                    // With the whole file refused, which fault a sector gets is left open; it just
                    // may not claim to have been read.
                    EXPECT_NE(got.faults[t][s], sector_read);
                }
            }
        }
    }
}

#ifdef FLOPTOOL
// Creates the folder if need be, but not the file. The folder's name is fixed, so files from an
// earlier run may still be there.
std::filesystem::path scratch(const char *name)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "woz_floptool";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// The stream closes on return, so the data has left this process before floptool opens the file.
void write_file(const std::filesystem::path &path, const unsigned char *data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    ASSERT_TRUE(out.good()) << path;
}

bytes read_file(const std::filesystem::path &path)
{
    // A file that cannot be opened gives an empty result, which the callers' later checks then
    // turn into a failure.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void flopconvert(const char *from, const char *to, const std::filesystem::path &in, const std::filesystem::path &out)
{
    // Without this, output left by an earlier run could pass for the result of a conversion that
    // wrote nothing.
    std::filesystem::remove(out);
    // The quotes keep a temporary path with spaces in one piece. floptool's own output is thrown
    // away, so a failure shows the command for running it by hand.
    const std::string command = std::string(FLOPTOOL) + " flopconvert " + from + " " + to + " '" + in.string() + "' '" +
                                out.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}
#endif

TEST(WozFloptool, OursReadsFloptoolsWoz)
{
#ifndef FLOPTOOL
    GTEST_SKIP() << "floptool (Debian package mame-tools) was not found when the build was configured";
#else
    const auto dos = random_image(40);
    const auto in = scratch("floptool_in.dsk");
    const auto out = scratch("floptool_out.woz");
    // The sectors lie one after another in memory, so the whole array can be written as a plain
    // disk image.
    write_file(in, &dos->data[0][0][0], TOTAL_BYTES);
    flopconvert("a2_16sect_dos", "woz", in, out);
    const bytes file = read_file(out);
    const decoded got = decode(file);
    ASSERT_EQ(got.fault, woz_sound);
    expect_header_facts(got, file);
    EXPECT_EQ(got.facts.version, 2U);
    EXPECT_EQ(got.facts.stored_crc, got.facts.computed_crc);
    // floptool was given the sectors in DOS order, while decode returns them in physical order, so
    // the source is converted before the two are compared. The conversion back then checks the
    // other direction on the decoded data.
    auto physical = new_image();
    DOS_to_physical(dos->data, physical->data);
    expect_every_sector(got, *physical);
    auto back = new_image();
    physical_to_DOS(got.physical->data, back->data);
    EXPECT_EQ(std::memcmp(back->data, dos->data, TOTAL_BYTES), 0);
#endif
}

TEST(WozFloptool, FloptoolReadsOurs)
{
#ifndef FLOPTOOL
    GTEST_SKIP() << "floptool (Debian package mame-tools) was not found when the build was configured";
#else
    const auto dos = random_image(41);
    auto physical = new_image();
    // encode_woz takes sectors in physical order. Converting here means that floptool's DOS-order
    // output should equal the original image byte for byte.
    DOS_to_physical(dos->data, physical->data);
    const auto ours = scratch("ours.woz");
    const auto back = scratch("ours_back.dsk");
    const bytes file = encoded(*physical);
    write_file(ours, file.data(), file.size());
    flopconvert("woz", "a2_16sect_dos", ours, back);
    const bytes read = read_file(back);
    // Ends the test on a wrong size, since the comparison below would otherwise read past a
    // shorter file.
    ASSERT_EQ(read.size(), TOTAL_BYTES);
    EXPECT_EQ(std::memcmp(read.data(), dos->data, TOTAL_BYTES), 0);
#endif
}

} // namespace
