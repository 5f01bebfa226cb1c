// The source, a step at a time: its file read as far as its form needs,
// its sectors as its form reads them, and where its OS-9 volume lies, as
// the light test finds it (finding/). Each step fails the run where it
// stands, with its fixed message and status 1.
#ifndef SKEWDISK_SKEWDISK_SOURCE_H
#define SKEWDISK_SKEWDISK_SOURCE_H

#include "finding/finding.h"
#include "skewdisk/command_line.h"

#include <cstddef>
#include <cstdio>

// The file's bytes, with room for one more than any form may hold, to tell
// a source that is too large.
constexpr std::size_t FILE_BYTES = MOST_SOURCE_BYTES + 1;
using file_buffer = unsigned char[FILE_BYTES];

// What was read of the source file, and its form.
struct source_bytes {
    disk_form form;
    std::size_t size;   // read into the file's buffer
    bool whole;         // the file's end was reached
    std::size_t tracks; // of a bare image: 35 to 40
};

// Reads the source file into bytes: a bare image as far as its first
// image, and as far as a .nib would go to tell it from one, which tells a
// 40-track image too; any other form whole, and so a bare one named by
// --from, which is held to its form's size.
source_bytes read_source(const run_options &options, std::FILE *file, file_buffer &bytes);

// Where the source's sectors are.
enum sectors_held {
    held_in_file,  // the file's own bytes, a bare image, converted where it was read
    held_in_image, // the source image, which a form was read into: it may be reordered where it lies
};

struct source_read {
    // In DOS order; for -a without --from, the bare RBF-order image's own.
    const track_data *sectors;
    sectors_held held;
    // The file's bytes, as read, hold the sectors read, in the file's own
    // order: not once a salvage has read a file cut short, or a merge has
    // taken sectors from other captures of the disk.
    bool in_file;
    form_report report;
};

// The source's sectors as its form reads them, into source_image where
// they are not the file's own; with --salvage, what can be read of them,
// each lost sector marked, and with --also too, for other captures to
// read. The source of -a without --from is a bare image, never a
// container.
source_read read_sectors(const run_options &options, const source_bytes &source, file_buffer &bytes,
                         track_data *source_image);

// Fails the run with status 1 for a source whose read report says why:
// "Unable to read Source File.", and lines that say what is wrong with the
// file, or name each sector that could not be read.
[[noreturn]] void fail_to_read(const run_options &options, const form_report &report);

// The source's volume as the light test finds it, and its identification
// sector, to know it again in the destination.
struct source_volume {
    volume_finding found;
    unsigned char id[BYTES_SECTOR];
    const track_data *data; // a 2MG's data of sectors, as the search read them
};

// Searches the source's sectors as read: a bare image's are the file's
// own, read on to its end when LSN 0 claims more than was read; a 2MG's
// data are searched as the file holds them. Where the file no longer
// holds them (in_file), they are searched as it would hold them, put back
// in its order in scratch where that is another than DOS order.
source_volume find_source_volume(const run_options &options, std::FILE *file, source_bytes &source,
                                 const source_read &read, file_buffer &bytes, track_data *scratch);

// A 2MG whose data hold the volume in the other order than its header
// names is read again, into source_image, in the order they hold it, and
// a line on standard error says so.
void read_as_found(const run_options &options, const source_volume &volume, track_data *source_image);

#endif
