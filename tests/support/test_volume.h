// A small OS-9 RBF volume, as the tests need it: only what recognising one
// reads (identification sector, allocation map, root directory descriptor
// and first directory sector), in RBF order.
#ifndef SKEWDISK_TESTS_TEST_VOLUME_H
#define SKEWDISK_TESTS_TEST_VOLUME_H

#include "image_conversion/image_conversion.h"

#include <cstring>

struct test_volume_layout {
    unsigned total_sectors = 560;
    unsigned root_descriptor = 2; // LSN of the root directory's descriptor
    unsigned root_directory = 3;  // LSN of its first directory sector
    unsigned root_sectors = 8;
    unsigned per_cluster = 1;         // DD.BIT
    unsigned track_sectors = SECTORS; // DD.TKS and DD.SPT: 18 on a Color Computer's disk
    bool two_sides = false;           // DD.FMT bit 0
};

inline unsigned char *lsn(track_data *image, unsigned n)
{
    return image[n / SECTORS][n % SECTORS];
}

inline void put_big_endian(unsigned char *at, unsigned value, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        at[i] = static_cast<unsigned char>(value >> (8 * (count - 1 - i)));
    }
}

// Fills image, whatever it held, with an RBF-order volume named name (1 to
// 32 characters): its first 35 tracks of 16 sectors, as much as the tests'
// volumes use, whatever its geometry.
inline void build_test_volume(track_data *image, const char *name, const test_volume_layout &layout = {})
{
    std::memset(image, 0, TOTAL_BYTES);
    unsigned char *id = lsn(image, 0);
    put_big_endian(id + 0, layout.total_sectors, 3);          // DD.TOT
    id[3] = static_cast<unsigned char>(layout.track_sectors); // DD.TKS
    const unsigned clusters = (layout.total_sectors + layout.per_cluster - 1) / layout.per_cluster;
    put_big_endian(id + 4, (clusters + 7) / 8, 2);     // DD.MAP
    put_big_endian(id + 6, layout.per_cluster, 2);     // DD.BIT
    put_big_endian(id + 8, layout.root_descriptor, 3); // DD.DIR
    id[16] = layout.two_sides ? 1 : 0;                 // DD.FMT
    put_big_endian(id + 17, layout.track_sectors, 2);  // DD.SPT
    const std::size_t length = std::strlen(name);
    std::memcpy(id + 31, name, length);
    id[31 + length - 1] |= 0x80;

    // The allocation map: the sectors used so far.
    unsigned char *map = lsn(image, 1);
    const unsigned used = layout.root_directory + layout.root_sectors;
    for (unsigned n = 0; n < used; n += layout.per_cluster) {
        const unsigned cluster = n / layout.per_cluster;
        map[cluster / 8] = static_cast<unsigned char>(map[cluster / 8] | (0x80U >> (cluster % 8)));
    }

    unsigned char *descriptor = lsn(image, layout.root_descriptor);
    descriptor[0] = 0xBF;                  // directory, all permissions
    put_big_endian(descriptor + 9, 64, 4); // size: two entries
    put_big_endian(descriptor + 16, layout.root_directory, 3);
    put_big_endian(descriptor + 19, layout.root_sectors, 2);

    unsigned char *entries = lsn(image, layout.root_directory);
    entries[0] = '.';
    entries[1] = '.' | 0x80;
    put_big_endian(entries + 29, layout.root_descriptor, 3);
    entries[32] = '.' | 0x80;
    put_big_endian(entries + 32 + 29, layout.root_descriptor, 3);
}

// DD.OPT, the identification sector's copy of the path options, as
// ToolShed's `os9 format` writes it for this disk, 35 tracks of 16 sectors,
// single sided and single density (tests/fixtures/toolshed-tools.rbf is one
// such volume); its other 17 bytes stay zero, as there. Left all zero,
// ToolShed's `os9 dir` and `os9 dcheck` warn that track 0 has no sectors.
inline void put_path_options(track_data *image)
{
    constexpr std::size_t DD_OPT = 63;
    constexpr unsigned char PATH_OPTIONS[] = {
        0x01,       // PD.DTP: device type, RBF
        0x01,       // PD.DRV: drive number
        0x00,       // PD.STP: step rate
        0x20,       // PD.TYP: drive type bits, as ToolShed sets them
        0x01,       // PD.DNS: density bits, as ToolShed sets them
        0x00, 0x23, // PD.CYL: 35 cylinders
        0x01,       // PD.SID: 1 side
        0x00,       // PD.VFY: 0, writes are verified
        0x00, 0x10, // PD.SCT: 16 sectors per track
        0x00, 0x10, // PD.T0S: 16 sectors on track 0
        0x03,       // PD.ILV: sector interleave 3
        0x08,       // PD.SAS: a file grows by 8 sectors at least
    };
    std::memcpy(lsn(image, 0) + DD_OPT, PATH_OPTIONS, sizeof PATH_OPTIONS);
}

#endif
