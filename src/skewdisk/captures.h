// --also: other captures of the source's disk, a step of its own in the
// run. Each is read in turn into the run's one file buffer, once the
// source's own bytes are done with, as the source is read, and folded into
// the sectors read of the source (forms/merge_read.h): a run holds one
// file at a time, however many captures it takes.
#ifndef SKEWDISK_SKEWDISK_CAPTURES_H
#define SKEWDISK_SKEWDISK_CAPTURES_H

#include "forms/merge_read.h"
#include "skewdisk/conversion.h"

#include <cstdio>

// What the merge made of the captures, for what the run tells of them.
struct captures_read {
    const merge_record *record; // where each sector came from; null without --also
    const form_report *reports; // each capture's read, record->captures of them
    bool crc_set_aside;         // a salvage read a capture whose CRC-32 is wrong: what it gave cannot be vouched for
};

// Reads each capture that --also names, as the source is read (with
// --salvage as a salvage reads it), into buffers.file_bytes, and folds it
// into read, whose sectors are then in the source image, held there, and
// no longer the file's (read.in_file); with -a the source's file is read
// again into buffers.file_bytes, for what its container holds beside the
// disk, which the form written keeps. A capture that cannot be opened or
// read, or is not of the same disk, fails the run with its message and
// status 1, and so, without --salvage, does a disk of which a sector is
// still lost or doubtful, as a source that lost it does; with --salvage,
// each such sector is marked. Nothing happens without --also.
void merge_captures(const run_options &options, std::FILE *source_file, const source_bytes &source, source_read &read,
                    run_buffers &buffers, captures_read &captures);

// Tells on standard error which capture each sector that the source did
// not read well was read from, a line each after lead: "track 3, sector 5:
// read from b.woz"; and, for each capture whose fault a salvage read past,
// what it was. Nothing without --also.
void tell_captures(const run_options &options, const captures_read &captures, const form_report &report,
                   const char *lead);

#endif
