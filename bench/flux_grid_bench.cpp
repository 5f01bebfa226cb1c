// The sectors lost on the grid of drives of tests/support/flux_grid.h, a
// whole disk of random sectors at each point: by skewdisk's reader of flux
// WOZ files, as a conversion reads them and as a salvage does (every way
// on every track), by the plain reader, and, where floptool is given, by
// MAME's floptool converting the same file; the sectors each returned
// whose checksums passed although their bytes are wrong; and those that
// skewdisk read well two ways into bytes that differ, which it never takes
// as sound. Prints tables in Markdown; asserts nothing.
// usage: flux_grid_bench [FLOPTOOL]
#include "flux_grid.h"

#include "forms/woz/woz.h"
#include "image_conversion/image_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct tally {
    std::size_t lost = 0;     // not read, nor doubtful
    std::size_t doubtful = 0; // read well two ways into bytes that differ
    std::size_t wrong = 0;    // read, its checksums right, its bytes not
};

struct point_tally {
    std::size_t points = 0;
    tally skewdisk; // as a conversion reads: a way after the first only where a sector is lost
    tally salvage;  // as --salvage reads: every way on every track
    tally plain;
    tally floptool;                        // lost: filled with zeros; wrong: any other bytes not written
    std::size_t lost_only_by_skewdisk = 0; // lost or doubtful by skewdisk, read by the plain reader
};

void add(point_tally &to, const point_tally &from)
{
    to.points += from.points;
    for (auto [sum, one] : {std::pair{&to.skewdisk, &from.skewdisk}, std::pair{&to.salvage, &from.salvage},
                            std::pair{&to.plain, &from.plain}, std::pair{&to.floptool, &from.floptool}}) {
        sum->lost += one->lost;
        sum->doubtful += one->doubtful;
        sum->wrong += one->wrong;
    }
    to.lost_only_by_skewdisk += from.lost_only_by_skewdisk;
}

bool any_at_fault(const point_tally &t)
{
    const std::size_t ours = t.skewdisk.lost + t.skewdisk.doubtful + t.skewdisk.wrong + t.salvage.lost +
                             t.salvage.doubtful + t.salvage.wrong;
    return ours + t.plain.lost + t.plain.wrong + t.floptool.lost + t.floptool.wrong > 0;
}

// skewdisk's reading of a sector: a doubtful one is never written as
// sound, whatever the bytes kept.
void count_ours(tally &t, sector_fault fault, bool right)
{
    t.doubtful += fault == sector_doubtful ? 1 : 0;
    t.lost += fault != sector_read && fault != sector_doubtful ? 1 : 0;
    t.wrong += fault == sector_read && !right ? 1 : 0;
}

void count(tally &t, bool read, bool right)
{
    t.lost += read ? 0 : 1;
    t.wrong += read && !right ? 1 : 0;
}

// floptool's DOS-order image of the WOZ, or nothing where it wrote none.
std::string floptool_read(const std::string &floptool, const std::filesystem::path &scratch,
                          const std::vector<unsigned char> &woz)
{
    const std::filesystem::path in = scratch / "in.woz";
    const std::filesystem::path out = scratch / "out.dsk";
    std::filesystem::remove(out);
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char *>(woz.data()), static_cast<std::streamsize>(woz.size()));
    const std::string command =
        "'" + floptool + "' flopconvert woz a2_16sect_dos '" + in.string() + "' '" + out.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    std::ifstream got(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(got), std::istreambuf_iterator<char>()};
}

