#include "rbf/rbf_volume.h"

#include "image_conversion/salvage_marker.h"
#include "rbf/rbf_fields.h"

#include <algorithm>

namespace {

constexpr std::uint32_t SECTOR_BYTES = BYTES_SECTOR;

// The image looked at, and where its sectors lie.
struct volume_view {
    const track_data *image;
    const sector_places *places;
};

const unsigned char *sector_of(const volume_view &view, std::uint32_t lsn)
{
    return placed_sector(view.image, *view.places, lsn);
}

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

// The sectors of the volume that the image holds: DD.TOT, or the image's
// own where DD.TOT claims more.
std::uint32_t volume_sectors_held(const volume_diagnosis &told)
{
    return std::min(told.claimed_sectors, told.image_sectors);
}

// The root's first segment holds sectors, all of them inside DD.TOT and
// the image.
bool root_segment_inside(const volume_diagnosis &told)
{
    const std::uint32_t start = told.root_directory;
    const std::uint32_t count = told.root_directory_sectors;
    const std::uint32_t held = volume_sectors_held(told);
    return start != 0 && count != 0 && start < held && count <= held - start;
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
volume_verdict root_verdict(const volume_view &view, volume_diagnosis &told)
{
    marked_place place{};
    if (root_segment_inside(told)) {
        const unsigned char *entries = sector_of(view, told.root_directory);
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
    const unsigned char *fd = sector_of(view, told.root_descriptor);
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
bool system_sectors_marked(const volume_view &view, std::uint32_t system_sectors, std::uint32_t cluster)
{
    constexpr unsigned FIRST_BIT = 0x80;
    const unsigned char *map = sector_of(view, MAP_FIRST_SECTOR);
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

// LSN 0 reads as an identification sector: the sectors per track asked
// for, a cluster size, a map that covers the volume as far as the image
// holds it, and a marked name, copied into name.
bool read_identification(const unsigned char *id, std::uint32_t image_sectors, std::uint32_t track_sectors, char *name)
{
    const std::uint32_t cluster = big_endian(id + DD_BIT, 2);
    return id[DD_TKS] == track_sectors && cluster != 0 &&
           big_endian(id + DD_MAP, 2) >= map_bytes_for(sectors_held(id, image_sectors), cluster) &&
           read_name(id + DD_NAM, name);
}

} // namespace

bool identification_sector(const unsigned char *lsn0, std::uint32_t image_sectors, std::uint32_t track_sectors)
{
    char name[VOLUME_NAME_BYTES + 1];
    return read_identification(lsn0, image_sectors, track_sectors, name);
}

volume_diagnosis diagnose_volume(const track_data *rbf_image, std::uint32_t image_sectors)
{
    return diagnose_placed_volume(rbf_image, RBF_PLACES, image_sectors);
}

volume_diagnosis diagnose_placed_volume(const track_data *image, const sector_places &places,
                                        std::uint32_t image_sectors, std::uint32_t track_sectors)
{
    return diagnose_from(image, places, read_lsn0(placed_sector(image, places, 0), image_sectors, track_sectors));
}

lsn0_reading read_lsn0(const unsigned char *lsn0, std::uint32_t image_sectors, std::uint32_t track_sectors)
{
    lsn0_reading read{};
    volume_diagnosis &told = read.told;
    told.verdict = volume_not_os9;
    told.image_sectors = image_sectors;
    marked_place place{};
    if (read_salvage_marker(lsn0, place)) {
        told.verdict = volume_id_unreadable;
        return read;
    }
    told.claimed_sectors = big_endian(lsn0 + DD_TOT, 3);
    told.root_descriptor = big_endian(lsn0 + DD_DIR, 3);
    read.map_bytes = big_endian(lsn0 + DD_MAP, 2);
    read.cluster = big_endian(lsn0 + DD_BIT, 2);
    read.goes_on = read_identification(lsn0, image_sectors, track_sectors, told.volume.name);
    if (read.goes_on) {
        told.volume.total_sectors = told.claimed_sectors;
    }
    return read;
}

volume_diagnosis diagnose_from(const track_data *image, const sector_places &places, const lsn0_reading &lsn0)
{
    volume_diagnosis told = lsn0.told;
    if (!lsn0.goes_on) {
        return told;
    }
    const volume_view view{image, &places};
    const bool total_fits = told.claimed_sectors != 0 && told.claimed_sectors <= told.image_sectors;
    const std::uint32_t sectors = total_fits ? told.claimed_sectors : told.image_sectors;
    const bool root_inside = told.root_descriptor != 0 && told.root_descriptor < sectors;
    // A volume larger than the image is read as far as the image holds
    // it, and found sound there, or not.
    const bool larger = told.claimed_sectors > told.image_sectors;
    if ((total_fits || larger) && root_inside) {
        const unsigned char *fd = sector_of(view, told.root_descriptor);
        told.root_directory = big_endian(fd + FD_SEG, 3);
        told.root_directory_sectors = big_endian(fd + FD_SEG + 3, 2);
        told.verdict = root_verdict(view, told);
        told.system_sectors = MAP_FIRST_SECTOR + (lsn0.map_bytes + SECTOR_BYTES - 1) / SECTOR_BYTES;
        if (told.verdict == volume_found && !system_sectors_marked(view, told.system_sectors, lsn0.cluster)) {
            told.verdict = volume_map_unmarked;
        }
        if (larger) {
            // only the root on the disk still vouches for the sector
            told.verdict = told.verdict == volume_found ? volume_larger : volume_total_wrong;
        }
    } else if (total_fits) {
        told.verdict = volume_root_outside;
    } else if (root_inside) {
        told.verdict = volume_total_wrong; // DD.TOT is 0
    }
    // A volume that is not found is damaged only where LSN 0 is as a
    // formatter writes it, not noise that happens to look like it: its
    // cluster size a power of two, its map no bigger than the volume needs,
    // whether it holds what DD.TOT claims or what the image holds.
    const std::uint32_t cluster = lsn0.cluster;
    const bool as_formatted =
        (cluster & (cluster - 1)) == 0 &&
        lsn0.map_bytes <= map_bytes_for(std::max<std::uint32_t>(told.claimed_sectors, told.image_sectors), cluster);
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
