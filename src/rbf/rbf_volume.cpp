#include "rbf/rbf_volume.h"

#include "image_conversion/salvage_marker.h"
#include "rbf/rbf_fields.h"

#include <algorithm>

namespace {

constexpr std::uint32_t SECTOR_BYTES = BYTES_SECTOR;

// Copies the name up to its marked last character; false if none is marked.
bool read_name(const unsigned char *field, char *name)
{
    for (std::size_t i = 0; i < VOLUME_NAME_BYTES; ++i) {
        name[i] = static_cast<char>(field[i] & ~LAST_CHARACTER);
        if ((field[i] & LAST_CHARACTER) != 0) {
            name[i + 1] = '\0';
            return true;
        }
    }
    return false;
}

// The root's first segment holds sectors, all of them inside DD.TOT.
bool root_segment_inside(const volume_diagnosis &told)
{
    const std::uint32_t start = told.root_directory;
    const std::uint32_t count = told.root_directory_sectors;
    return start != 0 && count != 0 && start < told.claimed_sectors && count <= told.claimed_sectors - start;
}

// An entry's name is the one given, its last character marked, and it
// leads to the descriptor at lsn.
bool entry_is(const unsigned char *entry, const char *name, std::uint32_t lsn)
{
    std::size_t i = 0;
    for (; name[i + 1] != '\0'; ++i) {
        if (entry[i] != static_cast<unsigned char>(name[i])) {
            return false;
        }
    }
    return entry[i] == (static_cast<unsigned char>(name[i]) | LAST_CHARACTER) &&
           big_endian(entry + ENTRY_DESCRIPTOR, 3) == lsn;
}

// What the root read from DD.DIR, which lies inside DD.TOT, is: a
// directory whose first two entries are ".." and ".", each leading back to
// the root's own descriptor, as the root's parent is the root; or why not.
// A salvage's marker where the root should be is the volume, its root lost.
volume_verdict root_verdict(const track_data *image, volume_diagnosis &told)
{
    marked_place place{};
    if (root_segment_inside(told)) {
        const unsigned char *entries = logical_sector(image, told.root_directory);
        if (entries[0] == DOT && entries[1] == (DOT | LAST_CHARACTER) &&
            entries[ENTRY_BYTES] == (DOT | LAST_CHARACTER)) {
            return entry_is(entries, "..", told.root_descriptor) &&
                           entry_is(entries + ENTRY_BYTES, ".", told.root_descriptor)
                       ? volume_found
                       : volume_root_names;
        }
        if (read_salvage_marker(entries, place)) {
            told.unreadable_sector = told.root_directory;
            return volume_root_unreadable;
        }
    }
    const unsigned char *fd = logical_sector(image, told.root_descriptor);
    if (read_salvage_marker(fd, place)) {
        told.unreadable_sector = told.root_descriptor;
        return volume_root_unreadable;
    }
    if (std::all_of(fd, fd + BYTES_SECTOR, [](unsigned char byte) { return byte == 0; })) {
        return volume_root_zeros;
    }
    if ((fd[FD_ATT] & DIRECTORY_ATTRIBUTE) == 0) {
        return volume_root_not_directory;
    }
    return root_segment_inside(told) ? volume_root_entries : volume_root_no_segment;
}

// The map holds the clusters of LSN 0 and of its own sectors in use, as
// every formatter leaves them. Those are at most 257 sectors, whose bits lie
// in the map's first 33 bytes, in LSN 1; a salvage's marker there tells
// nothing either way.
bool system_sectors_marked(const track_data *image, std::uint32_t system_sectors, std::uint32_t cluster)
{
    constexpr unsigned FIRST_BIT = 0x80;
    const unsigned char *map = logical_sector(image, MAP_FIRST_SECTOR);
    marked_place place{};
    if (read_salvage_marker(map, place)) {
        return true;
    }
    for (std::uint32_t bit = 0; bit <= (system_sectors - 1) / cluster; ++bit) {
        if ((map[bit / BITS_PER_BYTE] & (FIRST_BIT >> (bit % BITS_PER_BYTE))) == 0) {
            return false;
        }
    }
    return true;
}

// The sectors of the volume as far as the image holds them: DD.TOT where
// it fits the image, else the image's own.
std::uint32_t sectors_held(const unsigned char *id, std::uint32_t image_sectors)
{
    const std::uint32_t claimed = big_endian(id + DD_TOT, 3);
    return claimed != 0 && claimed <= image_sectors ? claimed : image_sectors;
}

std::uint32_t map_bytes_for(std::uint32_t sectors, std::uint32_t cluster)
{
    return ((sectors + cluster - 1) / cluster + BITS_PER_BYTE - 1) / BITS_PER_BYTE;
}

// LSN 0 reads as an identification sector: 16 sectors per track, a cluster
// size, a map that covers the volume as far as the image holds it, and a
// marked name, copied into name.
bool read_identification(const unsigned char *id, std::uint32_t image_sectors, char *name)
{
    const std::uint32_t cluster = big_endian(id + DD_BIT, 2);
    return id[DD_TKS] == SECTORS && cluster != 0 &&
           big_endian(id + DD_MAP, 2) >= map_bytes_for(sectors_held(id, image_sectors), cluster) &&
           read_name(id + DD_NAM, name);
}

} // namespace

