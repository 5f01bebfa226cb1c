#include "finding/finding.h"

#include "rbf/rbf_fields.h"

#include <cstring>

namespace {

constexpr std::size_t MOST_ORDERS = 5; // the three orders, and two of a conversion once too often

// The place in the Apple-order track of RBF sector s: APPLE_PLACES, and
// its inverse.
constexpr std::uint8_t apple(bool track_zero, std::size_t sector)
{
    return (track_zero ? APPLE_PLACES.track_zero : APPLE_PLACES.other_tracks)[sector];
}

constexpr std::uint8_t apple_inverse(bool track_zero, std::size_t place)
{
    for (std::size_t sector = 0; sector < SECTORS; ++sector) {
        if (apple(track_zero, sector) == place) {
            return static_cast<std::uint8_t>(sector);
        }
    }
    return 0;
}

constexpr std::uint8_t twice_apple(bool track_zero, std::size_t sector)
{
    return apple(track_zero, apple(track_zero, sector));
}

// -o given an RBF image put RBF sector s where the map reads Apple place s
// from; -a given an Apple image put each sector through the map twice.
constexpr sector_places RBF_TWICE_PLACES = places_from(apple_inverse);
constexpr sector_places DOS_TWICE_PLACES = places_from(twice_apple);

static_assert(RBF_PLACES.track_zero[0] == 0 && DOS_TWICE_PLACES.track_zero[0] == 0 &&
                  APPLE_PLACES.track_zero[0] == SECTORS - 1 && PRODOS_PLACES.track_zero[0] == SECTORS - 1 &&
                  RBF_TWICE_PLACES.track_zero[0] == SECTORS - 1,
              "every order puts LSN 0 at the start or the end of track 0");

// The orders worth trying: every order an image of sectors may be in, and
// where skewdisk can undo it, each order
// that a conversion once too often leaves: -o makes only bare images, and
// -a puts sectors in DOS order in every form.
std::size_t orders_to_try(const source_sectors &source, sector_order (&orders)[MOST_ORDERS])
{
    std::size_t count = 0;
    orders[count++] = sectors_RBF;
    orders[count++] = sectors_DOS;
    orders[count++] = sectors_ProDOS;
    if (bare_form(source.form)) {
        orders[count++] = sectors_RBF_twice;
    }
    if (source.file_order == sectors_DOS) {
        orders[count++] = sectors_DOS_twice;
    }
    return count;
}

// LSN 0 of each order was read as an identification sector: what it claims.
bool claims(const volume_diagnosis &told)
{
    return told.verdict != volume_not_os9 && told.verdict != volume_id_unreadable;
}

// How the search of the orders stands.
struct order_search {
    std::size_t volumes; // orders that hold one
    bool tied;           // the furthest reading so far was reached by two orders
    std::uint32_t most_claimed;
};

// Weighs what one order read: the first volume found is the answer, unless
// another is found too; else the reading that got furthest. The orders of
// a conversion once too often keep sectors 0, 2 and 4 of each track where
// the direct ones have them, and so read as far into a damaged volume:
// only a volume found counts there.
void weigh(const volume_diagnosis &told, sector_order order, volume_finding &found, order_search &search)
{
    if (claims(told) && told.claimed_sectors > search.most_claimed) {
        search.most_claimed = told.claimed_sectors;
    }
    if (told.verdict == volume_found) {
        if (search.volumes++ == 0) {
            found.order = order;
            found.volume = told.volume;
        }
    } else if (search.volumes == 0 && !converted_twice(order) && told.verdict >= found.diagnosis.verdict) {
        search.tied = told.verdict == found.diagnosis.verdict;
        if (!search.tied) {
            found.diagnosis = told;
            found.order = order;
        }
    }
}

// Tries every order, each order's few sectors read where they lie.
void find_order(const source_sectors &source, volume_finding &found, std::uint32_t &most_claimed)
{
    sector_order orders[MOST_ORDERS];
    const std::size_t order_count = orders_to_try(source, orders);
    const auto image_sectors = static_cast<std::uint32_t>(source.tracks * SECTORS);
    // Every order puts LSN 0 at the start of track 0 or at its end.
    const lsn0_reading at_start = read_lsn0(source.sectors[0][0], image_sectors);
    const lsn0_reading at_end = read_lsn0(source.sectors[0][SECTORS - 1], image_sectors);
    order_search search{0, false, most_claimed};
    for (std::size_t i = 0; i < order_count; ++i) {
        const sector_places &places = places_of(orders[i]);
        const lsn0_reading &lsn0 = places.track_zero[0] == 0 ? at_start : at_end;
        // An order whose LSN 0 is no identification sector ends there.
        if (lsn0.goes_on) {
            weigh(diagnose_from(source.sectors, places, lsn0), orders[i], found, search);
        } else {
            weigh(lsn0.told, orders[i], found, search);
        }
    }
    most_claimed = search.most_claimed;
    found.search = search.volumes == 0 ? volume_absent : search.volumes == 1 ? volume_present : volume_ambiguous;
    if (found.search == volume_ambiguous || (search.volumes == 0 && search.tied)) {
        found.order = sectors_none;
    }
    if (found.search == volume_absent && found.order != sectors_none && found.diagnosis.verdict == volume_larger) {
        found.search = volume_too_large;
        found.volume = found.diagnosis.volume;
    }
}

// An Apple disk: 16 sectors a track, one side, 35 or 40 tracks.
bool apple_geometry(std::uint32_t track_sectors, std::uint32_t total)
{
    return track_sectors == SECTORS && total <= TOTAL_SECTORS_40;
}

// A bare image may hold a volume of another geometry, which is in RBF
// order throughout, in the whole file: its sectors as LSN 0 gives them.
// A larger one than the file holds is one too large.
void find_geometry(const source_sectors &source, volume_finding &found, std::uint32_t &most_claimed)
{
    const unsigned char *id = source.sectors[0][0];
    const std::uint32_t track_sectors = id[DD_TKS];
    if (source.file_bytes < BYTES_SECTOR || (track_sectors != SECTORS && track_sectors != COLOR_COMPUTER_SECTORS)) {
        return;
    }
    const auto file_sectors = static_cast<std::uint32_t>(source.file_bytes / BYTES_SECTOR);
    const volume_diagnosis told = diagnose_placed_volume(source.sectors, RBF_PLACES, file_sectors, track_sectors);
    if (claims(told) && told.claimed_sectors > most_claimed) {
        most_claimed = told.claimed_sectors;
    }
    const std::uint32_t sides = (id[DD_FMT] & TWO_SIDES) != 0 ? 2 : 1;
    const std::uint32_t cylinder = track_sectors * sides;
    // A volume of an Apple disk's geometry is found in its orders, not
    // here; and a formatter writes whole tracks, so that a DD.TOT of no
    // whole number of them is an Apple volume whose DD.TKS is spoiled.
    if (apple_geometry(track_sectors, told.claimed_sectors) || told.claimed_sectors % cylinder != 0 ||
        (told.verdict != volume_found && told.verdict != volume_larger)) {
        return;
    }
    found.order = sectors_RBF;
    found.volume = told.volume;
    found.diagnosis = told;
    if (told.verdict == volume_larger) {
        found.search = volume_too_large;
        return;
    }
    found.search = volume_foreign;
    found.geometry = {track_sectors, told.claimed_sectors / cylinder, sides};
}

} // namespace

