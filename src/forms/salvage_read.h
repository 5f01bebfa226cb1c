// Reading a damaged disk for a salvage (skewdisk --salvage): a disk that
// read_form refuses only for the sectors it could not read, for a file cut
// short, or of a WOZ for its CRC-32, is taken, each lost sector filled
// with the marker that names it (image_conversion/salvage_marker.h). Every
// other fault is refused as read_form refuses it.
#ifndef SKEWDISK_FORMS_SALVAGE_READ_H
#define SKEWDISK_FORMS_SALVAGE_READ_H

#include "forms/forms.h"

#include <cstddef>
#include <span>

// Fills each sector of the first tracks tracks of dos, in DOS order, that
// faults (in physical order) says was not read with the marker of its
// track and physical sector. A missing track has no address fields: each
// of its sectors is named by the physical sector its place would hold.
void mark_unread_sectors(track_data *dos, const disk_faults &faults, std::size_t tracks);

// Reads file as read_form_as does in mode. Where that refuses it only for
// sectors it could not read, returns dos with each of them marked, and
// report.unreadable and report.sectors still say which and why: the read
// of a source whose lost sectors other captures of the disk may hold.
// Any other fault returns null, as read_form does.
const track_data *read_form_marked(disk_form form, std::span<const unsigned char> file, bool whole, read_mode mode,
                                   track_data *dos, form_report &report);

// Reads file for a salvage: read_form_marked in read_salvage, every track
// read every way it can be and a file cut short as far as it holds whole
// tracks (report.set_aside says so). A WOZ whose CRC-32 is wrong is read
// as one whose CRC was never computed: its CRC field in file is set to 0
// for that, and report keeps the CRC it held (crc_set_aside tells). Any
// other fault returns null, as read_form does.
const track_data *salvage_form(disk_form form, std::span<unsigned char> file, bool whole, track_data *dos,
                               form_report &report);

// True when salvage_form read a WOZ whose CRC-32 does not match what it
// holds: nothing read from it can be vouched for.
bool crc_set_aside(const form_report &report);

#endif
