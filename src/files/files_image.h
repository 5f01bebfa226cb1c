// The image a run works on: its file read as whatever form it is in, its
// OS-9 volume found where skewdisk-identify finds it (finding.h), in any
// order, and put in RBF order for the volume's files; and the way back,
// the changed sectors put where the file holds them and the file made
// again in its own form, or in another.
#ifndef SKEWDISK_FILES_FILES_IMAGE_H
#define SKEWDISK_FILES_FILES_IMAGE_H

#include "finding/finding.h"
#include "forms/forms.h"
#include "rbf/volume_files.h"

#include <cstddef>
#include <cstdint>
#include <span>

// What the command line says of the image, where it says anything.
struct image_request {
    bool from_given;
    disk_form from;
    bool order_given;
    bool order_apple; // --order apple; else rbf
};

// Each a 40-track image: the caller's, static, for as long as the image is
// used.
struct image_work {
    disk_image_40 held; // the sectors of a form of tracks, in DOS order
    disk_image_40 rbf;  // the volume's, in RBF order
};

struct opened_image {
    disk_form form;
    form_report report; // of reading the file as its form
    volume_finding found;
    sector_order order;    // where the volume lies in held
    std::size_t tracks;    // the disk's, 35 to 40
    std::uint32_t sectors; // the image's: tracks * SECTORS
    // The sectors as finding.h's source_sectors holds them: of a bare
    // image, and of a 2MG of sectors, the file's own bytes, where a change
    // is put back; of a form of tracks, as decoded, in DOS order.
    track_data *held;
    track_data *rbf;
};

enum image_verdict {
    image_open,
    image_unread,    // the file is not of its form, or is damaged: report says why
    image_no_volume, // no OS-9 volume in any order: found.diagnosis says why
    image_ambiguous, // one in more than one order
    image_too_large, // DD.TOT is more than the image holds
    image_foreign,   // a volume of another geometry than an Apple disk's
    image_not_there, // --order named an order that holds none, and the volume is in another
};

// Reads the file, read whole, as asked; the file's bytes may become held.
image_verdict open_image(std::span<unsigned char> file, const image_request &request, image_work &work,
                         opened_image &image);

// Why an image is refused, as a line that follows the file's name and a
// colon: in skewdisk-identify's words, where they fit.
constexpr std::size_t REFUSAL_BYTES = 512;
void describe_refusal(image_verdict verdict, const opened_image &image, const image_request &request,
                      char (&text)[REFUSAL_BYTES]);

// Puts each sector in written back where the file holds it, from rbf
// into held, and returns the tracks that changed.
track_set put_back(const opened_image &image, const sector_set &written);

// The form a new file is written in when --output names one: the
// source's, unless --as names another.
struct new_file_form {
    bool other_file; // --output: a file of its own
    disk_form form;  // its form
};

struct made_file {
    rewrite_fault fault; // rewrite_done unless the file could not be made: then why
    std::size_t track;   // the track at fault
    std::size_t size;
};

// Makes into out (MOST_WRITTEN_BYTES) the image with held's changed
// tracks: in its own form, everything else as the file holds it; or, for
// another file, in its form, through that form's writer where it is
// another form than the source's or the source holds flux tracks, which
// are never written; scratch has room for 40 tracks.
made_file make_image(std::span<const unsigned char> file, const opened_image &image, track_set changed,
                     new_file_form to, track_data *scratch, unsigned char *out);

// True when the file made, read as its form, holds exactly the volume of
// image, every sector of it, in work (the other one).
bool holds_same_volume(std::span<unsigned char> made, disk_form form, const opened_image &image, image_work &work);

#endif
