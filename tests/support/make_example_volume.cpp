// Writes examples/os9-example.dsk to standard output: the tests' small
// tree volume, named EXAMPLE, in Apple ][ "The Mill" order, as an emulator
// would hold it.
#include "test_image.h"
#include "test_tree.h"

#include <cstdio>
#include <cstring>

namespace {

// DD.OPT, the identification sector's copy of the path options, as
// ToolShed's `os9 format` writes it for this disk, 35 tracks of 16 sectors,
// single sided and single density (tests/fixtures/toolshed-tools.rbf is one
// such volume); its other 17 bytes stay zero, as there. Left all zero,
// ToolShed's `os9 dir` and `os9 dcheck` warn that track 0 has no sectors.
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

} // namespace

int main()
{
    auto rbf = new_image();
    auto apple = new_image();
    build_test_tree(rbf->data, "EXAMPLE");
    std::memcpy(lsn(rbf->data, 0) + DD_OPT, PATH_OPTIONS, sizeof PATH_OPTIONS);
    constexpr char TEXT[] = "An OS-9 volume made by skewdisk's tests, to try skewdisk on.\r";
    std::memcpy(lsn(rbf->data, 12), TEXT, sizeof TEXT - 1); // README's data
    put_big_endian(lsn(rbf->data, TREE_README) + 9, sizeof TEXT - 1, 4);
    convert_to_apple(rbf->data, apple->data, APPLE_INTERLEAVE_VALUES);
    return std::fwrite(apple->data, TOTAL_BYTES, 1, stdout) == 1 && std::fflush(stdout) == 0 ? 0 : 1;
}