// One point: a disk of random sectors written as a flux WOZ from its drive,
// read by each reader. False where a reader did not read the file at all.
bool measure(const grid_point &point, unsigned seed, const std::string &floptool, const std::filesystem::path &scratch,
             point_tally &here)
{
    std::string dos(TOTAL_BYTES, '\0');
    std::mt19937 generator(seed);
    for (char &byte : dos) {
        byte = static_cast<char>(generator());
    }
    const std::vector<track_data> physical = physical_of(dos);
    flux_woz_plan plan;
    plan.drive = drive_at(point, 100 * seed); // each track's jitter seeded anew, from this on
    const std::vector<unsigned char> file = flux_woz(physical.data(), plan);
    auto got = std::make_unique<track_data[]>(TRACKS);
    auto salvaged = std::make_unique<track_data[]>(TRACKS);
    disk_faults faults{};
    disk_faults salvage_faults{};
    woz_facts facts{};
    if (decode_woz(file, {ALL_TRACKS, ways_while_lost, false}, got.get(), faults, facts) != woz_sound ||
        decode_woz(file, {ALL_TRACKS, ways_every, false}, salvaged.get(), salvage_faults, facts) != woz_sound) {
        return false;
    }
    const std::string theirs = floptool.empty() ? "" : floptool_read(floptool, scratch, file);
    if (!floptool.empty() && theirs.size() != TOTAL_BYTES) {
        return false;
    }
    here.points = 1;
    for (std::size_t t = 0; t < TRACKS; ++t) {
        const track_loop loop = loop_of(physical[t], t);
        const decoded_track plain = plain_flux_read(flux_of(loop.bits, loop.count, drive_of_track(plan.drive, t)), t);
        for (std::size_t s = 0; s < SECTORS; ++s) {
            const bool ours_read = faults[t][s] == sector_read;
            const bool plain_read = plain.faults[s] == sector_read;
            count_ours(here.skewdisk, faults[t][s], std::memcmp(got[t][s], physical[t][s], BYTES_SECTOR) == 0);
            count_ours(here.salvage, salvage_faults[t][s],
                       std::memcmp(salvaged[t][s], physical[t][s], BYTES_SECTOR) == 0);
            count(here.plain, plain_read, std::memcmp(plain.data[s], physical[t][s], BYTES_SECTOR) == 0);
            here.lost_only_by_skewdisk += !ours_read && plain_read ? 1 : 0;
            if (!floptool.empty()) {
                // floptool fills a sector it cannot read with zeros, and
                // says nothing of it; these random sectors never hold only
                // zeros.
                const std::size_t at = (t * SECTORS + s) * BYTES_SECTOR;
                const bool zeros = std::all_of(theirs.begin() + static_cast<std::ptrdiff_t>(at),
                                               theirs.begin() + static_cast<std::ptrdiff_t>(at + BYTES_SECTOR),
                                               [](char b) { return b == 0; });
                count(here.floptool, !zeros, theirs.compare(at, BYTES_SECTOR, dos, at, BYTES_SECTOR) == 0);
            }
        }
    }
    return true;
}

std::string row_of(const std::string &label, const point_tally &t, bool with_floptool)
{
    std::string row = "| " + label;
    for (const std::size_t n : {t.points, t.skewdisk.lost, t.skewdisk.doubtful, t.plain.lost, t.lost_only_by_skewdisk,
                                t.skewdisk.wrong, t.plain.wrong, t.salvage.lost, t.salvage.doubtful, t.salvage.wrong}) {
        row += " | " + std::to_string(n);
    }
    if (with_floptool) {
        row += " | " + std::to_string(t.floptool.lost) + " | " + std::to_string(t.floptool.wrong);
    }
    return row + " |";
}

std::string point_name(const grid_point &point)
{
    char name[96];
    (void)std::snprintf(name, sizeof name, "speed %.2f, jitter %.1f, drift %.2f, wow %.2f, peak shift %.0f",
                        point.speed, point.sigma, point.drift, point.wow, point.peak_shift);
    return name;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string floptool = argc > 1 ? argv[1] : "";
    const bool with_floptool = !floptool.empty();
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "skewdisk-flux-grid";
    std::filesystem::create_directories(scratch);
    const std::vector<grid_point> grid = grid_of({0.95, 1, 1.05}, {0, 1, 1.5, 2, 2.5}, {0, 0.02}, {0, 0.02}, {0, 2, 4});
    std::map<std::pair<double, double>, point_tally> by_jitter; // by peak shift, then jitter
    point_tally all;
    std::string points_with_losses;
    for (std::size_t p = 0; p < grid.size(); ++p) {
        point_tally here;
        if (!measure(grid[p], static_cast<unsigned>(1000 + p), floptool, scratch, here)) {
            (void)std::fprintf(stderr, "flux_grid_bench: %s: the WOZ was not read\n", point_name(grid[p]).c_str());
            return 1;
        }
        add(by_jitter[{grid[p].peak_shift, grid[p].sigma}], here);
        add(all, here);
        if (any_at_fault(here)) {
            points_with_losses += row_of(point_name(grid[p]), here, with_floptool) + "\n";
        }
    }
    std::filesystem::remove_all(scratch);
    const std::string heads = "| points | lost: skewdisk | doubtful | plain | skewdisk, not plain | wrong: skewdisk | "
                              "plain | salvage: lost | doubtful | wrong |" +
                              std::string(with_floptool ? " floptool: zeros | other bytes |" : "");
    const std::string rule =
        "|---|---|---|---|---|---|---|---|---|---|---|" + std::string(with_floptool ? "---|---|" : "");
    std::printf("| peak shift, jitter %s\n%s\n", heads.c_str(), rule.c_str());
    for (const auto &[key, t] : by_jitter) {
        char label[32];
        (void)std::snprintf(label, sizeof label, "%.0f, %.1f", key.first, key.second);
        std::printf("%s\n", row_of(label, t, with_floptool).c_str());
    }
    std::printf("%s\n\nEach point with a sector lost or wrong:\n\n| point %s\n%s\n%s",
                row_of("all", all, with_floptool).c_str(), heads.c_str(), rule.c_str(), points_with_losses.c_str());
    return 0;
}
