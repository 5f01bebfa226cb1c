// How a read that failed is told to a user: the faults of each form in
// their own words, and the sectors that could not be read.
#include "identify/fault_words.h"

#include "forms/byte_count.h"
#include "forms/salvage_read.h"

#include <cstdio>

namespace {

// A bare image is read as a container only when its first four bytes
// say so: this says what to do should they say so by chance.
constexpr char BARE_HINT[] = "a bare image that only begins like one is read with --from dsk";

// The lines of one description, as they are written, and of a reading's
// lost sectors, which of them name only sectors lost harmlessly.
struct fault_lines {
    // Storage of the caller, filled from index 0. It must have room for every line the describing
    // function can write, since next_line tests no bound.
    fault_line *lines;
    // Lines handed out so far, and so the index of the next one.
    std::size_t count;
    const disk_places *harmless; // by place; null where nothing is known
    bool *line_harmless;         // one a line, where harmless is given
};

// The next line to write, FAULT_LINE_BYTES long, and whether it is harmless.
char *next_line(fault_lines &out, bool harmless = false)
{
    // The mark goes in before count moves on, so that it has the same index as its text. Where the
    // caller gave no marks, harmless is dropped.
    if (out.line_harmless != nullptr) {
        out.line_harmless[out.count] = harmless;
    }
    // The line is counted as soon as it is handed out, so each call must be followed by one write
    // into it.
    return &out.lines[out.count++][0];
}

// For fixed words. They pass through "%s", so a percent sign in them prints as it stands, and text
// too long for the line is cut, not overrun.
void write_line(fault_lines &out, const char *text)
{
    (void)std::snprintf(next_line(out), FAULT_LINE_BYTES, "%s", text);
}

// Without a map no place is harmless, so describe_form_fault groups the sectors of a track by
// their fault alone.
bool harmless_at(const fault_lines &out, std::size_t track, std::size_t sector)
{
    return out.harmless != nullptr && (*out.harmless)[track][sector];
}

// A line for each sector at fault, or one for a track whose sectors all
// share one fault and are all harmless or none: a missing track is one
// line, not sixteen.
void describe_sectors(const form_report &report, std::size_t most, fault_lines &out)
{
    // Counts the lines wanted, also those past most that are not written, so it can end higher
    // than out.count.
    std::size_t lines = 0;
    // Counts sectors, not lines. With most 2, a wholly missing track 3 and sectors 1 and 2 of
    // track 5 at fault, the lines tell track 3 and sector 1, and the closing line says "and 1 more
    // sector at fault".
    std::size_t untold = 0;
    // Starts true so that one sector not known to be harmless is enough to turn it false. It is
    // used only when untold is above 0.
    bool untold_harmless = true;
    for (std::size_t track = 0; track < report.tracks; ++track) {
        const sector_fault *faults = report.sectors[track];
        const bool first_harmless = harmless_at(out, track, 0);
        std::size_t same = 1;
        // The bound comes first, so that faults[same] is not read past the last sector. The loop
        // reaches SECTORS only if every sector agrees with sector 0 in both fault and
        // harmlessness.
        while (same < SECTORS && faults[same] == faults[0] && harmless_at(out, track, same) == first_harmless) {
            ++same;
        }
        // A track read throughout also reaches SECTORS. It falls through to the loop below, which
        // skips each of its sectors.
        if (same == SECTORS && faults[0] != sector_read) {
            if (lines++ < most) {
                (void)std::snprintf(next_line(out, first_harmless), FAULT_LINE_BYTES, "track %zu, sectors 0 to 15: %s",
                                    track, sector_fault_text(faults[0]));
            } else {
                // A folded track was to take one line, but stands for all its sectors in the
                // closing count.
                untold += SECTORS;
                untold_harmless = untold_harmless && first_harmless;
            }
            continue;
        }
        for (std::size_t sector = 0; sector < SECTORS; ++sector) {
            if (faults[sector] == sector_read) {
                continue;
            }
            // Looked up again for each sector, since here the track may mix harmless and other
            // losses.
            const bool harmless = harmless_at(out, track, sector);
            if (lines++ < most) {
                (void)std::snprintf(next_line(out, harmless), FAULT_LINE_BYTES, "track %zu, sector %zu: %s", track,
                                    sector, sector_fault_text(faults[sector]));
            } else {
                ++untold;
                untold_harmless = untold_harmless && harmless;
            }
        }
    }
    // This line comes on top of most, so lines needs room for most + 1. It is marked harmless only
    // if every sector it sums up is.
    if (untold > 0) {
        (void)std::snprintf(next_line(out, untold_harmless), FAULT_LINE_BYTES, "and %zu more sector%s at fault", untold,
                            untold == 1 ? "" : "s");
    }
}

// Each writes a line or two for a fault of its form's own into lines, and
// returns how many.
std::size_t describe_2mg(const form_report &report, fault_line *lines)
{
    // Starts at the front of lines with no marks. The caller takes the returned count as its own.
    fault_lines out{lines, 0, nullptr, nullptr};
    // Settled before the header is looked at: without "2IMG" at the front, its fields and the
    // reason in two_mg tell nothing.
    if (report.fault == form_not_2mg) {
        write_line(out, "not a 2MG file: it does not begin with \"2IMG\"");
        return out.count;
    }
    const two_mg_header &header = report.two_mg_fields;
    switch (report.two_mg) {
    case two_mg_short_header:
        write_line(out, "the 2MG file ends inside its 64-byte header");
        break;
    case two_mg_bad_header:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "the 2MG header is not one of this form: header length %u, version %u",
                            static_cast<unsigned>(header.header_bytes), static_cast<unsigned>(header.version));
        // The second of two lines, the most this function writes. Here the file did begin with
        // "2IMG", so it may be a bare image that does so by chance.
        write_line(out, BARE_HINT);
        break;
    case two_mg_bad_format:
        (void)std::snprintf(
            next_line(out), FAULT_LINE_BYTES,
            "the 2MG file's image format is %u: only 0 (DOS order), 1 (ProDOS order) and 2 (nibbles) are "
            "5.25\" disks",
            static_cast<unsigned>(header.format));
        break;
    // The sizes are tracks times bytes a track: 35 x 4,096 = 143,360 and 35 x 6,656 = 232,960.
    case two_mg_not_a_disk:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "the 2MG file holds %u bytes of data, not 35 to 40 tracks of 4,096 bytes (143,360 for "
                            "35) or of 6,656 of nibbles (232,960 for 35)",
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
    return out.count;
}

std::size_t describe_nib(const form_report &report, fault_line *lines)
{
    fault_lines out{lines, 0, nullptr, nullptr};
    // Holds the digits that "%s" prints below, so it must last until snprintf has returned.
    byte_count_text size;
    const char *nib = "a .nib holds 35 to 40 tracks of 6,656 bytes (232,960 bytes for 35)";
    // A wrong size is told as a fault of a .nib file. For form_not_nib the words deny that it is
    // one, and give the size it has.
    if (report.fault == form_nib_size) {
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES, "the .nib file is of the wrong size, %s bytes: %s",
                            write_byte_count(size, report.size), nib);
    } else {
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES, "not a .nib file: %s, and this file %s", nib,
                            write_byte_count(size, report.size));
    }
    return out.count;
}

