#include "identify/identify_image.h"

#include "forms/salvage_read.h"
#include "image_conversion/image_conversion.h"

#include <cstring>

namespace {

// The sectors of an image whose volume lies in order, put in RBF order
// into rbf, for a check that walks the whole volume.
void put_in_rbf_order(const track_data *sectors, std::size_t tracks, sector_order order, track_data *rbf)
{
    const sector_places &places = places_of(order);
    for (std::uint32_t lsn = 0; lsn < tracks * SECTORS; ++lsn) {
        std::memcpy(rbf[lsn / SECTORS][lsn % SECTORS], placed_sector(sectors, places, lsn), BYTES_SECTOR);
    }
}

// The light test of source, and the sectors in RBF order for a check, in
// work.converted.
void find_in(const source_sectors &source, identify_work &work, image_facts &facts)
{
    static_cast<volume_finding &>(facts) = find_volume_in(source);
    work.rbf = work.converted;
    if (facts.order != sectors_none && facts.search != volume_foreign) {
        put_in_rbf_order(source.sectors, facts.tracks, facts.order, work.converted);
    }
}

// A 2MG of sectors, or a bare image in ProDOS order, whose file holds its
// sectors in ProDOS order.
bool held_in_prodos_order(const image_facts &facts)
{
    return facts.form == form_po || (facts.form == form_2mg && facts.read.two_mg_fields.format == two_mg_ProDOS);
}

bool of_sectors(const image_facts &facts)
{
    return bare_form(facts.form) || (facts.form == form_2mg && facts.read.two_mg_fields.format != two_mg_nibbles);
}

} // namespace

image_facts identify_image(std::span<const unsigned char> file, bool whole, identify_work &work)
{
    image_facts facts{};
    facts.form = recognise_form(file, whole);
    facts.nb2_size = facts.form == form_dsk && whole && file.size() == NB2_BYTES;
    source_sectors source{facts.form, false, work.sectors, TRACKS, sectors_DOS, file.size(), whole};
    // Sectors that cannot be read are searched as the markers skewdisk
    // --salvage writes, not as what an earlier file left here, so that the
    // check names them; they are never written anywhere. A bare image is
    // searched in the file's own bytes, and needs no clean buffer.
    if (!bare_form(facts.form)) {
        std::memset(work.sectors, 0, sizeof work.sectors);
    }
    bool read = false;
    if (bare_form(facts.form)) {
        // A bare image is searched where it lies, as far as it was read: a
        // volume of another geometry may fill more than 40 tracks.
        read = read_form(facts.form, file, whole, work.sectors, facts.read) != nullptr;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): both are arrays of unsigned char
        source.sectors = reinterpret_cast<const track_data *>(file.data());
    } else if (facts.form == form_2mg) {
        read = read_form(form_2mg, file, whole, work.sectors, facts.read) != nullptr;
        source.nibbles = read && facts.read.two_mg_fields.format == two_mg_nibbles;
        // The volume is looked for in the data as the file holds it, so
        // that a header naming the wrong order is found out.
        if (read && !source.nibbles) {
            std::memcpy(work.sectors, file.data() + facts.read.two_mg_fields.data_offset,
                        facts.read.tracks * BYTES_TRACK);
            source.file_order = facts.read.two_mg_fields.format == two_mg_ProDOS ? sectors_ProDOS : sectors_DOS;
        }
    } else {
        const track_data *sectors = read_form(facts.form, file, whole, work.sectors, facts.read);
        // Every order is tried on a copy of its own, wherever the form's
        // sectors lie.
        if (sectors != nullptr && sectors != work.sectors) {
            std::memcpy(work.sectors, sectors, facts.read.tracks * BYTES_TRACK);
        }
        source.nibbles = true;
        read = sectors != nullptr;
    }
    // The disk's tracks, 35 to 40, as the form read them.
    source.tracks = facts.read.tracks;
    facts.tracks = source.tracks;
    if (facts.read.fault == form_sectors) {
        mark_unread_sectors(work.sectors, facts.read.sectors, facts.tracks);
    }
    if (!read && facts.read.fault != form_sectors) {
        facts.search = volume_unread;
        facts.file_order = source.file_order;
        return facts;
    }
    find_in(source, work, facts);
    return facts;
}

bool read_image_sectors(std::span<const unsigned char> file, bool whole, identify_work &work, image_facts &facts)
{
    facts = image_facts{};
    facts.form = recognise_form(file, whole);
    facts.nb2_size = facts.form == form_dsk && whole && file.size() == NB2_BYTES;
    std::memset(work.sectors, 0, sizeof work.sectors);
    const track_data *sectors = read_form_marked(facts.form, file, whole, read_plain, work.sectors, facts.read);
    facts.tracks = facts.read.tracks;
    if (sectors == nullptr) {
        facts.search = volume_unread;
        facts.file_order = sectors_DOS;
        return false;
    }
    if (sectors != work.sectors) {
        std::memcpy(work.sectors, sectors, facts.read.tracks * BYTES_TRACK);
    }
    return true;
}

void find_merged_volume(identify_work &work, image_facts &facts)
{
    facts.tracks = facts.read.tracks;
    mark_unread_sectors(work.sectors, facts.read.sectors, facts.tracks);
    const bool prodos = held_in_prodos_order(facts);
    if (prodos) {
        swap_prodos_DOS(work.sectors, work.converted, facts.tracks);
        std::memcpy(work.sectors, work.converted, facts.tracks * BYTES_TRACK);
    }
    const bool two_mg_sectors = facts.form == form_2mg && of_sectors(facts);
    const source_sectors source{facts.form,
                                !of_sectors(facts),
                                work.sectors,
                                facts.tracks,
                                two_mg_sectors && prodos ? sectors_ProDOS : sectors_DOS,
                                facts.tracks * BYTES_TRACK,
                                true};
    find_in(source, work, facts);
}
