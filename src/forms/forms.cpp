#include "forms/forms.h"

#include "forms/nib.h"
#include "image_conversion/image_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr struct {
    const char *name;
    disk_form form;
} FORM_NAMES[] = {
    {"dsk", form_dsk}, {"po", form_po}, {"2mg", form_2mg}, {"nib", form_nib}, {"woz", form_woz},
};

// A bare image is read as a container only when its first four bytes
// say so: this says what to do should they say so by chance.
constexpr char BARE_HINT[] = "a bare image that only begins like one is read with --from dsk";

bool woz_magic(const unsigned char *file, std::size_t size)
{
    constexpr std::size_t MAGIC_BYTES = 4;
    return size >= MAGIC_BYTES &&
           (std::memcmp(file, "WOZ1", MAGIC_BYTES) == 0 || std::memcmp(file, "WOZ2", MAGIC_BYTES) == 0);
}

// Bytes of a file as the image they hold: a bare image's sectors are its
// file's bytes as they stand, read in place without a copy; both are
// arrays of unsigned char.
const track_data *as_image(const unsigned char *bytes)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    return reinterpret_cast<const track_data *>(bytes);
}

// The sectors of a nibble form, read in physical order as report.sectors
// tells, put in DOS order; true when every one was read.
bool nibble_sectors_read(const track_data *physical, track_data *dos, form_report &report)
{
    const sector_fault *first = &report.sectors[0][0];
    report.unreadable = TOTAL_SECTORS - static_cast<std::size_t>(std::count(first, first + TOTAL_SECTORS, sector_read));
    physical_to_DOS(physical, dos);
    report.fault = report.unreadable == 0 ? form_sound : form_sectors;
    return report.unreadable == 0;
}

bool read_nib(const unsigned char *nib, track_data *dos, track_data *physical, form_report &report)
{
    (void)decode_nib(nib, physical, report.sectors);
    return nibble_sectors_read(physical, dos, report);
}

bool read_2mg(const unsigned char *file, std::size_t size, track_data *dos, track_data *scratch, form_report &report)
{
    if (!two_mg_recognised(file, size)) {
        report.fault = form_not_2mg;
        return false;
    }
    report.magic = true;
    two_mg_header &header = report.two_mg_fields;
    report.two_mg = read_two_mg_header(file, size, header);
    if (report.two_mg != two_mg_sound) {
        report.fault = form_2mg_header;
        return false;
    }
    const unsigned char *data = file + header.data_offset;
    switch (header.format) {
    case two_mg_DOS:
        std::memcpy(dos, data, TOTAL_BYTES);
        break;
    case two_mg_ProDOS:
        swap_prodos_DOS(as_image(data), dos);
        break;
    default:
        return read_nib(data, dos, scratch, report);
    }
    return true;
}

bool read_woz(const unsigned char *file, std::size_t size, track_data *dos, track_data *physical, form_report &report)
{
    report.magic = woz_magic(file, size);
    report.woz = decode_woz(file, size, physical, report.sectors, report.woz_fields);
    if (report.woz != woz_sound) {
        report.fault = form_woz_file;
        return false;
    }
    return nibble_sectors_read(physical, dos, report);
}

// The lines of one description, as they are written.
struct fault_lines {
    fault_line *lines;
    std::size_t count;
};

// The next line to write, FAULT_LINE_BYTES long.
char *next_line(fault_lines &out)
{
    return &out.lines[out.count++][0];
}

void write_line(fault_lines &out, const char *text)
{
    (void)std::snprintf(next_line(out), FAULT_LINE_BYTES, "%s", text);
}