std::size_t describe_woz(const form_report &report, fault_line *lines)
{
    fault_lines out{lines, 0, nullptr, nullptr};
    switch (report.woz) {
    case woz_not_woz:
        // With magic set, the file began with WOZ1 or WOZ2 and only the bytes after them are
        // wrong, so both damage and a bare image that begins so by chance are possible: two lines.
        // Otherwise one line is enough.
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
    // The end is added up in unsigned long long, so that a large offset and length do not wrap
    // where size_t has 32 bits. It is the byte after the last: flux at 1,024 of 5,000 bytes runs
    // to 6,024.
    case woz_flux_cut_short:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "the WOZ file is cut short: the flux of track %u runs from byte %zu to %llu, past its end "
                            "at byte %zu",
                            report.woz_fields.flux_track, report.woz_fields.flux_at,
                            static_cast<unsigned long long>(report.woz_fields.flux_at) + report.woz_fields.flux_bytes,
                            report.size);
        break;
    // The length in bytes is set against whole blocks: 10 blocks hold 5,120 bytes, so a length of
    // 5,121 is already too long.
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
    return out.count;
}

} // namespace

const char *sector_fault_text(sector_fault fault)
{
    // There is no default, so that a compiler can warn when a new sector_fault has no words here.
    switch (fault) {
    case sector_read:
        return "read";
    case sector_missing:
        return "no address field names it";
    case sector_address_checksum:
        return "address field checksum wrong";
    case sector_address_epilogue:
        return "address field does not end DE AA";
    case sector_wrong_track:
        return "its address field names another track";
    case sector_no_data:
        return "no data field follows its address field";
    case sector_bad_nibble:
        return "data field holds a byte 6-and-2 never writes";
    case sector_data_checksum:
        return "data field checksum wrong";
    case sector_data_epilogue:
        return "data field does not end DE AA";
    case sector_13_sector:
        return "a 13-sector address field (D5 AA B5): a DOS 3.2 disk";
    case sector_no_track:
        return "the file holds no such track";
    case sector_no_flux:
        return "its flux track holds no transitions";
    case sector_doubtful:
        return "read two ways, and the readings differ";
    case sector_cut_off:
        return "the file is cut short before this track";
    }
    // Reached only by a value that is none of the cases above, so that a string is returned even
    // then.
    return "not read";
}

