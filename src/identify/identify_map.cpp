/*
 * Turns what a check found of each sector into one character and prints the characters as a grid,
 * with separate lines for the sectors that could not be read. report_map has draw_sector_map fill
 * the static cells, then reads them twice: first to choose the legend's entries, then to print the
 * rows. report_no_map prints the line that takes the grid's place when the search gave no volume
 * to map. The static buffers are reused from one file to the next, so each must be filled before
 * it is read.
 */
#include "identify/identify_map.h"

#include "identify/check_words.h"
#include "identify/lost_sector_words.h"
#include "identify/shown_text.h"
#include "rbf/sector_map.h"

#include <algorithm>
#include <cstdio>

namespace {

char described[UNREADABLE_TEXT_BYTES];
map_cells cells;

// The first test that fits decides, so a sector that is both unreadable and outside the volume
// shows as unreadable.
char cell_of(const check_result &checked, std::uint32_t lsn, const disk_faults *read)
{
    const sector_state state = checked_sector(checked, lsn);
    const sector_facts &facts = checked.sectors[lsn];
    // The faults are indexed by the sector's place on the disk, not by its LSN. This test comes
    // before the harmless one, so a doubtful sector that held nothing in use still shows as ~.
    if (state.unreadable && read != nullptr && (*read)[facts.track][facts.sector] == sector_doubtful) {
        return CELL_DOUBTFUL;
    }
    if (state.unreadable) {
        return state.harmless ? CELL_HARMLESS : CELL_UNREADABLE;
    }
    if (!state.in_volume) {
        return CELL_OUTSIDE;
    }
    if (state.damaged) {
        return CELL_DAMAGED;
    }
    // Without the bit, a use the walk found proves the sector in use, but finding none does not
    // prove it free.
    if (!state.map_known) {
        return state.use != sector_unused ? CELL_IN_USE : CELL_UNKNOWN;
    }
    return state.allocated ? CELL_IN_USE : CELL_FREE;
}

} // namespace

void draw_sector_map(const check_result &checked, map_cells &drawn, const disk_faults *read)
{
    for (std::uint32_t lsn = 0; lsn < checked.image_sectors; ++lsn) {
        // LSN 35 falls in row 2, column 3. The image must not have more sectors than the array has
        // cells, and cells beyond the image keep what they held.
        drawn[lsn / SECTORS][lsn % SECTORS] = cell_of(checked, lsn, read);
    }
}

void report_unreadable_sectors(const char *file_name, const check_result &checked, const disk_faults *read)
{
    for (std::uint32_t lsn = 0; lsn < checked.image_sectors; ++lsn) {
        if (checked.sectors[lsn].unreadable) {
            describe_unreadable(checked, lsn, described, read);
            print_shown(stdout, file_name);
            (void)std::printf(": %s: %s\n",
                              severity_word(checked.sectors[lsn].harmless ? severity_harmless : severity_damage),
                              described);
        }
    }
}

void report_map(const char *file_name, const check_result &checked, const disk_faults *read)
{
    draw_sector_map(checked, cells, read);
    // Looks no further than the image's own sectors, since the cells past them may be left from a
    // longer image drawn before.
    const auto holds = [&checked](char wanted) {
        return std::any_of(&cells[0][0], &cells[0][0] + checked.image_sectors,
                           [wanted](char cell) { return cell == wanted; });
    };
    const std::uint32_t per_cluster = checked.per_cluster;
    print_shown(stdout, file_name);
    (void)std::printf(": map, LSN = 16 * track + column, %u sector%s to a cluster: %c in use, %c free, %c could not "
                      "be read, ",
                      static_cast<unsigned>(per_cluster), per_cluster == 1 ? "" : "s", CELL_IN_USE, CELL_FREE,
                      CELL_UNREADABLE);
    if (holds(CELL_DOUBTFUL)) {
        (void)std::printf("%c read two ways that differ, ", CELL_DOUBTFUL);
    }
    if (holds(CELL_HARMLESS)) {
        (void)std::printf("%c could not be read but held nothing, ", CELL_HARMLESS);
    }
    (void)std::printf("%c damaged, %c not known, %c outside the volume\n", CELL_DAMAGED, CELL_UNKNOWN, CELL_OUTSIDE);
    (void)std::puts("track 0123456789ABCDEF");
    // A row has no terminating null, so the precision is what stops the print at its 16 cells.
    for (std::size_t track = 0; track < checked.image_sectors / SECTORS; ++track) {
        (void)std::printf("%5zu %.*s\n", track, static_cast<int>(SECTORS), cells[track]);
    }
}

void report_no_map(const char *file_name, volume_search search)
{
    // The words for each search result not named below.
    const char *why = ": no map: no OS-9 volume was found to map\n";
    if (search == volume_ambiguous) {
        why = ": no map: a volume was found in more than one order\n";
    } else if (search == volume_foreign) {
        why = ": no map: the volume is of another geometry than an Apple disk's\n";
    } else if (search == volume_too_large) {
        why = ": no map: the volume is larger than the image holds\n";
    }
    print_shown(stdout, file_name);
    (void)std::fputs(why, stdout);
}
