/*
 * Builds one line about a lost sector in the caller's buffer. Both entry points start with
 * name_lost, which writes the sector's number and, where known, its place. describe_unreadable
 * then appends what describe_held learns from a finished check; describe_unchecked has no check to
 * ask and stops at the name. The buffer must hold UNREADABLE_TEXT_BYTES, for the writes are
 * bounded by that constant and not by a size passed in.
 */
#include "identify/lost_sector_words.h"

#include "identify/check_words.h"
#include "image_conversion/salvage_marker.h"
#include "rbf/rbf_fields.h"
#include "rbf/sector_map.h"

#include <cstdio>

namespace {

// One buffer shared by all calls of describe_held: its text is copied out before the next call
// reuses it, so two threads must not describe sectors at once.
path_text path;

// "LSN n (track t, sector s) could not be read", or without the place
// where none is known, or "was read two ways that differ" where read says
// so of the place; gives the length written.
std::size_t name_lost(char *text, std::uint32_t lsn, const marked_place *place, const disk_faults *read)
{
    // The faults are indexed by track and sector, so a place is needed before read can be asked;
    // without one the wording stays "could not be read".
    const bool doubtful =
        place != nullptr && read != nullptr && (*read)[place->track][place->sector] == sector_doubtful;
    const char *how = doubtful ? "was read two ways that differ" : "could not be read";
    const int wrote = place != nullptr
                          ? std::snprintf(text, UNREADABLE_TEXT_BYTES, "LSN %u (track %zu, sector %zu) %s",
                                          static_cast<unsigned>(lsn), place->track, place->sector, how)
                          : std::snprintf(text, UNREADABLE_TEXT_BYTES, "LSN %u %s", static_cast<unsigned>(lsn), how);
    // snprintf returns a negative number on failure; 0 instead keeps the caller's offset inside
    // the buffer.
    return wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
}

// What sector lsn held, as the walk found it, after "could not be read: ".
void describe_held(const check_result &checked, std::uint32_t lsn, char *text, std::size_t size)
{
    const lost_sector lost = what_was_lost(checked, lsn);
    const char *owner = path_of(checked, lost.owner, path);
    // NO_OWNER has no entry in owners, so it is ruled out before the lookup.
    const bool directory = lost.owner != NO_OWNER && checked.owners[owner_at(checked, lost.owner)].directory;
    const auto first = static_cast<unsigned long long>(lost.first);
    const auto last = static_cast<unsigned long long>(lost.last);
    switch (lost.held) {
    case held_identification:
        (void)std::snprintf(text, size, "it held the identification sector");
        return;
    case held_allocation_map:
        (void)std::snprintf(text, size,
                            "it held part of the allocation map, so whether sectors are in use cannot be told");
        return;
    case held_root_descriptor:
        (void)std::snprintf(text, size, "it held the root directory's descriptor, so no file can be named");
        return;
    case held_descriptor:
        (void)std::snprintf(text, size,
                            "it held the descriptor of %s, so its sectors, and all below it if it is a directory, "
                            "cannot be found",
                            owner);
        return;
    case held_bytes:
        (void)std::snprintf(text, size, "it held bytes %llu to %llu of %s", first, last, owner);
        return;
    case held_entries:
        (void)std::snprintf(text, size,
                            "it held entries %llu to %llu of the directory %s: the files they named cannot be named",
                            first, last, owner);
        return;
    case held_past_end:
        (void)std::snprintf(text, size, "it lies in the segments of %s%s, past its last %s: nothing was lost",
                            directory ? "the directory " : "", owner, directory ? "entry" : "byte");
        return;
    case held_outside:
        (void)std::snprintf(text, size, "it lies outside the volume of %u sectors: nothing was lost",
                            static_cast<unsigned>(checked.total));
        return;
    case held_unknown:
        (void)std::snprintf(text, size, "no file that can be reached uses it, and whether it is in use cannot be told");
        return;
    case held_unreached:
        (void)std::snprintf(text, size, "no file that can be reached uses it, though the allocation map has it in use");
        return;
    case held_free:
        (void)std::snprintf(text, size, "it is free in the allocation map: nothing was lost");
        return;
    }
}

} // namespace

void describe_unreadable(const check_result &checked, std::uint32_t lsn, char *text, const disk_faults *read)
{
    // lsn is used as an index with no range check, so it must be a sector that the check covers.
    const sector_facts &facts = checked.sectors[lsn];
    if (!facts.unreadable) {
        (void)name_lost(text, lsn, nullptr, read);
        return;
    }
    const marked_place place{facts.track, facts.sector};
    const std::size_t at = name_lost(text, lsn, &place, read);
    // The colon overwrites the terminator name_lost left, so describe_held must write a new one.
    // "LSN 277 (track 17, sector 5) could not be read" has 46 characters: the colon goes to index
    // 46, the space to 47, and the description starts at 48 with 48 bytes less room.
    text[at] = ':';
    text[at + 1] = ' ';
    describe_held(checked, lsn, text + at + 2, UNREADABLE_TEXT_BYTES - at - 2);
}

void describe_unchecked(const track_data *image, std::uint32_t lsn, char *text, const disk_faults *read)
{
    // The condition reads the marker first, so place is filled in before its address is handed on.
    marked_place place{};
    (void)name_lost(text, lsn, read_salvage_marker(logical_sector(image, lsn), place) ? &place : nullptr, read);
}
