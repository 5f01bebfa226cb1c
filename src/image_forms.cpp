/*
 * Works out what kind of disk image a file holds and in which sector order its OS-9 volume lies.
 * identify_image tests the 2MG signature first, then the nibble sizes, then the least length; what
 * remains goes to find_order, which reorders the data each way and asks find_volume about the
 * result. The data is first copied to one static buffer that all calls share, so two calls must
 * not run at once.
 */
#include "image_forms.h"

#include "image_conversion.h"
#include "rbf_fields.h"

#include <cstring>

namespace {

// 2MG header fields, little-endian.
constexpr std::size_t TWO_MG_FORMAT = 0x0C;
constexpr std::size_t TWO_MG_DATA_OFFSET = 0x18;
constexpr std::size_t TWO_MG_DATA_LENGTH = 0x1C;
constexpr std::uint32_t TWO_MG_DOS = 0;
constexpr std::uint32_t TWO_MG_PRODOS = 1;

// Reads four bytes from the last down, so that the first ends up lowest: 00 30 02 00 gives
// 0x00023000, which is 143,360.
std::uint32_t little_endian(const unsigned char *bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = 4; i > 0; --i) {
        value = (value << BITS_PER_BYTE) | bytes[i - 1];
    }
    return value;
}

// Reads data in order into rbf_image and looks for the volume there.
bool volume_in(const track_data *data, sector_order order, track_data *rbf_image, track_data *scratch,
               rbf_volume *volume)
{
    switch (order) {
    case sectors_RBF:
        std::memcpy(rbf_image, data, TOTAL_BYTES);
        break;
    case sectors_DOS:
        convert_to_OS9(data, rbf_image, APPLE_INTERLEAVE_VALUES);
        break;
    case sectors_ProDOS:
        // ProDOS order goes through DOS order, so scratch must be an image apart from both data
        // and rbf_image.
        swap_prodos_DOS(data, scratch);
        convert_to_OS9(scratch, rbf_image, APPLE_INTERLEAVE_VALUES);
        break;
    case sectors_none:
        return false;
    }
    return find_volume(rbf_image, volume);
}

// Tries every order: the answer is the one order that holds a volume, or
// none when none or several do. The volume found is left in rbf_image.
sector_order find_order(const track_data *data, track_data *rbf_image, track_data *scratch, rbf_volume &volume,
                        bool &several)
{
    sector_order found = sectors_none;
    several = false;
    constexpr sector_order ORDERS[] = {sectors_RBF, sectors_DOS, sectors_ProDOS};
    for (const sector_order order : ORDERS) {
        rbf_volume candidate{};
        if (volume_in(data, order, rbf_image, scratch, &candidate)) {
            // A second find only raises the flag: volume keeps the first one's facts even though
            // the order returned is then sectors_none.
            several = several || found != sectors_none;
            if (found == sectors_none) {
                found = order;
                volume = candidate;
            }
        }
    }
    if (several) {
        return sectors_none;
    }
    // Later tries have overwritten rbf_image, so the winning order is laid out again: a volume
    // found in RBF order would otherwise be left shuffled as ProDOS order.
    if (found != sectors_none) {
        (void)volume_in(data, found, rbf_image, scratch, &volume);
    }
    return found;
}

// The file's bytes copied as an image: they need not be aligned as one.
disk_image data;

} // namespace

image_facts identify_image(const unsigned char *file, std::size_t got, bool whole, track_data *rbf_image,
                           track_data *scratch)
{
    image_facts facts{};
    facts.size = whole ? got : 0;
    bool several = false;
    if (got >= TWO_MG_HEADER_BYTES && std::memcmp(file, "2IMG", 4) == 0) {
        const std::uint32_t format = little_endian(file + TWO_MG_FORMAT);
        // Held in 64 bits so that offset + length below cannot wrap: in 32 bits, 0xFFFFFF00 +
        // 0x23000 would come to 0x22F00 and pass as within the file.
        const std::uint64_t offset = little_endian(file + TWO_MG_DATA_OFFSET);
        const std::uint64_t length = little_endian(file + TWO_MG_DATA_LENGTH);
        facts.header_order = format == TWO_MG_DOS      ? sectors_DOS
                             : format == TWO_MG_PRODOS ? sectors_ProDOS
                                                       : sectors_none;
        facts.form = form_2mg_other;
        if (length != TOTAL_BYTES || offset < TWO_MG_HEADER_BYTES || offset + length > got) {
            return facts;
        }
        facts.data_offset = static_cast<std::uint32_t>(offset);
        facts.data_at_end = whole && offset + length == got;
        std::memcpy(data, file + offset, TOTAL_BYTES);
        facts.order = find_order(data, rbf_image, scratch, facts.volume, several);
        // Data with a volume in several orders also ends as form_2mg_other; form_ambiguous is kept
        // for bare images.
        facts.form = facts.order == sectors_none ? form_2mg_other : form_2mg;
        return facts;
    }
    // Both sizes exceed 143,360, so this must come before the bare-image path. A partial read
    // proves nothing about the size, hence whole.
    if (whole && (got == NIB_BYTES || got == NB2_BYTES)) {
        facts.form = form_nibbles;
        return facts;
    }
    if (got < TOTAL_BYTES) {
        facts.form = form_short;
        return facts;
    }
    // Bytes past the first 143,360 are not looked at; facts.size lets the caller notice a longer
    // file.
    std::memcpy(data, file, TOTAL_BYTES);
    facts.order = find_order(data, rbf_image, scratch, facts.volume, several);
    facts.form = several ? form_ambiguous : facts.order == sectors_none ? form_unknown : form_bare;
    return facts;
}
