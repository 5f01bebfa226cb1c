// The yardstick the data separator is measured against, and the grid of
// drives it is measured on: a plain reader of flux, which rounds each
// interval to the nearest whole number of cells of a cell time it follows
// slowly, its bits then read as a bit track's are; and drives from 5 %
// slow to 5 % fast, drifting and wavering, with gaussian jitter and peaks
// shifted, each seeded.
#ifndef SKEWDISK_TESTS_FLUX_GRID_H
#define SKEWDISK_TESTS_FLUX_GRID_H

#include "test_flux.h"
#include "test_tracks.h"

#include <cmath>
#include <cstddef>
#include <vector>

// The plain reader's bits of one revolution, as a loop: the cell starts
// as the revolution's length over 51,200 bits and moves a 64th of the way
// to each interval's own; an interval under half a cell is merged into
// the next.
inline bit_list plain_flux_bits(const flux_list &flux)
{
    double total = 0;
    for (const unsigned char byte : flux) {
        total += byte;
    }
    bit_list bits;
    if (total == 0) {
        return bits;
    }
    double cell = total / 51200;
    double pending = 0;
    for (const unsigned char byte : flux) {
        pending += byte;
        if (byte == 255) {
            continue;
        }
        const double cells = std::round(pending / cell);
        if (cells < 1) {
            continue;
        }
        cell += (pending / cells - cell) / 64;
        bits.insert(bits.end(), static_cast<std::size_t>(cells) - 1, 0);
        bits.push_back(1);
        pending = 0;
    }
    return bits;
}

// The plain reader's sectors of a revolution of track.
inline decoded_track plain_flux_read(const flux_list &flux, std::size_t track)
{
    return decoded_bits(plain_flux_bits(flux), track);
}

// One point of the grid: the drive's speed as a share of the right one,
// its drift and wow as shares, its gaussian jitter and peak shift in ticks.
struct grid_point {
    double speed;
    double sigma;
    double drift;
    double wow;
    double peak_shift;
};

// A drive at that point, reading a disk written with the Apple's own
// 3.91 us cell (31.25 ticks), seeded with seed.
inline flux_drive drive_at(const grid_point &point, unsigned seed)
{
    flux_drive drive;
    drive.cell = 31.25;
    drive.speed_error = cells_longer(point.speed);
    drive.drift = point.drift;
    drive.wow = point.wow;
    drive.sigma = point.sigma;
    drive.peak_shift = point.peak_shift;
    drive.seed = seed;
    return drive;
}

// Every point of the grid whose values are drawn from these lists.
inline std::vector<grid_point> grid_of(const std::vector<double> &speeds, const std::vector<double> &sigmas,
                                       const std::vector<double> &drifts, const std::vector<double> &wows,
                                       const std::vector<double> &peak_shifts)
{
    std::vector<grid_point> points;
    for (const double peak_shift : peak_shifts) {
        for (const double sigma : sigmas) {
            for (const double speed : speeds) {
                for (const double drift : drifts) {
                    for (const double wow : wows) {
                        points.push_back({speed, sigma, drift, wow, peak_shift});
                    }
                }
            }
        }
    }
    return points;
}

// Whether a drive at this point must lose nothing: one with jitter of at
// most 2.5 ticks at any speed, drifting or wavering up to 2 %; and with
// peaks shifted up to 4 ticks, at jitter of at most 2.
inline bool loses_nothing_at(const grid_point &point)
{
    const bool in_speed = point.speed >= 0.95 && point.speed <= 1.05 && point.drift <= 0.02 && point.wow <= 0.02;
    return in_speed && point.sigma <= 2.5 && (point.peak_shift == 0 || (point.peak_shift <= 4 && point.sigma <= 2));
}

#endif
