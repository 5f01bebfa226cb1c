#include "forms/merge_read.h"

#include "image_conversion/image_conversion.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

bool same_bytes(const unsigned char *a, const unsigned char *b)
{
    return std::memcmp(a, b, BYTES_SECTOR) == 0;
}

// A place of the disk: its track, its place in DOS order, and the
// physical sector that place holds, by which faults are kept.
struct disk_place {
    std::size_t track;
    std::size_t place;
    std::size_t physical;
};

// Calls look(at) for each place of the first tracks.
template <typename Look> void each_place(std::size_t tracks, Look look)
{
    for (std::size_t track = 0; track < tracks; ++track) {
        for (std::size_t place = 0; place < SECTORS; ++place) {
            look(disk_place{track, place, DOS_PHYSICAL[place]});
        }
    }
}

// Whether the capture is of the disk: its identification sector, and the
// sectors both read well, against the disk's. LSN 0 is at the end of track
// 0 of an Apple-order disk, which the track-zero exchange puts there, and
// at its start where the sectors are in RBF order: either, read well by
// both into other bytes, tells another disk.
capture_verdict compare(const track_data *dos, const form_report &report, const track_data *capture_dos,
                        const form_report &capture_report)
{
    capture_verdict verdict{capture_same, 0, 0, 0};
    each_place(std::min(report.tracks, capture_report.tracks), [&](const disk_place &at) {
        if (report.sectors[at.track][at.physical] != sector_read ||
            capture_report.sectors[at.track][at.physical] != sector_read) {
            return;
        }
        ++verdict.compared;
        if (!same_bytes(dos[at.track][at.place], capture_dos[at.track][at.place])) {
            ++verdict.differing;
            if (at.track == 0 && (at.place == 0 || at.place == SECTORS - 1)) {
                verdict.match = capture_other_lsn0;
            }
        }
    });
    if (verdict.match == capture_same && verdict.differing > MOST_DIFFERING) {
        verdict.match = capture_other_disk;
    }
    return verdict;
}

} // namespace

// cppcheck-suppress constParameterReference ; std::fill writes its sectors' rows
void begin_merge(form_report &report, merge_record &record)
{
    record.captures = 0;
    // cppcheck-suppress constVariableReference ; std::fill writes each track's row
    for (auto &track : record.taken_from) {
        std::fill(std::begin(track), std::end(track), std::uint8_t{0});
    }
    const bool sectors =
        bare_form(report.form) || (report.form == form_2mg && report.two_mg_fields.format != two_mg_nibbles);
    for (std::size_t track = sectors ? report.tracks : TRACKS_40; track < TRACKS_40; ++track) {
        std::fill(std::begin(report.sectors[track]), std::end(report.sectors[track]), sector_no_track);
    }
}

capture_verdict fold_capture(track_data *dos, form_report &report, const track_data *capture_dos,
                             const form_report &capture_report, merge_record &record)
{
    if (record.captures == MOST_CAPTURES) {
        return {capture_too_many, 0, 0, 0};
    }
    capture_verdict verdict = compare(dos, report, capture_dos, capture_report);
    if (verdict.match != capture_same) {
        return verdict;
    }
    const auto capture = static_cast<std::uint8_t>(++record.captures);
    const std::size_t tracks = std::max(report.tracks, capture_report.tracks);
    each_place(tracks, [&](const disk_place &at) {
        sector_fault &fault = report.sectors[at.track][at.physical];
        const sector_fault theirs =
            at.track < capture_report.tracks ? capture_report.sectors[at.track][at.physical] : sector_no_track;
        if (fault == sector_doubtful || (theirs != sector_read && theirs != sector_doubtful)) {
            return; // doubt stays; a capture that did not read it says nothing
        }
        const bool ours_read = fault == sector_read;
        if (theirs == sector_read && !ours_read) {
            std::memcpy(dos[at.track][at.place], capture_dos[at.track][at.place], BYTES_SECTOR);
            fault = sector_read;
            record.taken_from[at.track][at.physical] = capture;
            ++verdict.taken;
            return;
        }
        // Two readings that differ, or one that differed in itself.
        if (theirs == sector_doubtful || !same_bytes(dos[at.track][at.place], capture_dos[at.track][at.place])) {
            fault = sector_doubtful;
        }
    });
    report.tracks = tracks;
    const sector_fault *faults = &report.sectors[0][0];
    report.unreadable =
        tracks * SECTORS - static_cast<std::size_t>(std::count(faults, faults + tracks * SECTORS, sector_read));
    report.fault = report.unreadable == 0 ? form_sound : form_sectors;
    return verdict;
}