const char *order_name(sector_order order)
{
    switch (order) {
    case sectors_RBF:
        return "RBF order";
    case sectors_DOS:
        return "Apple ][ \"The Mill\" order";
    case sectors_ProDOS:
        return "ProDOS order";
    case sectors_RBF_twice:
        return "converted once too often, an RBF-order image given -o";
    case sectors_DOS_twice:
        return "converted once too often, an Apple ][ \"The Mill\" order image given -a";
    case sectors_none:
        break;
    }
    return "no known order";
}

const sector_places &places_of(sector_order order)
{
    switch (order) {
    case sectors_DOS:
        return APPLE_PLACES;
    case sectors_ProDOS:
        return PRODOS_PLACES;
    case sectors_RBF_twice:
        return RBF_TWICE_PLACES;
    case sectors_DOS_twice:
        return DOS_TWICE_PLACES;
    case sectors_RBF:
    case sectors_none:
        break;
    }
    return RBF_PLACES;
}

volume_finding find_volume_in(const source_sectors &source)
{
    volume_finding found{};
    found.form = source.form;
    found.nibbles = source.nibbles;
    found.tracks = source.tracks;
    found.file_order = source.file_order;
    found.held_bytes = bare_form(source.form) ? source.file_bytes : source.tracks * BYTES_TRACK;
    std::uint32_t most_claimed = 0;
    find_order(source, found, most_claimed);
    if (bare_form(source.form) && (found.search == volume_absent || found.search == volume_too_large)) {
        find_geometry(source, found, most_claimed);
    }
    found.reads_on = bare_form(source.form) && !source.whole &&
                     std::uint64_t{most_claimed} * BYTES_SECTOR > std::uint64_t{source.file_bytes};
    return found;
}

sector_order two_mg_data_order(const volume_finding &found)
{
    const bool volume = found.search != volume_absent && found.search != volume_ambiguous;
    if (!volume || found.order == sectors_none) {
        return found.file_order;
    }
    return found.order == sectors_ProDOS ? sectors_ProDOS : sectors_DOS;
}

bool two_mg_header_wrong(const volume_finding &found)
{
    return found.form == form_2mg && !found.nibbles && two_mg_data_order(found) != found.file_order;
}

void read_two_mg_data(const volume_finding &found, const track_data *data, track_data *dos)
{
    if (two_mg_data_order(found) == sectors_ProDOS) {
        swap_prodos_DOS(data, dos, found.tracks);
    } else {
        std::memcpy(dos, data, found.tracks * BYTES_TRACK);
    }
}

bool holds_volume(const track_data *sectors, std::size_t tracks, sector_order order, const unsigned char *lsn0)
{
    const auto image_sectors = static_cast<std::uint32_t>(tracks * SECTORS);
    return diagnose_placed_volume(sectors, places_of(order), image_sectors).verdict == volume_found &&
           std::memcmp(placed_sector(sectors, places_of(order), 0), lsn0, BYTES_SECTOR) == 0;
}

track_set tracks_holds_volume_reads(const track_data *sectors, std::size_t tracks, sector_order order)
{
    static_assert(MAP_FIRST_SECTOR < SECTORS, "the map begins on track 0");
    const auto image_sectors = static_cast<std::uint32_t>(tracks * SECTORS);
    const volume_diagnosis told = diagnose_placed_volume(sectors, places_of(order), image_sectors);
    const auto track_of = [image_sectors](std::uint32_t lsn) {
        return lsn < image_sectors ? one_track(lsn / SECTORS) : track_set{0};
    };
    return one_track(0) | track_of(told.root_descriptor) | track_of(told.root_directory);
}
