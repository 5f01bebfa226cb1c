#include "skewdisk/salvage.h"

#include "forms/salvage_read.h"
#include "identify/fault_words.h"
#include "identify/lost_sector_words.h"
#include "image_conversion/image_conversion.h"
#include "rbf/rbf_volume.h"

#include <cstdio>
#include <cstring>

namespace {

// Static, as every image-sized table here: only a source that lost sectors
// ever touches them.
fault_line lines[TOTAL_SECTORS_40 + 1]; // one a sector at the most, none untold
form_report crc_report;
check_result checked;
char described[UNREADABLE_TEXT_BYTES];

void print_lines(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        (void)std::fprintf(stderr, "%s\n", lines[i]);
    }
}

// The CRC-32 line, as a refusal words it, and what the salvage made of it.
void tell_crc(const form_report &report)
{
    crc_report = report;
    crc_report.fault = form_woz_file;
    crc_report.woz = woz_bad_crc;
    print_lines(describe_form_fault(crc_report, 0, lines));
    (void)std::fputs("its tracks were read anyway: nothing read from it can be vouched for\n", stderr);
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

// A line for each lost sector, in the order of the volume, and what it
// held wherever the volume can be walked: not when LSN 0 is lost, nor when
// what it holds is no identification sector.
void tell_what_was_held(const form_report &report, const track_data *rbf_image, rbf_order order)
{
    const auto sectors = static_cast<std::uint32_t>(report.tracks * SECTORS);
    const bool id_lost = lost(report, 0, order);
    const bool walked = !id_lost && diagnose_volume(rbf_image, sectors).verdict >= volume_root_outside;
    if (walked) {
        check_volume(rbf_image, &checked, sectors);
    } else if (id_lost) {
        (void)std::fputs("LSN 0, the identification sector, could not be read, so no lost sector can be placed in a "
                         "file.\n",
                         stderr);
    } else {
        (void)std::fputs("No OS-9 volume can be read in the Destination File, so no lost sector can be placed in a "
                         "file.\n",
                         stderr);
    }
    for (std::uint32_t lsn = 0; lsn < sectors; ++lsn) {
        if (lost(report, lsn, order)) {
            if (walked) {
                describe_unreadable(checked, lsn, described);
            } else {
                describe_unchecked(rbf_image, lsn, described);
            }
            (void)std::fprintf(stderr, "%s\n", described);
        }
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

int report_salvage(const form_report &report, const track_data *rbf_image, bool apple_view,
                   const std::int32_t *apple_interleave)
{
    const bool crc = crc_set_aside(report);
    if (report.unreadable == 0 && !crc) {
        return 0;
    }
    (void)std::fputs("\nWARNING! Source File damaged: Destination File written from what could be read.\n", stderr);
    if (crc) {
        tell_crc(report);
    }
    if (report.unreadable == 0) {
        (void)std::fputs("Every sector was read, but none can be vouched for.\n", stderr);
        return STATUS_SALVAGED;
    }
    print_lines(describe_form_fault(report, TOTAL_SECTORS_40, lines));
    (void)std::fprintf(stderr,
                       "%zu of %zu sectors could not be read; each is marked UNREADABLE in the Destination "
                       "File.\n",
                       report.unreadable, report.tracks * SECTORS);
    tell_what_was_held(report, rbf_image, {apple_view, apple_interleave});
    return STATUS_SALVAGED;
}
