/*
 * Accepts a bare source by its size, or words the reason it does not fit.
 */
#include "skewdisk/source_size.h"

#include "forms/byte_count.h"

#include <cstdio>

bool named_size_fits(disk_form form, std::size_t size, bool whole, fault_line &line)
{
    // A source not read to its end fails at any size; on success line is left unwritten.
    if (whole && whole_tracks(size, BYTES_TRACK) != 0) {
        return true;
    }
    // Unless whole, size is only where reading stopped.
    byte_count_text held;
    byte_count_text image;
    (void)std::snprintf(line, sizeof line,
                        "the source holds %s%s bytes, but a %s, a bare image in %s order, holds 35 to 40 tracks of "
                        "4,096 bytes (%s bytes for 35)",
                        whole ? "" : "more than ", write_byte_count(held, whole ? size : MOST_SOURCE_BYTES),
                        form_name(form), form == form_dsk ? "DOS" : "ProDOS", write_byte_count(image, TOTAL_BYTES));
    return false;
}
