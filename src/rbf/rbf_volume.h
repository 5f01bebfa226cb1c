// Recognising an OS-9 volume in an image, from its identification sector
// (LSN 0) and its root directory: in RBF order, or in any other, each
// sector read where that order puts it (image_conversion.h's
// sector_places), so that every order is tried alike and none is
// reordered to be tried.
#ifndef SKEWDISK_RBF_VOLUME_H
#define SKEWDISK_RBF_VOLUME_H

#include "image_conversion/disk_geometry.h"
#include "image_conversion/image_conversion.h"

#include <cstdint>

constexpr std::size_t VOLUME_NAME_BYTES = 32; // DD.NAM, its last character marked by bit 7

struct rbf_volume {
    std::uint32_t total_sectors;      // DD.TOT
    char name[VOLUME_NAME_BYTES + 1]; // DD.NAM without its mark, terminated
};

// Reads the volume of an image in RBF order that holds image_sectors
// sectors (TOTAL_SECTORS, or TOTAL_SECTORS_40 of a 40-track image); false
// unless it reads as a sound volume as far as diagnose_volume looks. This
// is what both programs ask: skewdisk, before it reorders an image that may
// already be in the order asked for, and skewdisk-identify of each order.
bool find_volume(const track_data *rbf_image, rbf_volume *volume, std::uint32_t image_sectors = TOTAL_SECTORS);

// Whether LSN 0 reads as an identification sector at all, the first thing
// diagnose_volume asks (volume_not_os9 when it does not), for an image of
// image_sectors sectors of track_sectors a track: a caller may look at
// LSN 0 alone first.
bool identification_sector(const unsigned char *lsn0, std::uint32_t image_sectors = TOTAL_SECTORS,
                           std::uint32_t track_sectors = SECTORS);

// How far an image in RBF order reads as an OS-9 volume, in the order the
// reading goes: of several orders of one file, the greatest got furthest.
// From volume_total_wrong up to volume_larger, LSN 0 reads as an
// identification sector that a formatter wrote: 16 sectors per track, a
// cluster size that is a power of two, a marked name, an allocation map that
// covers the volume as far as the image holds it and is no bigger than the
// greater of DD.TOT and the image needs; and a root descriptor inside DD.TOT,
// or, where DD.TOT is wrong, inside the image. Anything less is
// volume_not_os9, so that noise is never taken for a damaged volume. A
// volume whose root reads well may still be an image reordered once too
// often, in which a few sectors (0, 2 and 4 of each track) keep their place:
// the root's entries must name its descriptor, and the allocation map, which
// such a reordering moves, must hold its own sectors in use.
enum volume_verdict {
    volume_not_os9,            // LSN 0 is no identification sector
    volume_id_unreadable,      // LSN 0 holds a salvage's marker: nothing more can be told
    volume_total_wrong,        // DD.TOT is 0, or more sectors than the image holds, and the root unsound
    volume_root_outside,       // DD.TOT fits, but DD.DIR is 0 or not below it
    volume_root_zeros,         // the root's descriptor is all zeros
    volume_root_not_directory, // it is no directory's: FD.ATT bit 7 is clear
    volume_root_no_segment,    // its first segment holds no sector, or runs past DD.TOT
    volume_root_entries,       // its first segment does not begin with ".." and "."
    volume_root_names,         // they do, but do not both name the root's descriptor
    volume_map_unmarked,       // the map does not hold LSN 0 and its own sectors in use
    volume_root_unreadable,    // its descriptor or first sector holds a salvage's marker: unreadable_sector
    volume_larger,             // sound as far as the image holds it, but DD.TOT is more than it holds
    volume_found,              // just what find_volume accepts
};

struct volume_diagnosis {
    volume_verdict verdict;
    std::uint32_t claimed_sectors; // DD.TOT as it stands, whatever the verdict
    std::uint32_t image_sectors;   // what the image holds, as the caller said
    std::uint32_t root_descriptor; // DD.DIR as it stands, whatever the verdict
    // From volume_root_zeros on: the root descriptor's first segment.
    std::uint32_t root_directory;         // its first sector
    std::uint32_t root_directory_sectors; // and how many it holds
    std::uint32_t unreadable_sector;      // for volume_root_unreadable: the root's sector that could not be read
    rbf_volume volume;                    // from volume_total_wrong on: DD.TOT and DD.NAM
    // From volume_map_unmarked on: the sectors the map must hold in use,
    // LSN 0 and the map's own, 0 to system_sectors - 1.
    std::uint32_t system_sectors;
};

// Tells why an image in RBF order of image_sectors sectors holds no volume
// that find_volume accepts, with the numbers read; volume_found when it
// holds one. Reads LSN 0, the root descriptor, the first sector of the
// root's first segment and the first bytes of the map only where they lie
// inside the image; any bytes are safe, as long as the image holds
// image_sectors.
volume_diagnosis diagnose_volume(const track_data *rbf_image, std::uint32_t image_sectors = TOTAL_SECTORS);

// The same of an image whose sectors lie as places says, of track_sectors
// a track as DD.TKS must say: 16 for an Apple disk, 18 for a Color
// Computer's. A volume of another geometry is in RBF order throughout, and
// its tracks are never the image's: places is RBF_PLACES for it.
volume_diagnosis diagnose_placed_volume(const track_data *image, const sector_places &places,
                                        std::uint32_t image_sectors, std::uint32_t track_sectors = SECTORS);

// LSN 0 as read, before any other sector: where several orders put LSN 0
// in one place, it is read once for all of them.
struct lsn0_reading {
    volume_diagnosis told; // volume_not_os9 or volume_id_unreadable, the numbers read
    bool goes_on;          // LSN 0 reads as an identification sector: the rest is read
    std::uint32_t map_bytes;
    std::uint32_t cluster;
};

// Reads lsn0, of an image of image_sectors sectors of track_sectors a track.
lsn0_reading read_lsn0(const unsigned char *lsn0, std::uint32_t image_sectors, std::uint32_t track_sectors = SECTORS);

// Goes on from LSN 0, read where places puts it in image, as
// diagnose_placed_volume does.
volume_diagnosis diagnose_from(const track_data *image, const sector_places &places, const lsn0_reading &lsn0);

#endif
