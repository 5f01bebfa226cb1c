// Several captures of one disk made into one: each sector taken from the
// first capture that read it well, and doubtful where two read it well
// into bytes that differ, so that every sector's source is known and none
// is sound that was not read well. Pure: the caller reads each capture's
// file in turn, into the one buffer a run has, and folds what it read into
// the disk read so far.
#ifndef SKEWDISK_FORMS_MERGE_READ_H
#define SKEWDISK_FORMS_MERGE_READ_H

#include "forms/forms.h"

#include <cstddef>
#include <cstdint>

// The other captures of a disk one run may take, beside its source.
constexpr std::size_t MOST_CAPTURES = 8;

// Two captures of one disk may read a few sectors well into bytes that
// differ, as a one-byte checksum lets a worn sector pass wrongly one time
// in 256: those are doubtful. Captures that differ in more, a track's
// worth, are of two disks.
constexpr std::size_t MOST_DIFFERING = SECTORS;

// Where each sector of the disk came from, by place (track and physical
// sector): 0 for the source's own reading, k for the k-th capture folded
// in.
struct merge_record {
    std::size_t captures; // folded in so far
    std::uint8_t taken_from[TRACKS_40][SECTORS];
};

enum capture_match : std::uint8_t {
    capture_same,       // of the same disk: folded in
    capture_other_lsn0, // both read the identification sector, LSN 0 on track 0, well, into other bytes
    capture_other_disk, // more than MOST_DIFFERING sectors that both read well differ
    capture_too_many,   // MOST_CAPTURES are folded in already
};

struct capture_verdict {
    capture_match match;
    std::size_t compared;  // sectors both read well
    std::size_t differing; // of those, read into bytes that differ
    std::size_t taken;     // sectors it gave that the disk lacked
};

// Begins a merge of the disk that report tells of, read in DOS order:
// every sector its source's own. A form of sectors (a bare image, a 2MG of
// sectors), whose report says nothing of tracks past its own, is told
// that it holds no such track.
void begin_merge(form_report &report, merge_record &record);

// Folds a capture of the disk, read in DOS order into capture_dos as
// capture_report tells, into the disk of dos and report, which has room
// for 40 tracks. Where it is a capture of the same disk, each sector the
// disk lacks that it read well is taken, record saying from which; each
// that both read well into other bytes, or that it read two ways that
// differ, is sector_doubtful; the disk's tracks are as many as either
// holds; and report.unreadable and report.fault are the disk's so made.
// Where it is not, nothing changes, and the verdict says why.
capture_verdict fold_capture(track_data *dos, form_report &report, const track_data *capture_dos,
                             const form_report &capture_report, merge_record &record);

#endif
