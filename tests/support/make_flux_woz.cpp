// Writes a WOZ 2.1 of a DOS-order image to standard output, its first
// FLUX_TRACKS tracks (all 35 unless given) kept only as flux, from a drive
// 1 % slow with a little jitter (or, where SIGMA is given, gaussian jitter
// of SIGMA ticks, as a worn disk has), and the rest as bits: a flux WOZ
// for the fuzzer's corpus and for measuring.
// usage: make_flux_woz IMAGE.dsk [FLUX_TRACKS [SIGMA]]
#include "test_flux.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4) {
        std::fputs("usage: make_flux_woz IMAGE.dsk [FLUX_TRACKS [SIGMA]]\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string dos{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const unsigned long tracks = argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : TRACKS;
    const double sigma = argc == 4 ? std::strtod(argv[3], nullptr) : 0;
    if (dos.size() != TOTAL_BYTES || tracks > TRACKS || !(sigma >= 0 && sigma <= 10)) {
        std::fputs("make_flux_woz: the image must be 143,360 bytes, at most 35 tracks flux, SIGMA 0 to 10 ticks\n",
                   stderr);
        return 2;
    }
    flux_woz_plan plan;
    plan.flux_tracks = (std::uint64_t{1} << tracks) - 1;
    plan.bit_tracks = ((std::uint64_t{1} << TRACKS) - 1) & ~plan.flux_tracks;
    plan.drive.cell = 31.25;
    plan.drive.speed_error = 0.01;
    plan.drive.jitter = argc == 4 ? 0 : 2;
    plan.drive.sigma = sigma;
    const std::string woz = flux_woz_of(dos, plan);
    return std::fwrite(woz.data(), woz.size(), 1, stdout) == 1 && std::fflush(stdout) == 0 ? 0 : 1;
}
