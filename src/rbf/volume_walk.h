// Inside the volume check: the state its passes share as they walk the
// volume, who claims each sector, and how a finding names them. Included
// only by the check's own files; everyone else includes volume_check.h.
#ifndef SKEWDISK_RBF_VOLUME_WALK_H
#define SKEWDISK_RBF_VOLUME_WALK_H

#include "rbf/volume_check.h"

#include "rbf/rbf_fields.h"
#include "rbf/rbf_records.h"

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t MOST_SECTORS = TOTAL_SECTORS_40; // a 40-track disk's
constexpr std::uint32_t SECTOR_BYTES = BYTES_SECTOR;
constexpr std::int16_t NOBODY = -1;
constexpr std::size_t SECTORS_TEXT_BYTES = 40; // "sectors 4294967295 to 4294967295"

// What claims sectors: a file, known by its name in its parent directory,
// or a place that is no file, known by what it is.
struct owner {
    const char *place;   // nullptr for a file
    std::int16_t parent; // NOBODY for the root and for places
    file_name name;
    std::uint32_t descriptor;
    bool directory;
};

// The two places; then the files, each of which claims a descriptor sector
// of its own, never sector 0, which the identification sector holds; and
// one more, made and dropped for an entry that is turned away.
constexpr std::size_t MOST_OWNERS = 2 + (MOST_SECTORS - 1) + 1;

// A path climbs from a file to the root through owners made before it, so
// it cannot hold more names than the table holds files below the root.
static_assert((MOST_OWNERS - 3) * (1 + ENTRY_NAME_BYTES) <= MOST_PATH_BYTES);

// Every table is as big as the disk, and each directory is pending at most
// once.
struct walk_state {
    const track_data *image;
    std::uint32_t total;
    check_result *result;
    std::int16_t claimed_by[MOST_SECTORS];
    owner owners[MOST_OWNERS];
    std::int16_t owner_count;
    std::int16_t pending[MOST_SECTORS];
    std::size_t pending_count;
    std::uint32_t per_cluster;
    std::uint32_t sectors;         // the image's, at most MOST_SECTORS
    bool unreadable[MOST_SECTORS]; // holds a salvage marker: never read as what it held
    bool damaged[MOST_SECTORS];    // named by a finding of damage
};

extern walk_state walk;

// The paths of a finding, which names at most two.
using path_text = char[MOST_PATH_BYTES + 1];
extern path_text first_path;
extern path_text second_path;

// Counts a finding and gives the text to write it into, or nullptr once
// the list is full: a finding beyond it is counted and never written.
char *report(finding_kind kind);

// Writes a name as it may be shown, unterminated.
void put_name(const file_name &name, char *at);

// What the findings call who, the one rule that joins a directory and a
// name: the root is "/", each name below it follows a "/", and a place is
// named as it is.
const char *name_of(std::int16_t who, path_text &path);

// Reports "sectors first to last" or "sector first" into text.
void name_sectors(char (&text)[SECTORS_TEXT_BYTES], std::uint32_t first, std::uint32_t last);

// Notes that a finding of damage names sector lsn, where it lies in the image.
void damage_at(std::uint32_t lsn);

// The sector of the image that the byte at holds.
std::uint32_t sector_of(const unsigned char *at);

// Whether the allocation map has cluster in use, and whether that can be
// told at all: not when the map's sector that holds its bit is unreadable.
bool in_map(std::uint32_t cluster);
bool map_bit_unknown(std::uint32_t cluster);

// Claims the sectors from first, count of them, for who, as far as they lie
// inside the volume; a run of them that another already holds is one
// cross-link finding.
void claim(const segment &run, std::int16_t who);

// The passes after the first, in the order check_volume runs them: the
// walk of the tree from the root's descriptor at root, then the comparison
// of what it claimed with the map, of per_cluster sectors to a bit.
void walk_tree(std::uint32_t root);
void compare_with_map(std::uint32_t per_cluster);

#endif
