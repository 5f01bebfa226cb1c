#include "image_conversion.h"

#include <cstring>

namespace {

void copy_sector(unsigned char *to, const unsigned char *from)
{
    std::memcpy(to, from, BYTES_SECTOR);
}

// The Mill keeps the first and last sectors of track 0 swapped relative to
// RBF order, in both directions; the interleave alone leaves them in place.
void exchange_track_zero(const track_data *source, track_data *dest)
{
    copy_sector(dest[0][0], source[0][SECTORS - 1]);
    copy_sector(dest[0][SECTORS - 1], source[0][0]);
}

std::size_t place(const std::int32_t *interleave, std::size_t sector)
{
    return static_cast<std::size_t>(interleave[sector]);
}

} // namespace

void convert_to_OS9(const track_data *source, track_data *dest, const std::int32_t *interleave)
{
    for (std::size_t track = 0; track < TRACKS; ++track) {
        for (std::size_t sector = 0; sector < SECTORS; ++sector) {
            copy_sector(dest[track][sector], source[track][place(interleave, sector)]);
        }
    }
    exchange_track_zero(source, dest);
}

void convert_to_apple(const track_data *source, track_data *dest, const std::int32_t *interleave)
{
    for (std::size_t track = 0; track < TRACKS; ++track) {
        for (std::size_t sector = 0; sector < SECTORS; ++sector) {
            copy_sector(dest[track][place(interleave, sector)], source[track][sector]);
        }
    }
    exchange_track_zero(source, dest);
}
