// A libFuzzer target: any bytes, taken as a file that skewdisk-identify
// reads, go through the form finder and the volume check; they are also
// read as each form in turn, as skewdisk --from reads them, so that the
// WOZ, .nib and 2MG readers meet them whatever their first bytes say; and
// the first 143,360 are checked as a volume in RBF order, whatever they
// hold, so that the check meets damage that the finder would turn away.
// The salvage goes the same way: each form is read as skewdisk --salvage
// reads it, its lost sectors marked, and the image in RBF order is checked,
// each sector that holds a marker named and the whole drawn as a map.
#include "forms/nib.h"
#include "forms/salvage_read.h"
#include "identify/check_words.h"
#include "identify/identify_image.h"
#include "identify/identify_map.h"
#include "identify/lost_sector_words.h"
#include "image_conversion/image_conversion.h"
#include "rbf/volume_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

unsigned char file[MOST_SOURCE_BYTES + 1]; // as much as skewdisk-identify reads
identify_work work;
disk_image_40 rbf_image;
check_result result;
form_report report;
char described[UNREADABLE_TEXT_BYTES];
finding_text worded;
map_cells cells;

// Words every finding, names every sector that holds a marker and draws
// the map, as skewdisk --salvage and skewdisk-identify --check --map do
// after a check.
void name_and_draw(const track_data *image, std::uint32_t image_sectors = TOTAL_SECTORS)
{
    check_volume(image, &result, image_sectors);
    for (std::size_t i = 0; i < result.kept; ++i) {
        word_finding(result, result.findings[i], worded);
    }
    for (std::uint32_t lsn = 0; lsn < image_sectors; ++lsn) {
        if (result.sectors[lsn].unreadable) {
            describe_unreadable(result, lsn, described);
        }
    }
    draw_sector_map(result, cells);
}

// Reads the bytes as form, as skewdisk --salvage does, which may write 0 in
// a WOZ's CRC field: a copy of them, so that the next form meets them as
// they came.
void salvage(disk_form form, std::size_t got, bool whole)
{
    static unsigned char copy[sizeof file];
    std::memcpy(copy, file, got);
    const track_data *dos = salvage_form(form, {copy, got}, whole, work.sectors, report);
    if (dos != nullptr) {
        convert_tracks_to_OS9(dos, rbf_image, APPLE_INTERLEAVE_VALUES, report.tracks);
        name_and_draw(rbf_image, static_cast<std::uint32_t>(report.tracks * SECTORS));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::size_t got = size < sizeof file ? size : sizeof file;
    std::memcpy(file, data, got);
    const image_facts facts = identify_image({file, got}, got == size, work);
    if (facts.search == volume_present) {
        name_and_draw(work.rbf, static_cast<std::uint32_t>(facts.tracks * SECTORS));
    }
    // salvage_form reads each form as read_form does, then goes on.
    for (const disk_form form : {form_2mg, form_woz}) {
        salvage(form, got, got == size);
    }
    // A .nib is read only at its size, 35 to 40 tracks: the first that many
    // whole tracks; and as it is, to be refused by its content or its size.
    const std::size_t nib_tracks = std::min(got / NIB_TRACK_BYTES, TRACKS_40);
    salvage(form_nib, nib_tracks >= TRACKS ? nib_tracks * NIB_TRACK_BYTES : got, true);
    salvage(form_nib, got, got == size);
    if (got >= TOTAL_BYTES) {
        std::memcpy(rbf_image, file, TOTAL_BYTES);
        name_and_draw(rbf_image);
    }
    return 0;
}