void describe_2mg(const form_report &report, fault_lines &out)
{
    const two_mg_header &header = report.two_mg_fields;
    switch (report.two_mg) {
    case two_mg_short_header:
        write_line(out, "the 2MG file ends inside its 64-byte header");
        break;
    case two_mg_bad_header:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "the 2MG header is not one of this form: header length %u, version %u",
                            static_cast<unsigned>(header.header_bytes), static_cast<unsigned>(header.version));
        write_line(out, BARE_HINT);
        break;
    case two_mg_bad_format:
        (void)std::snprintf(
            next_line(out), FAULT_LINE_BYTES,
            "the 2MG file's image format is %u: only 0 (DOS order), 1 (ProDOS order) and 2 (nibbles) are "
            "5.25\" disks",
            static_cast<unsigned>(header.format));
        break;
    case two_mg_not_a_disk:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "the 2MG file holds %u bytes of data, not a 140 KB disk (143,360 bytes, or 232,960 of "
                            "nibbles)",
                            static_cast<unsigned>(header.data_bytes));
        break;
    case two_mg_cut_short:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "the 2MG file is cut short: its header puts %u bytes of data at offset %u, but it ends at "
                            "%zu",
                            static_cast<unsigned>(header.data_bytes), static_cast<unsigned>(header.data_offset),
                            report.size);
        break;
    case two_mg_sound:
        break;
    }
}

void describe_woz(const form_report &report, fault_lines &out)
{
    switch (report.woz) {
    case woz_not_woz:
        if (report.magic) {
            write_line(out, "the WOZ header is damaged: FF 0A 0D 0A does not follow WOZ1 or WOZ2, as when a file is "
                            "sent as text");
            write_line(out, BARE_HINT);
        } else {
            write_line(out, "not a WOZ file: it does not begin with WOZ1 or WOZ2 and the bytes FF 0A 0D 0A");
        }
        break;
    case woz_cut_short:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "the WOZ file is cut short: a chunk or a track runs past its end at byte %zu", report.size);
        break;
    case woz_bad_crc:
        (void)std::snprintf(
            next_line(out), FAULT_LINE_BYTES, "the WOZ file is damaged: its CRC-32 is %08X, but its contents give %08X",
            static_cast<unsigned>(report.woz_fields.stored_crc), static_cast<unsigned>(report.woz_fields.computed_crc));
        break;
    case woz_no_chunk:
        write_line(out, "the WOZ file lacks a whole INFO, TMAP or TRKS chunk");
        break;
    case woz_not_5_25:
        write_line(out, "the WOZ file holds a 3.5\" disk, not a 5.25\" one");
        break;
    case woz_flux_cut_short:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "the WOZ file is cut short: the flux of track %u runs from byte %zu to %llu, past its end "
                            "at byte %zu",
                            report.woz_fields.flux_track, report.woz_fields.flux_at,
                            static_cast<unsigned long long>(report.woz_fields.flux_at) + report.woz_fields.flux_bytes,
                            report.size);
        break;
    case woz_flux_count:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "the WOZ file is damaged: the flux of track %u is said to be %zu bytes long, more than "
                            "its %zu blocks of 512 bytes hold",
                            report.woz_fields.flux_track, report.woz_fields.flux_bytes, report.woz_fields.flux_blocks);
        break;
    case woz_flux_largest:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "the WOZ file is damaged: the flux of track %u takes %zu blocks, but its INFO chunk says "
                            "the largest flux track takes %zu",
                            report.woz_fields.flux_track, report.woz_fields.flux_blocks,
                            report.woz_fields.largest_flux);
        break;
    case woz_sound:
        break;
    }
}

// A line for each sector at fault, or one for a track whose sectors all
// share one fault: a missing track is one line, not sixteen.
void describe_sectors(const form_report &report, std::size_t most, fault_lines &out)
{
    std::size_t lines = 0;
    std::size_t untold = 0;
    for (std::size_t track = 0; track < TRACKS; ++track) {
        const sector_fault *faults = report.sectors[track];
        std::size_t same = 1;
        while (same < SECTORS && faults[same] == faults[0]) {
            ++same;
        }
        if (same == SECTORS && faults[0] != sector_read) {
            if (lines++ < most) {
                (void)std::snprintf(next_line(out), FAULT_LINE_BYTES, "track %zu, sectors 0 to 15: %s", track,
                                    sector_fault_text(faults[0]));
            } else {
                untold += SECTORS;
            }
            continue;
        }
        for (std::size_t sector = 0; sector < SECTORS; ++sector) {
            if (faults[sector] == sector_read) {
                continue;
            }
            if (lines++ < most) {
                (void)std::snprintf(next_line(out), FAULT_LINE_BYTES, "track %zu, sector %zu: %s", track, sector,
                                    sector_fault_text(faults[sector]));
            } else {
                ++untold;
            }
        }
    }
    if (untold > 0) {
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES, "and %zu more sector%s at fault", untold,
                            untold == 1 ? "" : "s");
    }
}

} // namespace