// Only sector faults heed most. The lines array needs room for two lines, or for most + 1 if that
// is more.
std::size_t describe_form_fault(const form_report &report, std::size_t most, fault_line *lines)
{
    fault_lines out{lines, 0, nullptr, nullptr};
    switch (report.fault) {
    // Neither writes a line. A short file is worded by describe_set_aside, which knows that it was
    // read all the same.
    case form_sound:
    case form_short:
        break;
    case form_too_large:
        write_line(out, "the file holds more than 4 MiB: no form of a 140 KB disk is that large");
        break;
    case form_not_nib:
    case form_nib_size:
        // Assigned, not added: the helper writes from lines[0] with a count of its own, which is
        // right only while nothing has been written through out. The same holds for the 2MG and
        // WOZ cases.
        out.count = describe_nib(report, lines);
        break;
    case form_not_2mg:
    case form_2mg_header:
        out.count = describe_2mg(report, lines);
        break;
    case form_woz_file:
        out.count = describe_woz(report, lines);
        break;
    case form_sectors:
        describe_sectors(report, most, out);
        break;
    case form_not_bare:
        (void)std::snprintf(next_line(out), FAULT_LINE_BYTES,
                            "the source is a %s file: -a reads a bare RBF-order image, and -o converts the other forms",
                            FORMS[report.form].kind);
        break;
    }
    return out.count;
}

// Tells the faults that were passed over to read the file anyway. It writes at most four lines:
// two for the fault set aside, and two for a wrong CRC.
std::size_t describe_set_aside(const form_report &report, fault_line *lines)
{
    std::size_t count = 0;
    // A copy, so that the fault set aside can be put in the place of the report's own and worded
    // by describe_form_fault, while size and header fields stay as read.
    form_report refused = report;
    if (report.set_aside == form_short) {
        // Two buffers, because both numbers are printed by one call and a shared one would show
        // the same digits twice.
        byte_count_text held;
        byte_count_text image;
        (void)std::snprintf(lines[count++], FAULT_LINE_BYTES,
                            "the file is cut short: it holds %s bytes, and a disk image %s",
                            write_byte_count(held, report.size), write_byte_count(image, TOTAL_BYTES));
    } else if (report.set_aside != form_sound) {
        refused.fault = report.set_aside;
        // With most 0, sector faults shrink to the single closing line that gives their number.
        count += describe_form_fault(refused, 0, lines + count);
    }
    // Asked apart from set_aside, so a file can be told of both. The stored and computed CRC come
    // from the copied report.
    if (crc_set_aside(report)) {
        refused.fault = form_woz_file;
        refused.woz = woz_bad_crc;
        count += describe_form_fault(refused, 0, lines + count);
        (void)std::snprintf(lines[count++], FAULT_LINE_BYTES,
                            "its tracks were read anyway: nothing read from it can be vouched for");
    }
    return count;
}

std::size_t describe_taken(const merge_record &record, const form_report &report, taken_line *lines)
{
    std::size_t count = 0;
    // The capture a sector came from, or 0 if the report does not count it as read, whatever the
    // record says. So 0 means that there is nothing to tell.
    const auto taken = [&](std::size_t track, std::size_t sector) {
        return report.sectors[track][sector] == sector_read ? record.taken_from[track][sector] : std::uint8_t{0};
    };
    for (std::size_t track = 0; track < report.tracks; ++track) {
        const std::uint8_t first = taken(track, 0);
        // Folds as describe_sectors does, but by capture: sectors 0 to 15 all from capture 1 make
        // one line, while 0 to 14 from 1 and sector 15 from 2 make sixteen. The array must
        // therefore hold a line for every sector of every track.
        std::size_t same = 1;
        while (same < SECTORS && taken(track, same) == first) {
            ++same;
        }
        // A track from which nothing was taken also agrees throughout, but gets no line here or in
        // the loop below.
        if (same == SECTORS && first != 0) {
            (void)std::snprintf(lines[count].where, TAKEN_WHERE_BYTES, "track %zu, sectors 0 to 15", track);
            // count moves on only here, once both members of the entry are filled.
            lines[count++].capture = first;
            continue;
        }
        for (std::size_t sector = 0; sector < SECTORS; ++sector) {
            if (taken(track, sector) != 0) {
                (void)std::snprintf(lines[count].where, TAKEN_WHERE_BYTES, "track %zu, sector %zu", track, sector);
                lines[count++].capture = taken(track, sector);
            }
        }
    }
    return count;
}

// line_harmless is written through out, a line at a time.
std::size_t describe_lost_sectors(const form_report &report, const disk_places &harmless, std::size_t most,
                                  fault_line *lines, bool *line_harmless) // NOLINT(readability-non-const-parameter)
{
    // lines and line_harmless run side by side, so both need room for most + 1.
    fault_lines out{lines, 0, &harmless, line_harmless};
    // Any other fault leaves the count at 0, as there are no single sectors to name.
    if (report.fault == form_sectors) {
        describe_sectors(report, most, out);
    }
    return out.count;
}
