// The lines of skewdisk --salvage's report, as its tests expect them byte
// for byte: its warning, a lost sector's line, the count of those lost,
// and what a lost LSN held; and a WOZ whose two readings of a sector
// differ.
#ifndef SKEWDISK_TESTS_TEST_SALVAGE_H
#define SKEWDISK_TESTS_TEST_SALVAGE_H

#include "test_damage.h"
#include "test_flux.h"
#include "test_forms.h"
#include "tool_harness.h"

#include <cstdio>
#include <string>
#include <vector>

// The ToolShed volume in the forms a worn disk is read from, in a scratch
// directory of its own.
class SalvageVolume : public ScratchDirectory {
  protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        rbf_ = read_fixture("toolshed-tools.rbf");
        dos_ = in_apple_order(rbf_);
        nib_ = in_form(dos_, form_nib);
        woz_ = in_form(dos_, form_woz);
    }

    // What a salvage must write: the volume, each lost sector's marker
    // where its LSN lies.
    bytes marked(const std::vector<unsigned> &lost) const
    {
        bytes image = rbf_;
        for (const unsigned n : lost) {
            image.replace(n * BYTES_SECTOR, BYTES_SECTOR, marker_text(place_of_lsn(n)));
        }
        return image;
    }

    bytes rbf_, dos_, nib_, woz_;
};

const std::string WARNING = "\nWARNING! Source File damaged: Destination File written from what could be read.\n";

inline std::string lost_line(disk_place at, const char *why)
{
    return "track " + std::to_string(at.track) + ", sector " + std::to_string(at.sector) + ": " + why + "\n";
}

// How many were lost, and of them how many were read two ways that differ.
inline std::string summary(std::size_t lost, std::size_t doubtful = 0)
{
    return std::to_string(lost) + " of 560 sectors could not be read" +
           (doubtful > 0 ? ", " + std::to_string(doubtful) + " of them read two ways that differ" : "") +
           "; each is marked UNREADABLE in the Destination File.\n";
}

// The line that names LSN n, and what it held; "was read two ways that
// differ" where it was doubtful.
inline std::string held(unsigned n, const std::string &what, bool doubtful = false)
{
    const disk_place at = place_of_lsn(n);
    return "LSN " + std::to_string(n) + " (track " + std::to_string(at.track) + ", sector " +
           std::to_string(at.sector) + ") " + (doubtful ? "was read two ways that differ" : "could not be read") +
           (what.empty() ? "" : ": " + what) + "\n";
}

// The lines of a WOZ's CRC-32 that a salvage set aside.
inline std::string crc_lines(const std::string &woz)
{
    std::string right = woz;
    fix_woz_crc(right);
    char line[120];
    std::snprintf(line, sizeof line, "the WOZ file is damaged: its CRC-32 is %08X, but its contents give %08X\n",
                  woz_field(woz, 8, 4), woz_field(right, 8, 4));
    return std::string(line) + "its tracks were read anyway: nothing read from it can be vouched for\n";
}

// A WOZ 2.1 of the volume that keeps every track as flux and as bits, the
// bits of LSN forged (231 unless given; its checksum right, a byte wrong),
// and, where flux_loses, the flux of the LSN after it, on the same track,
// spoilt.
inline std::string forged_woz(const std::string &dos, bool flux_loses, unsigned forged = 231)
{
    const std::vector<track_data> physical = physical_of(dos);
    flux_woz_plan plan;
    plan.bit_tracks = plan.flux_tracks;
    const disk_place spoilt_place = place_of_lsn(forged + 1);
    if (flux_loses) {
        plan.edit = [&physical, &plan, spoilt_place](std::size_t track, flux_list &flux) {
            if (track == spoilt_place.track) {
                const track_loop loop = spoilt(loop_of(physical[track], track), spoilt_place.sector);
                flux = flux_of(loop.bits, loop.count, drive_of_track(plan.drive, track));
            }
        };
    }
    const std::vector<unsigned char> file = flux_woz(physical.data(), plan);
    std::string woz(reinterpret_cast<const char *>(file.data()), file.size());
    spoil_woz(woz, place_of_lsn(forged), forge_data);
    return woz;
}

#endif
