// Why a reading failed, in words, a line at a time, as both programs tell
// it: what is wrong with the file (forms/forms.h's form_report), or a line
// for each sector at fault (gcr/track_codec.h's sector_fault).
#ifndef SKEWDISK_IDENTIFY_FAULT_WORDS_H
#define SKEWDISK_IDENTIFY_FAULT_WORDS_H

#include "forms/forms.h"
#include "forms/merge_read.h"
#include "gcr/track_codec.h"
#include "rbf/sector_map.h"

#include <cstddef>

// What a user is told of a fault, as the end of "track T, sector S: ...".
const char *sector_fault_text(sector_fault fault);

// Tells a user why read_form failed, a line at a time: what is wrong with
// the file, or a line for each sector at fault (one for a track whose
// sectors all share one fault), most of them at the most and the rest
// counted in one more. Nothing for a bare image too short, whose caller's
// own message says it all. lines has room for most + 1; returns how many
// were written.
constexpr std::size_t FAULT_LINE_BYTES = 160;
using fault_line = char[FAULT_LINE_BYTES];
std::size_t describe_form_fault(const form_report &report, std::size_t most, fault_line *lines);

// The lines that say what a salvage read past, as a refusal of the file
// words it: a file cut short (report.set_aside), and a WOZ's CRC-32 set
// aside, with what the salvage made of that; none where it read past
// nothing. lines has room for SET_ASIDE_LINES; returns how many were
// written.
constexpr std::size_t SET_ASIDE_LINES = 4;
std::size_t describe_set_aside(const form_report &report, fault_line *lines);

// Where a merge took sectors from other captures of the disk: a line for
// each sector read well only by another capture, "track 3, sector 5", or
// one for a track whose sectors all came from one capture, "track 3,
// sectors 0 to 15", and the number of that capture (merge_record's),
// which the caller names after the line: "...: read from b.woz". lines has
// room for TOTAL_SECTORS_40; returns how many were written.
constexpr std::size_t TAKEN_WHERE_BYTES = 48; // room for any number the compiler may see
struct taken_line {
    char where[TAKEN_WHERE_BYTES];
    std::size_t capture;
};
std::size_t describe_taken(const merge_record &record, const form_report &report, taken_line *lines);

// The lines describe_form_fault writes for a reading that lost sectors
// (report.fault form_sectors; none for any other), and for each whether
// it is harmless, into line_harmless: where every sector it names was lost
// harmlessly, as a check of the volume found by place (harmless). A track
// is one line only where its sectors are all harmless or none are.
std::size_t describe_lost_sectors(const form_report &report, const disk_places &harmless, std::size_t most,
                                  fault_line *lines, bool *line_harmless);

#endif