bool form_named(const char *name, disk_form &form)
{
    for (const auto &named : FORM_NAMES) {
        if (std::strcmp(name, named.name) == 0) {
            form = named.form;
            return true;
        }
    }
    return false;
}

disk_form recognise_form(const unsigned char *file, std::size_t size, bool whole)
{
    // The magic alone: a WOZ damaged in its header is still a WOZ, to be
    // refused as one rather than read as a bare image.
    if (woz_magic(file, size)) {
        return form_woz;
    }
    if (two_mg_recognised(file, size)) {
        return form_2mg;
    }
    if (whole && nib_recognised(file, size)) {
        return form_nib;
    }
    return form_dsk;
}

const track_data *read_form(disk_form form, const unsigned char *file, std::size_t size, bool whole, track_data *dos,
                            track_data *scratch, form_report &report)
{
    report = form_report{};
    report.form = form;
    report.size = size;
    const bool bare = bare_form(form);
    if (bare && size < TOTAL_BYTES) {
        report.fault = form_short;
        return nullptr;
    }
    if (!bare && (!whole || size > MOST_SOURCE_BYTES)) {
        report.fault = form_too_large;
        return nullptr;
    }
    bool read = false;
    switch (form) {
    case form_dsk:
        return as_image(file);
    case form_po:
        swap_prodos_DOS(as_image(file), dos);
        return dos;
    case form_2mg:
        read = read_2mg(file, size, dos, scratch, report);
        break;
    case form_nib:
        if (size != NIB_BYTES) {
            report.fault = form_not_nib;
            return nullptr;
        }
        read = read_nib(file, dos, scratch, report);
        break;
    case form_woz:
        read = read_woz(file, size, dos, scratch, report);
        break;
    }
    return read ? dos : nullptr;
}

std::size_t write_form(disk_form form, const track_data *dos, const char *creator, track_data *scratch,
                       unsigned char *file)
{
    switch (form) {
    case form_dsk:
        std::memcpy(file, dos, TOTAL_BYTES);
        return TOTAL_BYTES;
    case form_po:
        swap_prodos_DOS(dos, scratch);
        std::memcpy(file, scratch, TOTAL_BYTES);
        return TOTAL_BYTES;
    case form_2mg:
        swap_prodos_DOS(dos, scratch);
        return encode_two_mg(scratch, file);
    case form_nib:
        DOS_to_physical(dos, scratch);
        encode_nib(scratch, file);
        return NIB_BYTES;
    case form_woz:
        DOS_to_physical(dos, scratch);
        return encode_woz(scratch, creator, file);
    }
    return 0;
}

std::size_t describe_form_fault(const form_report &report, std::size_t most, fault_line *lines)
{
    fault_lines out{lines, 0};
    switch (report.fault) {
    case form_sound:
    case form_short:
        break;
    case form_too_large:
        write_line(out, "the file holds more than 4 MiB: no form of a 140 KB disk is that large");
        break;
    case form_not_nib:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "not a .nib file: a .nib holds 232,960 bytes, and this file %zu", report.size);
        break;
    case form_not_2mg:
        write_line(out, "not a 2MG file: it does not begin with \"2IMG\"");
        break;
    case form_2mg_header:
        describe_2mg(report, out);
        break;
    case form_woz_file:
        describe_woz(report, out);
        break;
    case form_sectors:
        describe_sectors(report, most, out);
        break;
    case form_not_bare:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "the source is a %s file: -a reads a bare RBF-order image, and -o converts the other forms",
                            report.form == form_woz   ? "WOZ"
                            : report.form == form_2mg ? "2MG"
                                                      : ".nib");
        break;
    }
    return out.count;
}
