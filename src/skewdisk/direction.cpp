#include "skewdisk/direction.h"

#include "image_conversion/image_conversion.h"
#include "rbf/printable.h"

#include <cstdio>

bool already_in_order(const track_data *source, std::size_t tracks, action convert, const std::int32_t *interleave,
                      track_data *scratch, rbf_volume &volume)
{
    const auto sectors = static_cast<std::uint32_t>(tracks * SECTORS);
    const track_data *as_rbf = source;
    if (convert == toMILL) {
        // Track 0 first, which holds LSN 0: most images stop there, and the
        // rest is reordered only for one that may be a volume.
        convert_tracks_to_OS9(source, scratch, interleave, 1);
        if (!identification_sector(scratch[0][0], sectors)) {
            return false;
        }
        convert_tracks_to_OS9(source, scratch, interleave, tracks);
        as_rbf = scratch;
    }
    return find_volume(as_rbf, &volume, sectors);
}

void print_direction_refusal(action convert, const rbf_volume &volume)
{
    const bool rbf = convert == toOS9; // -o was given an image in RBF order
    (void)std::printf("\nERROR! Source File is already in %s, with the OS-9 volume \"",
                      rbf ? "RBF order" : "Apple ][ \"The Mill\" order");
    for (const char *c = volume.name; *c != '\0'; ++c) {
        (void)std::putchar(printable(static_cast<unsigned char>(*c)));
    }
    (void)std::printf("\": %s converts it to %s; --force converts it with %s all the same.\n", rbf ? "-a" : "-o",
                      rbf ? "Apple ][ \"The Mill\" order" : "RBF order", rbf ? "-o" : "-a");
}
