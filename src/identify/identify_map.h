// What skewdisk-identify adds to a check for the sectors that could not be
// read, and the map of the volume's sectors that --map draws, from what
// a check found (rbf/sector_map.h).
#ifndef SKEWDISK_IDENTIFY_IDENTIFY_MAP_H
#define SKEWDISK_IDENTIFY_IDENTIFY_MAP_H

#include "finding/finding.h"
#include "gcr/track_codec.h"
#include "image_conversion/disk_geometry.h"
#include "rbf/volume_check.h"

#include <cstddef>

// The cells of the map, one a sector, by what the check found of it, the
// gravest first.
constexpr char CELL_UNREADABLE = 'X'; // could not be read, or holds a salvage's marker
constexpr char CELL_DOUBTFUL = '~';   // read two ways that differ, whatever it held
constexpr char CELL_HARMLESS = 'x';   // could not be read, and held nothing in use
constexpr char CELL_DAMAGED = '!';    // read, but a finding of damage names it
constexpr char CELL_IN_USE = '#';     // its cluster's bit is set in the allocation map
constexpr char CELL_FREE = '.';
constexpr char CELL_UNKNOWN = '?'; // no file reached uses it, and the map's sector with its bit could not be read
constexpr char CELL_OUTSIDE = '-'; // beyond the volume's DD.TOT

// The cell of each sector of the image checked, LSN 16 × track + column,
// on its 35 tracks or 40. Where the map's own sector that holds a bit
// could not be read, a sector that the walk found used is in use. read,
// where given, is the reading's faults, by place: a marked sector whose
// place it says was read two ways that differ is doubtful.
using map_cells = char[TRACKS_40][SECTORS];
void draw_sector_map(const check_result &checked, map_cells &drawn, const disk_faults *read = nullptr);

// Prints a line for each sector of the image checked that could not be
// read (holds a salvage's marker): its LSN, where it lay on the disk and
// what it held; one read two ways that differ, as read says, as such.
void report_unreadable_sectors(const char *file_name, const check_result &checked, const disk_faults *read = nullptr);

// Prints the map of the volume checked: a line naming the file and the
// cells (the doubtful and the harmless cells only where the map holds
// one), a line of columns, and a row for each of the image's tracks, which
// begins with its number.
void report_map(const char *file_name, const check_result &checked, const disk_faults *read = nullptr);

// Prints the line that says why there is no map: no volume, no one volume,
// or one that no map of 16 sectors a track can draw whole.
void report_no_map(const char *file_name, volume_search search);

#endif
