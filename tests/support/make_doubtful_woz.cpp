// Writes a WOZ 2.1 of a DOS-order image to standard output that keeps
// every track as flux and as bits, the bits of LSN N forged and the flux
// of the LSN after it spoilt (test_salvage.h): a sector read two ways that
// differ, in one file, for the page's tests.
// usage: make_doubtful_woz IMAGE.dsk LSN
#include "test_salvage.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    // Both on one track: never its last sector.
    const unsigned long lsn = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : SECTORS - 1;
    std::ifstream in(argc == 3 ? argv[1] : "", std::ios::binary);
    const std::string dos{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (dos.size() != TOTAL_BYTES || lsn >= TRACKS * SECTORS || lsn % SECTORS == SECTORS - 1) {
        (void)std::fputs(
            "usage: make_doubtful_woz IMAGE.dsk LSN: a 143,360-byte image, an LSN below 560 not the last of "
            "its track\n",
            stderr);
        return 2;
    }
    const std::string woz = forged_woz(dos, true, static_cast<unsigned>(lsn));
    return std::fwrite(woz.data(), woz.size(), 1, stdout) == 1 && std::fflush(stdout) == 0 ? 0 : 1;
}