bool identification_sector(const unsigned char *lsn0, std::uint32_t image_sectors)
{
    char name[VOLUME_NAME_BYTES + 1];
    return read_identification(lsn0, std::min<std::uint32_t>(image_sectors, TOTAL_SECTORS_40), name);
}

volume_diagnosis diagnose_volume(const track_data *rbf_image, std::uint32_t image_sectors)
{
    volume_diagnosis told{};
    told.verdict = volume_not_os9;
    told.image_sectors = std::min<std::uint32_t>(image_sectors, TOTAL_SECTORS_40);
    const unsigned char *id = logical_sector(rbf_image, 0);
    marked_place place{};
    if (read_salvage_marker(id, place)) {
        told.verdict = volume_id_unreadable;
        return told;
    }
    told.claimed_sectors = big_endian(id + DD_TOT, 3);
    told.root_descriptor = big_endian(id + DD_DIR, 3);
    const std::uint32_t map_bytes = big_endian(id + DD_MAP, 2);
    const std::uint32_t cluster = big_endian(id + DD_BIT, 2);
    const bool total_fits = told.claimed_sectors != 0 && told.claimed_sectors <= told.image_sectors;
    const std::uint32_t sectors = sectors_held(id, told.image_sectors);
    if (!read_identification(id, told.image_sectors, told.volume.name)) {
        return told;
    }
    told.volume.total_sectors = told.claimed_sectors;
    const bool root_inside = told.root_descriptor != 0 && told.root_descriptor < sectors;
    if (total_fits && root_inside) {
        const unsigned char *fd = logical_sector(rbf_image, told.root_descriptor);
        told.root_directory = big_endian(fd + FD_SEG, 3);
        told.root_directory_sectors = big_endian(fd + FD_SEG + 3, 2);
        told.verdict = root_verdict(rbf_image, told);
        told.system_sectors = MAP_FIRST_SECTOR + (map_bytes + SECTOR_BYTES - 1) / SECTOR_BYTES;
        if (told.verdict == volume_found && !system_sectors_marked(rbf_image, told.system_sectors, cluster)) {
            told.verdict = volume_map_unmarked;
        }
    } else if (total_fits) {
        told.verdict = volume_root_outside;
    } else if (root_inside) {
        told.verdict = volume_total_wrong; // only the root on the disk still vouches for the sector
    }
    // A volume that is not found is damaged only where LSN 0 is as a
    // formatter writes it, not noise that happens to look like it: its
    // cluster size a power of two, its map no bigger than the volume needs,
    // whether it holds what DD.TOT claims or what the image holds.
    const bool as_formatted =
        (cluster & (cluster - 1)) == 0 &&
        map_bytes <= map_bytes_for(std::max<std::uint32_t>(told.claimed_sectors, told.image_sectors), cluster);
    if (told.verdict != volume_found && !as_formatted) {
        told.verdict = volume_not_os9;
    }
    return told;
}

bool find_volume(const track_data *rbf_image, rbf_volume *volume, std::uint32_t image_sectors)
{
    const volume_diagnosis told = diagnose_volume(rbf_image, image_sectors);
    *volume = told.volume;
    return told.verdict == volume_found;
}
