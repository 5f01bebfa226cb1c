#include "skewdisk/salvage.h"

#include "forms/salvage_read.h"
#include "identify/check_words.h"
#include "identify/fault_words.h"
#include "identify/lost_sector_words.h"
#include "image_conversion/image_conversion.h"
#include "rbf/rbf_volume.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Static, as every image-sized table here: only a source that lost sectors
// ever touches them.
fault_line lines[TOTAL_SECTORS_40 + 1]; // one a sector at the most, none untold
bool harmless_lines[TOTAL_SECTORS_40 + 1];
disk_places harmless_places; // none, where the volume could not be walked
check_result checked;
char described[UNREADABLE_TEXT_BYTES];

void print_lines(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        (void)std::fprintf(stderr, "%s\n", lines[i]);
    }
}

// A line about lost sectors; one about sectors that held nothing in use
// begins as skewdisk-identify --check begins it.
void print_lost(bool harmless, const char *text)
{
    if (harmless) {
        (void)std::fprintf(stderr, "%s: %s\n", severity_word(severity_harmless), text);
    } else {
        (void)std::fprintf(stderr, "%s\n", text);
    }
}

// The sectors of the disk that were read two ways that differ.
std::size_t doubtful_sectors(const form_report &report)
{
    const sector_fault *faults = &report.sectors[0][0];
    return static_cast<std::size_t>(std::count(faults, faults + report.tracks * SECTORS, sector_doubtful));
}

// Where the sectors read stand in RBF order.
struct rbf_order {
    bool apple_view;                // put there by -o's map, else as read
    const std::int32_t *interleave; // -o's map
};

bool lost(const form_report &report, std::uint32_t lsn, rbf_order order)
{
    const std::size_t track = lsn / SECTORS;
    const std::size_t place = order.apple_view ? apple_place(track, lsn % SECTORS, order.interleave) : lsn % SECTORS;
    return report.sectors[track][DOS_PHYSICAL[place]] != sector_read;
}

// Whether the volume of the sectors read can be walked, and where it can,
// its check: not when LSN 0 is lost, nor when what it holds is no
// identification sector.
bool check_what_was_read(const form_report &report, const track_data *rbf_image, rbf_order order)
{
    const auto sectors = static_cast<std::uint32_t>(report.tracks * SECTORS);
    const bool walked = !lost(report, 0, order) && diagnose_volume(rbf_image, sectors).verdict >= volume_root_outside;
    if (walked) {
        check_volume(rbf_image, &checked, sectors);
    }
    return walked;
}

// A line for each sector at fault, or track, as a refusal words it, those
// that lost nothing in use marked harmless, as the check of the volume
// found them where it was walked.
void tell_faults(const form_report &report, bool walked)
{
    if (walked) {
        find_harmless_places(checked, harmless_places);
    }
    const std::size_t count = describe_lost_sectors(report, harmless_places, TOTAL_SECTORS_40, lines, harmless_lines);
    for (std::size_t i = 0; i < count; ++i) {
        print_lost(harmless_lines[i], lines[i]);
    }
}

// A line for each lost sector, in the order of the volume, and what it
// held wherever the volume could be walked.
void tell_what_was_held(const form_report &report, const track_data *rbf_image, rbf_order order, bool walked)
{
    if (!walked && lost(report, 0, order)) {
        (void)std::fputs("LSN 0, the identification sector, could not be read, so no lost sector can be placed in a "
                         "file.\n",
                         stderr);
    } else if (!walked) {
        (void)std::fputs("No OS-9 volume can be read in the Destination File, so no lost sector can be placed in a "
                         "file.\n",
                         stderr);
    }
    const auto sectors = static_cast<std::uint32_t>(report.tracks * SECTORS);
    for (std::uint32_t lsn = 0; lsn < sectors; ++lsn) {
        if (!lost(report, lsn, order)) {
            continue;
        }
        if (walked) {
            describe_unreadable(checked, lsn, described, &report.sectors);
        } else {
            describe_unchecked(rbf_image, lsn, described, &report.sectors);
        }
        print_lost(walked && checked.sectors[lsn].harmless, described);
    }
}

} // namespace

bool rbf_view(const track_data *dos, track_data *rbf, const std::int32_t *apple_interleave, std::size_t tracks)
{
    const auto sectors = static_cast<std::uint32_t>(tracks * SECTORS);
    convert_tracks_to_OS9(dos, rbf, apple_interleave, tracks);
    if (diagnose_volume(rbf, sectors).verdict >= volume_root_outside ||
        diagnose_volume(dos, sectors).verdict < volume_root_outside) {
        return true;
    }
    std::memcpy(rbf, dos, tracks * BYTES_TRACK);
    return false;
}

bool salvage_to_tell(const form_report &report, const captures_read &captures)
{
    return report.unreadable > 0 || crc_set_aside(report) || captures.crc_set_aside;
}

int report_salvage(const run_options &options, const form_report &report, const captures_read &captures,
                   const track_data *rbf_image, bool apple_view, const std::int32_t *apple_interleave)
{
    if (!salvage_to_tell(report, captures)) {
        return 0;
    }
    (void)std::fputs("\nWARNING! Source File damaged: Destination File written from what could be read.\n", stderr);
    print_lines(describe_set_aside(report, lines));
    tell_captures(options, captures, report, "");
    if (report.unreadable == 0) {
        (void)std::fputs("Every sector was read, but none can be vouched for.\n", stderr);
        return STATUS_SALVAGED;
    }
    const rbf_order order{apple_view, apple_interleave};
    const bool walked = check_what_was_read(report, rbf_image, order);
    tell_faults(report, walked);
    // ", 2 of them read two ways that differ", after the count of those lost.
    char of_them[FAULT_LINE_BYTES] = "";
    if (const std::size_t doubtful = doubtful_sectors(report); doubtful > 0) {
        (void)std::snprintf(of_them, sizeof of_them, ", %zu of them read two ways that differ", doubtful);
    }
    (void)std::fprintf(stderr,
                       "%zu of %zu sectors could not be read%s; each is marked UNREADABLE in the Destination File.\n",
                       report.unreadable, report.tracks * SECTORS, of_them);
    tell_what_was_held(report, rbf_image, order, walked);
    return STATUS_SALVAGED;
}
