// The forms a whole disk reaches a user in, told apart by their content
// and read into, or written from, a DOS-order image: the hub of every
// order (image_conversion/image_conversion.h). Pure functions over bytes;
// the caller reads and writes the files. One table holds a row for each
// form (forms.cpp); README.md in this folder says how to add one.
#ifndef SKEWDISK_FORMS_FORMS_H
#define SKEWDISK_FORMS_FORMS_H

#include "forms/form.h"
#include "forms/two_mg.h"
#include "forms/woz/woz.h"
#include "gcr/track_codec.h"
#include "image_conversion/disk_geometry.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Larger than any real form of a 140 KB disk (a WOZ with flux and quarter
// tracks stays below 2 MiB): a source this large is refused, not read.
constexpr std::size_t MOST_SOURCE_BYTES = std::size_t{4} << 20U;
// The largest file write_form makes: a WOZ of 40 tracks, and what a source
// of its kind held beside the disk (a WOZ's META, a 2MG's comment and its
// creator's data), which is no larger than the source.
constexpr std::size_t MOST_WRITTEN_BYTES = WOZ_WRITTEN_BYTES + MOST_SOURCE_BYTES;

// How sure a form's probe is that a file is in that form, the surest
// last. Recognition asks every probe and takes the surest answer.
enum probe_grade : std::uint8_t {
    probe_no,        // not this form
    probe_size,      // only the file's size fits
    probe_structure, // what the form holds checks out
    probe_signature, // the file begins with the form's magic
};

// The form of a file by its content: the form whose probe is surest, the
// earlier row where two are as sure, and a bare DOS-order image where none
// bids, as the bare forms never do: their order cannot be told from their
// bytes. whole says that file is all of it.
disk_form recognise_form(std::span<const unsigned char> file, bool whole);

// What stopped a read, when anything did: a value, which the programs
// word (identify/fault_words.h).
enum form_fault : std::uint8_t {
    form_sound,
    form_short,      // a bare image shorter than 143,360 bytes
    form_too_large,  // more than MOST_SOURCE_BYTES
    form_not_nib,    // neither the size of a .nib (nib_tracks) nor its content (nib_content)
    form_nib_size,   // a .nib by its content, cut short or padded to another size
    form_not_2mg,    // no 2MG magic
    form_2mg_header, // two_mg says what
    form_woz_file,   // woz says what
    form_sectors,    // sectors that could not be read: sectors says which
    form_not_bare,   // a container where only a bare image will do
};

struct form_report {
    form_fault fault;
    // What a salvage read past: the fault a plain read would have refused
    // the file for, a file cut short (form_short, form_nib_size, or
    // form_2mg_header and form_woz_file, whose fields below say how),
    // read as far as it holds whole tracks; form_sound for none. fault
    // then says what came of the sectors.
    form_fault set_aside;
    disk_form form;   // the form read, or the one found where it would not do
    bool magic;       // the file begins with its form's magic (WOZ1, WOZ2, 2IMG)
    std::size_t size; // of the file, as far as it was read
    // The tracks of the disk, 35 to 40: a bare image's whole tracks, a
    // 2MG's of sectors, and of a form of tracks those up to the last on
    // which an address field names its track: the rest past 35, such as a
    // 40-track drive reads of a 35-track disk, hold nothing of the disk.
    std::size_t tracks;
    two_mg_fault two_mg;
    woz_fault woz;
    two_mg_header two_mg_fields;
    woz_facts woz_fields;
    std::size_t unreadable; // sectors not read
    disk_faults sectors;    // every sector's fate, where the form has sectors on tracks
};

// How far a read goes with a damaged file: as a drive reads it, each way
// of reading a track after the first only where a sector is still lost
// (flux_ways); or as a salvage does (salvage_read.h), every track every
// way, and a file cut short read as far as it holds whole tracks, the
// rest sector_cut_off, so that a salvage marks them (set_aside says so).
enum read_mode : std::uint8_t {
    read_plain,
    read_salvage,
};

// Reads the disk that file holds in form, in DOS order, and returns where
// its sectors are: the file's own bytes for a bare DOS-order image, which
// need no copy, and dos, which has room for 40 tracks, for every other
// form, which a nibble form's tracks are read into and reordered where
// they lie. report.tracks says how many tracks the disk holds. A bare
// image needs only its first 143,360 bytes (all of a file of 36 to 40
// whole tracks); every other form needs the whole file, so whole must be
// set. Returns null unless every sector was read; report then says why,
// and dos may hold part of the disk, which must not be written anywhere as
// if it were whole. For form_sectors it holds every sector that was read,
// where report.sectors says: a salvage marks the rest (salvage_read.h).
const track_data *read_form(disk_form form, std::span<const unsigned char> file, bool whole, track_data *dos,
                            form_report &report);

// read_form as mode says; read_plain is read_form itself.
const track_data *read_form_as(disk_form form, std::span<const unsigned char> file, bool whole, read_mode mode,
                               track_data *dos, form_report &report);

// Reads only the chosen tracks of file, whole, in form, by the same code
// as read_form and as it reads them, for a caller that needs a few
// sectors: a form of tracks decodes those alone, and their sectors reach
// dos in DOS order; a 2MG of sectors or a bare ProDOS-order image puts
// only those in it; the other tracks of dos are left as they were. The
// file's structure is checked as read_form checks it, but a WOZ's CRC-32,
// which covers every track, only by a read of every track. Of a form of
// tracks, report.sectors says sector_no_track of each track not chosen,
// as of one the file does not hold, so that report.tracks tells only what
// the chosen ones do; and null is returned, as read_form returns it,
// unless every sector of every chosen track was read, a track the file
// does not hold among them.
const track_data *read_form_tracks(disk_form form, std::span<const unsigned char> file, track_set chosen,
                                   track_data *dos, form_report &report);

// What a writer is told beside the sectors.
struct write_facts {
    std::size_t tracks;  // that the sectors fill, 35 to 40
    const char *creator; // the writer's name, where the form has room for it
    // The read of the source, whose file stays as it was read; what its
    // container holds beside the disk is kept where the form written is of
    // its kind (WOZ INFO's flags and META; a 2MG's creator, comment and
    // flags). Null for none.
    const form_report *source;
};

// Writes the facts.tracks tracks of dos as form into file,
// MOST_WRITTEN_BYTES at most, through scratch, an image of as many tracks;
// returns the file's size.
std::size_t write_form(disk_form form, const track_data *dos, const write_facts &facts, track_data *scratch,
                       unsigned char *file);

// Everything this tool knows of one form, in one row.
struct form_row {
    disk_form form;
    bool bare;              // sectors alone, no header, no tracks
    const char *name;       // for --from and --to
    const char *alias;      // the other name they take, a common one; null for none
    const char *extensions; // what its files' names usually end in
    const char *summary;    // what it is, as the options' help says
    const char *kind;       // the file, as a message calls it; null for a bare image
    // How sure it is that a file is in this form; null for a form that
    // never bids, being only what is left or what is named.
    probe_grade (*probe)(std::span<const unsigned char> file, bool whole);
    // read_form_tracks, as mode says, and write_form for this form, once
    // the size is checked; read_form is a read of every track.
    const track_data *(*read)(std::span<const unsigned char> file, track_set chosen, read_mode mode, track_data *dos,
                              form_report &report);
    std::size_t (*write)(const track_data *dos, const write_facts &facts, track_data *scratch, unsigned char *file);
};

// The table, a row for each form in the order of disk_form.
extern const form_row FORMS[FORM_COUNT];

#endif
