#include "skewdisk/source_size.h"

#include "forms/byte_count.h"

#include <cstdio>

bool named_size_fits(disk_form form, std::size_t size, bool whole, fault_line &line)
{
    if (whole && (size == TOTAL_BYTES || (form == form_dsk && size == TOTAL_BYTES_40))) {
        return true;
    }
    byte_count_text held;
    byte_count_text image;
    const int wrote =
        std::snprintf(line, sizeof line, "the source holds %s%s bytes, but a %s, a bare image in %s order, holds %s",
                      whole ? "" : "more than ", write_byte_count(held, whole ? size : MOST_SOURCE_BYTES),
                      form_name(form), form == form_dsk ? "DOS" : "ProDOS", write_byte_count(image, TOTAL_BYTES));
    if (form == form_dsk && wrote > 0 && static_cast<std::size_t>(wrote) < sizeof line) {
        (void)std::snprintf(line + wrote, sizeof line - static_cast<std::size_t>(wrote), " (or %s of 40 tracks)",
                            write_byte_count(image, TOTAL_BYTES_40));
    }
    return false;
}

void print_tracks_refusal(disk_form to)
{
    byte_count_text size;
    (void)std::printf("\nERROR! The source is a 40-track image of %s bytes, and a %s holds 35 tracks: only a bare "
                      "image, a dsk or one in RBF order, takes all 40.\n",
                      write_byte_count(size, TOTAL_BYTES_40), form_name(to));
}
