/*
 * Fills the sectors a read lost with markers, so that a damaged disk still comes out as a whole
 * image. Each read goes through read_form_as, and only a refusal for form_sectors is turned into a
 * marked disk; salvage_form adds a second try for a WOZ refused for its CRC-32.
 */
#include "forms/salvage_read.h"

#include "image_conversion/image_conversion.h"
#include "image_conversion/salvage_marker.h"

void mark_unread_sectors(track_data *dos, const disk_faults &faults, std::size_t tracks)
{
    for (std::size_t track = 0; track < tracks; ++track) {
        for (std::size_t place = 0; place < SECTORS; ++place) {
            // dos is laid out by place and faults by physical sector, so each place is translated
            // before its fault is looked up.
            const std::size_t physical = DOS_PHYSICAL[place];
            // Every fate but sector_read is marked, so the bytes of a sector_doubtful one are
            // replaced too.
            if (faults[track][physical] != sector_read) {
                write_salvage_marker(dos[track][place], {track, physical});
            }
        }
    }
}

const track_data *read_form_marked(disk_form form, std::span<const unsigned char> file, bool whole, read_mode mode,
                                   track_data *dos, form_report &report)
{
    const track_data *sectors = read_form_as(form, file, whole, mode, dos, report);
    if (sectors == nullptr && report.fault == form_sectors) {
        mark_unread_sectors(dos, report.sectors, report.tracks);
        return dos;
    }
    return sectors;
}

const track_data *salvage_form(disk_form form, std::span<unsigned char> file, bool whole, track_data *dos,
                               form_report &report)
{
    const track_data *sectors = read_form_marked(form, file, whole, read_salvage, dos, report);
    if (sectors == nullptr && report.fault == form_woz_file && report.woz == woz_bad_crc) {
        // The second read fills report afresh from a file whose CRC field is now 0, so the stored
        // value is kept across it for crc_set_aside to compare.
        const std::uint32_t stored = report.woz_fields.stored_crc;
        set_aside_woz_crc(file.data());
        sectors = read_form_marked(form, file, whole, read_salvage, dos, report);
        report.woz_fields.stored_crc = stored;
    }
    return sectors;
}

bool crc_set_aside(const form_report &report)
{
    const woz_facts &woz = report.woz_fields;
    // A stored CRC of 0 stands for one never computed, so it is no mismatch.
    return report.form == form_woz && report.fault != form_woz_file && woz.stored_crc != 0 &&
           woz.stored_crc != woz.computed_crc;
}
