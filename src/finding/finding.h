// Where a source's OS-9 volume lies: in which order of its sectors, in
// which form, of which geometry, and whether the source holds it whole.
// One light test that both programs ask, so that skewdisk's refusal and
// skewdisk-identify's line cannot disagree: it reads the few sectors that
// tell a volume (rbf/rbf_volume.h) where each order puts them, and
// reorders nothing to do it.
#ifndef SKEWDISK_FINDING_FINDING_H
#define SKEWDISK_FINDING_FINDING_H

#include "forms/forms.h"
#include "rbf/rbf_volume.h"

#include <cstddef>
#include <cstdint>

enum sector_order {
    sectors_none,
    sectors_RBF,
    sectors_DOS, // Apple ][ "The Mill" order
    sectors_ProDOS,
    // Converted once too often: sound in neither order read directly, and
    // given back by converting it the other way.
    sectors_RBF_twice, // an image in RBF order given -o: -a undoes it
    sectors_DOS_twice, // one in Apple order given -a: -o undoes it
};

// An order that one conversion too many made.
constexpr bool converted_twice(sector_order order)
{
    return order == sectors_RBF_twice || order == sectors_DOS_twice;
}

// The order as messages name it: "RBF order", "Apple ][ "The Mill" order",
// "ProDOS order", or what a conversion once too often made.
const char *order_name(sector_order order);

// Where RBF sector s of each track lies in an image whose sectors are in
// order: every order but sectors_none.
const sector_places &places_of(sector_order order);

enum volume_search {
    volume_unread,    // the file could not be read as its form at all
    volume_absent,    // sectors, but no OS-9 volume in any order: diagnosis says why
    volume_ambiguous, // a volume in more than one order
    volume_present,   // order says where
    volume_too_large, // sound as far as the source holds it, in order, but DD.TOT is more than it holds
    volume_foreign,   // a sound volume of another geometry than an Apple disk's, in RBF order: geometry
};

// An OS-9 volume's geometry, as its identification sector gives it.
struct volume_geometry {
    std::uint32_t track_sectors; // DD.TKS
    std::uint32_t tracks;        // of each side
    std::uint32_t sides;         // DD.FMT bit 0: 1 or 2
};

// A Color Computer's and a Dragon's floppies hold 18 sectors a track.
constexpr std::uint32_t COLOR_COMPUTER_SECTORS = 18;

// What the source is, as far as the search needs it.
struct source_sectors {
    disk_form form;
    bool nibbles; // a form of tracks (.nib, WOZ, 2MG of nibbles): its sectors in DOS order as read
    // A bare image: the file's bytes as far as they were read. A 2MG of
    // sectors: its data as the file holds them, whatever its header says.
    // Any other form: its sectors in DOS order, as read.
    const track_data *sectors;
    std::size_t tracks;      // of 16 sectors, as the form reads them: 35, or 40
    sector_order file_order; // a 2MG of sectors: the order its header names; DOS for any other
    std::size_t file_bytes;  // of a bare image, as far as read; sectors holds them all
    bool whole;              // of a bare image: the file's end was reached
};

struct volume_finding {
    disk_form form;
    bool nibbles;
    std::size_t tracks;
    sector_order file_order;
    volume_search search;
    sector_order order; // where the volume was found; when none was, where the
                        // diagnosis was made (none when orders tie)
    rbf_volume volume;
    volume_diagnosis diagnosis; // when no volume was found, or a larger one: the reading that
                                // got furthest, of the orders read directly
    volume_geometry geometry;   // of a volume_foreign
    std::size_t held_bytes;     // what the source holds: a bare file's bytes, or its form's sectors'
    bool reads_on;              // a bare image not read whole whose LSN 0 claims more than was read:
                                // the search must be made again of the whole file
};

// Looks for the volume in every order a form allows, and in each order that
// skewdisk could have put it in by converting it once too often, where
// skewdisk can undo that; in a bare image, a volume of another geometry
// too, and one larger than the file. The answer is the one order that holds
// a volume, or none when none or several do; when none does, the reading
// that got furthest says why, with its order where no other got as far.
volume_finding find_volume_in(const source_sectors &source);

// The order a 2MG's data are read in: the one that holds the volume found,
// else the one its header names.
sector_order two_mg_data_order(const volume_finding &found);

// True when the data of a 2MG of sectors hold its volume in another order
// than its header names: the data win.
bool two_mg_header_wrong(const volume_finding &found);

// Puts the data of a 2MG of sectors, as the file holds them, into dos in
// DOS order, read in two_mg_data_order.
void read_two_mg_data(const volume_finding &found, const track_data *data, track_data *dos);

// True when sectors, of tracks tracks, hold the sound volume whose
// identification sector is lsn0, in order: the same test, of one order.
bool holds_volume(const track_data *sectors, std::size_t tracks, sector_order order, const unsigned char *lsn0);

// The tracks whose sectors holds_volume reads, as far as what sectors
// hold leads it: track 0, which holds LSN 0 and the map's first sector in
// every order, and the tracks of the root's descriptor and of its first
// directory sector, where LSN 0 and that descriptor put them. A reader
// of chosen tracks reads these, and asks again of what it then holds.
track_set tracks_holds_volume_reads(const track_data *sectors, std::size_t tracks, sector_order order);

#endif
