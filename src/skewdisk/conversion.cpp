/*
 * Turns the sectors that were read into the bytes of the destination, by one of three routes: -o
 * reorders them to RBF order, -a with --from rewrites them in another form without reordering, and
 * -a alone reorders them to the Apple side. Each route works in the caller's run_buffers and
 * returns a view into them, so the result stands only until those buffers are used again.
 */
#include "skewdisk/conversion.h"

#include "image_conversion/image_conversion.h"
#include "skewdisk/salvage.h"

#ifndef SKEWDISK_VERSION
#error "SKEWDISK_VERSION must be set by the build"
#endif

namespace {

// How skewdisk names itself in a file it writes, where the form has room.
constexpr char CREATOR[] = "skewdisk " SKEWDISK_VERSION;

// Reorders in place when the sectors lie in source_buffer, which leaves scratch untouched but
// loses the order they were read in; otherwise read.sectors is kept and scratch takes the result.
destination_bytes to_rbf(const source_bytes &source, const source_read &read, const std::int32_t *apple_interleave,
                         run_buffers &buffers)
{
    const std::size_t tracks = read.report.tracks;
    track_data *rbf = buffers.scratch;
    if (read.held == held_in_image) {
        convert_tracks_to_OS9_in_place(buffers.source_buffer, apple_interleave, tracks);
        rbf = buffers.source_buffer;
    } else {
        convert_tracks_to_OS9(read.sectors, rbf, apple_interleave, tracks);
    }
    return {{&rbf[0][0][0], tracks * BYTES_TRACK}, bare_form(source.form), rbf, true};
}

// -a with --from: the source is on the Apple side already, and only its
// form changes; the sectors keep their order.
destination_bytes same_sectors(const run_options &options, const source_bytes &source, const source_read &read,
                               const std::int32_t *apple_interleave, run_buffers &buffers)
{
    const std::size_t tracks = read.report.tracks;
    bool apple_view = true;
    if (options.salvage) {
        apple_view = rbf_view(read.sectors, buffers.destination_buffer, apple_interleave, tracks);
    }
    // scratch is free for write_form, because the view made for --salvage went to
    // destination_buffer; without --salvage this route leaves that buffer unfilled.
    const std::size_t size =
        write_form(options.to, read.sectors, {tracks, CREATOR, &read.report}, buffers.scratch, buffers.written_bytes);
    return {{buffers.written_bytes, size},
            bare_form(source.form) && bare_form(options.to),
            buffers.destination_buffer,
            apple_view};
}

// -a of a bare RBF-order image.
destination_bytes to_apple(const run_options &options, const source_bytes &source, const source_read &read,
                           const std::int32_t *apple_interleave, run_buffers &buffers)
{
    track_data *apple = buffers.destination_buffer;
    convert_tracks_to_apple(read.sectors, apple, apple_interleave, source.tracks);
    if (options.to == form_dsk) {
        // A dsk is the reordered image itself, so it skips write_form and written_bytes.
        return {{&apple[0][0][0], source.tracks * BYTES_TRACK}, true, apple, true};
    }
    const std::size_t size =
        write_form(options.to, apple, {source.tracks, CREATOR, nullptr}, buffers.scratch, buffers.written_bytes);
    return {{buffers.written_bytes, size}, bare_form(options.to), apple, true};
}

} // namespace

destination_bytes convert_sectors(const run_options &options, const source_bytes &source, const source_read &read,
                                  const std::int32_t *apple_interleave, run_buffers &buffers)
{
    if (options.convert == toOS9) {
        return to_rbf(source, read, apple_interleave, buffers);
    }
    // Only -a gets here: --from given with -o has already gone to to_rbf.
    if (options.from_given) {
        return same_sectors(options, source, read, apple_interleave, buffers);
    }
    return to_apple(options, source, read, apple_interleave, buffers);
}
