// Checking an OS-9 RBF volume: the whole tree is walked from DD.DIR and
// compared with the allocation map. The walk is bounded by the volume
// itself: each descriptor is visited once, every table is as big as the
// disk, and nothing outside the image is ever read. The check gives a
// value that the programs word: its findings as records, and the tables
// that tell of each sector (sector_map.h) and who holds it.
#ifndef SKEWDISK_RBF_VOLUME_CHECK_H
#define SKEWDISK_RBF_VOLUME_CHECK_H

#include "image_conversion/disk_geometry.h"
#include "rbf/rbf_fields.h"
#include "rbf/rbf_records.h"

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t MOST_SECTORS = TOTAL_SECTORS_40; // a 40-track disk's
constexpr std::size_t MOST_FINDINGS = 64;                // kept; beyond them only counted

// The longest path of a file on a volume, so that none is ever cut. Below
// the root each name leads to a descriptor in a sector of its own, neither
// sector 0 nor the root's, and the last may be an entry turned away: at
// most TOTAL_SECTORS_40 - 1 names on the largest disk, each a "/" and up to
// 29 characters.
constexpr std::size_t MOST_PATH_BYTES = (TOTAL_SECTORS_40 - 1) * (1 + ENTRY_NAME_BYTES); // 19,170

enum finding_severity : std::uint8_t {
    severity_damage,   // the volume does not hold together, or lost what was in use
    severity_harmless, // a sector lost that held nothing in use
    severity_note,     // nothing the check can see is lost
};

// What a finding tells, and what its fields hold (struct finding): sectors
// first to last are those it names, owner and other whom it names.
enum finding_kind : std::uint8_t {
    finding_cross_link,         // first to last: used by both owner and other
    finding_descriptor_outside, // the entry of owner named entry: its descriptor, lsn, lies outside the volume
    finding_leads_back,         // the entry of owner named entry leads back to other, at lsn, already in the tree
    finding_descriptor_shared,  // the entry of owner named entry: its descriptor, lsn, is also used by other
    finding_segment_outside,    // owner: a segment, first to last, runs past DD.TOT, limit
    finding_size_past_segments, // owner: FD.SIZ, number, runs past the bytes its segments hold, limit
    finding_root_not_directory, // owner, the root, at first: its descriptor is no directory's
    finding_no_dot_entries,     // owner, a directory, does not begin with ".." and "."
    finding_dot_elsewhere,      // owner, a directory: its "." entry leads to lsn
    finding_no_name_mark,       // owner, a directory: entry number has no name end mark
    finding_same_name,          // other, entry number of its directory, has the name of owner as OS-9 compares names
    finding_unmarked,           // first to last: used by owner but free in the allocation map
    finding_lost_clusters,      // first to last: marked in use, used by no file
    // A sector that holds a salvage's marker: never in findings, but told
    // of by sector_map.h's what_was_lost.
    finding_unreadable_sector,
};
constexpr std::size_t FINDING_KINDS = finding_unreadable_sector + 1;

// Who holds no sector.
constexpr std::uint32_t NO_OWNER = 0xFFFFFFFF;

// One finding. A file or a place is named by the LSN of its descriptor, a
// place by its first sector (0 for the identification sector, 1 for the
// allocation map); its path is made only when it is worded. An entry that
// is turned away has no descriptor of its own to name it: it is named by
// the directory that holds it (owner, NO_OWNER for the root itself) and its
// name there.
struct finding {
    finding_kind kind;
    finding_severity severity;
    std::uint32_t first; // the sectors it names, first to last
    std::uint32_t last;
    std::uint32_t owner; // NO_OWNER for none
    std::uint32_t other;
    file_name entry;
    std::uint32_t lsn;    // a sector that an entry or a descriptor leads to
    std::uint32_t number; // an entry's index in its directory, counted from 0, or FD.SIZ
    std::uint32_t limit;  // what number or last runs past
};

constexpr std::int16_t NOBODY = -1;

// What claims sectors: a file, known by its name in its parent directory,
// or one of the two places that are no file.
enum owner_role : std::uint8_t {
    owner_file,
    owner_identification, // the identification sector, LSN 0
    owner_allocation_map,
};

struct owner {
    owner_role role;
    std::int16_t parent; // NOBODY for the root and for places
    file_name name;
    std::uint32_t descriptor; // of a place: its first sector
    std::uint32_t size;       // FD.SIZ, where the descriptor could be read
    bool directory;
};

// The two places, then the files, each of which claims a descriptor sector
// of its own, never sector 0, which the identification sector holds.
constexpr std::size_t MOST_OWNERS = 2 + (MOST_SECTORS - 1);

// What the check found of each sector of the image.
struct sector_facts {
    bool unreadable;        // holds a salvage's marker: never read as what it held
    bool damaged;           // named by a finding of damage
    bool map_known;         // below DD.TOT, and the map's sector that holds its bit is readable
    bool allocated;         // and the bit is set
    bool harmless;          // unreadable, and held nothing in use: free and used by no one, or outside the volume
    std::uint8_t track;     // an unreadable one's place, as its marker names it
    std::uint8_t sector;    // physical
    std::uint32_t position; // a sector of a file's segments: which, counted from 0
};

// The whole result, some 55 KB, its tables its own: a check never reads
// another's, and what it found is read without the image.
struct check_result {
    std::size_t damage;              // findings of damage, all of them counted
    std::size_t notes;               // notes, all of them counted
    std::size_t kept;                // findings in the list, the first MOST_FINDINGS
    finding findings[MOST_FINDINGS]; // only the first kept are written
    std::size_t directories;         // reached from the root
    std::size_t files;
    // Sectors of the image that hold the marker of a salvage, each a
    // sector that could not be read (image_conversion/salvage_marker.h),
    // counted apart from the findings; and of them, those harmless.
    std::size_t unreadable;
    std::size_t harmless;
    std::uint32_t image_sectors;           // TOTAL_SECTORS, or up to TOTAL_SECTORS_40 of a 40-track image
    std::uint32_t total;                   // DD.TOT, no more than the image holds
    std::uint32_t per_cluster;             // DD.BIT, 1 where it is 0
    std::int16_t claimed_by[MOST_SECTORS]; // an owner, or NOBODY
    owner owners[MOST_OWNERS];
    std::int16_t owner_count;
    sector_facts sectors[MOST_SECTORS];
};
constexpr std::size_t MOST_RESULT_BYTES = std::size_t{64} << 10U; // records and tables, never text
static_assert(sizeof(check_result) <= MOST_RESULT_BYTES);

// Checks the volume of an image in RBF order of image_sectors sectors (at
// most TOTAL_SECTORS_40), whose identification sector find_volume has
// accepted; any bytes are safe. A sector that holds a salvage's marker is
// never read as a descriptor or a directory's entries. result is the
// caller's, and holds all the check found once it returns.
void check_volume(const track_data *rbf_image, check_result *result, std::uint32_t image_sectors = TOTAL_SECTORS);

// The file or place whose descriptor, or first sector, is at lsn; NOBODY
// where none is.
std::int16_t owner_at(const check_result &checked, std::uint32_t lsn);

#endif
