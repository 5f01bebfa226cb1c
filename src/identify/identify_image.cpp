#include "identify/identify_image.h"

#include "forms/salvage_read.h"
#include "image_conversion/image_conversion.h"

#include <cstring>

namespace {

constexpr std::size_t MOST_ORDERS = 5; // the three orders, and two of a conversion once too often

// Reads sectors, an image of tracks tracks, in order into rbf, and tells how
// far it reads as a volume there.
volume_diagnosis volume_in(const track_data *sectors, std::size_t tracks, sector_order order, track_data *rbf,
                           track_data *scratch)
{
    switch (order) {
    case sectors_RBF:
        std::memcpy(rbf, sectors, tracks * BYTES_TRACK);
        break;
    case sectors_DOS:
        convert_tracks_to_OS9(sectors, rbf, APPLE_INTERLEAVE_VALUES, tracks);
        break;
    case sectors_ProDOS:
        swap_prodos_DOS(sectors, scratch, tracks);
        convert_tracks_to_OS9(scratch, rbf, APPLE_INTERLEAVE_VALUES, tracks);
        break;
    case sectors_RBF_twice:
        convert_tracks_to_apple(sectors, rbf, APPLE_INTERLEAVE_VALUES, tracks);
        break;
    case sectors_DOS_twice:
        convert_tracks_to_OS9(sectors, scratch, APPLE_INTERLEAVE_VALUES, tracks);
        convert_tracks_to_OS9(scratch, rbf, APPLE_INTERLEAVE_VALUES, tracks);
        break;
    case sectors_none:
        return volume_diagnosis{};
    }
    return diagnose_volume(rbf, static_cast<std::uint32_t>(tracks * SECTORS));
}

// The orders worth trying: every order a bare image may be in, and where
// skewdisk can undo it, each order that a conversion once too often
// leaves: -o makes only bare images, and -a puts sectors in DOS order in
// every form.
std::size_t orders_to_try(const image_facts &facts, sector_order (&orders)[MOST_ORDERS])
{
    std::size_t count = 0;
    orders[count++] = sectors_RBF;
    orders[count++] = sectors_DOS;
    orders[count++] = sectors_ProDOS;
    if (facts.form == form_dsk) {
        orders[count++] = sectors_RBF_twice;
    }
    if (facts.file_order == sectors_DOS) {
        orders[count++] = sectors_DOS_twice;
    }
    return count;
}

// Tries every order: the answer is the one order that holds a volume, or
// none when none or several do. Each order is converted once; the one
// that held the volume is kept, and work.rbf points at it. When none does,
// the reading that got furthest says why, with its order where no other
// got as far, and work.rbf points at that reading. The orders of a
// conversion once too often keep sectors 0, 2 and 4 of each track where the
// direct ones have them, and so read as far into a damaged volume: only a
// volume found counts there.
void find_order(identify_work &work, image_facts &facts)
{
    sector_order orders[MOST_ORDERS];
    const std::size_t order_count = orders_to_try(facts, orders);
    std::size_t found = 0;
    bool tied = false;
    std::size_t candidate = 0;
    work.rbf = work.converted[1];
    for (std::size_t i = 0; i < order_count; ++i) {
        const sector_order order = orders[i];
        const volume_diagnosis told =
            volume_in(work.sectors, facts.tracks, order, work.converted[candidate], work.scratch);
        if (told.verdict == volume_found) {
            if (found++ == 0) {
                facts.order = order;
                facts.volume = told.volume;
                // Kept where it is: the next order is tried in the other image.
                work.rbf = work.converted[candidate];
                candidate = 1 - candidate;
            }
        } else if (found == 0 && !converted_twice(order) && told.verdict >= facts.diagnosis.verdict) {
            tied = told.verdict == facts.diagnosis.verdict;
            if (!tied) {
                facts.diagnosis = told;
                facts.order = order;
                // Kept too, for a check of a volume whose root could not be read.
                work.rbf = work.converted[candidate];
                candidate = 1 - candidate;
            }
        }
    }
    facts.search = found == 0 ? volume_absent : found == 1 ? volume_present : volume_ambiguous;
    if (facts.search == volume_ambiguous || (found == 0 && tied)) {
        facts.order = sectors_none;
    }
}

} // namespace

image_facts identify_image(const unsigned char *file, std::size_t got, bool whole, identify_work &work)
{
    image_facts facts{};
    facts.form = recognise_form(file, got, whole);
    facts.nb2_size = facts.form == form_dsk && whole && got == NB2_BYTES;
    facts.file_order = sectors_DOS;
    // Sectors that cannot be read are searched as the markers skewdisk
    // --salvage writes, not as what an earlier file left here, so that the
    // check names them; they are never written anywhere.
    std::memset(work.sectors, 0, sizeof work.sectors);
    std::memset(work.scratch, 0, sizeof work.scratch);
    bool read = false;
    if (facts.form == form_2mg) {
        read = read_form(form_2mg, file, got, whole, work.sectors, facts.read) != nullptr;
        // The volume is looked for in the data as the file holds it, so
        // that a header naming the wrong order is found out.
        if (read && facts.read.two_mg_fields.format != two_mg_nibbles) {
            std::memcpy(work.sectors, file + facts.read.two_mg_fields.data_offset, facts.read.tracks * BYTES_TRACK);
            facts.file_order = facts.read.two_mg_fields.format == two_mg_ProDOS ? sectors_ProDOS : sectors_DOS;
        }
    } else {
        const track_data *sectors = read_form(facts.form, file, got, whole, work.sectors, facts.read);
        // Every order is tried on a copy of its own, wherever the form's
        // sectors lie.
        if (sectors != nullptr && sectors != work.sectors) {
            std::memcpy(work.sectors, sectors, facts.read.tracks * BYTES_TRACK);
        }
        read = sectors != nullptr;
    }
    facts.tracks = facts.read.tracks;
    if (facts.read.fault == form_sectors) {
        mark_unread_sectors(work.sectors, facts.read.sectors, facts.tracks);
    }
    if (!read && facts.read.fault != form_sectors) {
        facts.search = volume_unread;
        return facts;
    }
    find_order(work, facts);
    return facts;
}
