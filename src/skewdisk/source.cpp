#include "skewdisk/source.h"

#include "forms/nib.h"
#include "forms/salvage_read.h"
#include "image_conversion/image_conversion.h"
#include "skewdisk/direction.h"
#include "skewdisk/say_why.h"
#include "skewdisk/source_size.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

// Lines that say which sectors could not be read, before the rest are
// only counted.
constexpr std::size_t MOST_FAULT_LINES = 32;

// The file's bytes from offset on (a 2MG's data) as the bare image they
// hold, in the order they stand.
const track_data *file_image(const file_buffer &bytes, std::size_t offset = 0)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): both are arrays of unsigned char
    return reinterpret_cast<const track_data *>(bytes + offset);
}

// What has been read of the file.
std::span<unsigned char> bytes_read(file_buffer &bytes, std::size_t size)
{
    return {bytes, size};
}

// Reads on from what is there until the file holds wanted bytes, ends, or
// fails; returns the size now read.
// cppcheck-suppress [constParameter, constParameterReference] ; fread reads into it
std::size_t read_on(const run_options &options, std::FILE *file, file_buffer &bytes, std::size_t got,
                    std::size_t wanted)
{
    if (got < wanted && std::feof(file) == 0) {
        got += std::fread(bytes + got, 1, wanted - got, file);
    }
    if (std::ferror(file) != 0) {
        fail_because("\nERROR! Unable to read Source File.", options.source_file_name, errno, options.verbose);
    }
    return got;
}

} // namespace

[[noreturn]] void fail_to_read(const run_options &options, const form_report &report)
{
    std::puts("\nERROR! Unable to read Source File.");
    if (report.fault == form_short && options.verbose) {
        say_too_short(options.source_file_name, report.size);
    }
    fault_line lines[MOST_FAULT_LINES + 1];
    const std::size_t count = describe_form_fault(report, MOST_FAULT_LINES, lines);
    for (std::size_t i = 0; i < count; ++i) {
        std::puts(lines[i]);
    }
    std::exit(1);
}

// A container is known for sure once its size is: one of a bare image's
// size whose structure does not hold is a bare image.
source_bytes read_source(const run_options &options, std::FILE *file, file_buffer &bytes)
{
    source_bytes got{};
    got.size = read_on(options, file, bytes, 0, TOTAL_BYTES);
    got.form = options.from_given ? options.from : recognise_form(bytes_read(bytes, got.size), std::feof(file) != 0);
    if (!options.from_given && got.form == form_dsk && got.size == TOTAL_BYTES) {
        got.size = read_on(options, file, bytes, got.size, NIB_BYTES_40 + 1);
        got.form = recognise_form(bytes_read(bytes, got.size), std::feof(file) != 0);
    }
    if (!bare_form(got.form) || options.from_given) {
        got.size = read_on(options, file, bytes, got.size, FILE_BYTES);
        if (!options.from_given) {
            got.form = recognise_form(bytes_read(bytes, got.size), std::feof(file) != 0);
        }
    }
    got.whole = std::feof(file) != 0;
    got.tracks = bare_tracks(got.form, got.size, got.whole);
    fault_line line;
    // A salvage reads a bare image cut short as far as it holds whole tracks.
    const bool cut_short = options.salvage && got.whole && got.size < TOTAL_BYTES;
    if (options.from_given && bare_form(got.form) && !cut_short &&
        !named_size_fits(got.form, got.size, got.whole, line)) {
        std::puts("\nERROR! Unable to read Source File.");
        std::puts(line);
        std::exit(1);
    }
    return got;
}

// cppcheck-suppress constParameter ; a salvage sets a WOZ's CRC aside in it
source_read read_sectors(const run_options &options, const source_bytes &source, file_buffer &bytes,
                         track_data *source_image)
{
    source_read read{};
    if (options.convert == toMILL && !options.from_given) {
        if (source.form != form_dsk) {
            read.report.fault = form_not_bare;
            read.report.form = source.form;
            fail_to_read(options, read.report);
        }
        read.sectors = read_form(form_dsk, bytes_read(bytes, source.size), source.whole, source_image, read.report);
    } else {
        const std::span<unsigned char> file = bytes_read(bytes, source.size);
        if (options.salvage) {
            read.sectors = salvage_form(source.form, file, source.whole, source_image, read.report);
        } else if (options.also_count > 0) {
            read.sectors = read_form_marked(source.form, file, source.whole, read_plain, source_image, read.report);
        } else {
            read.sectors = read_form(source.form, file, source.whole, source_image, read.report);
        }
    }
    if (read.sectors == nullptr) {
        fail_to_read(options, read.report);
    }
    // read_form leaves a bare DOS-order image where the file holds it, and
    // reads every other form, and a salvage a bare one cut short, into the
    // image it is given.
    read.held = read.sectors == file_image(bytes) ? held_in_file : held_in_image;
    read.in_file = read.report.set_aside == form_sound;
    return read;
}

source_volume find_source_volume(const run_options &options, std::FILE *file, source_bytes &source,
                                 const source_read &read, file_buffer &bytes, track_data *scratch)
{
    const two_mg_header &two_mg = read.report.two_mg_fields;
    const bool two_mg_sectors = source.form == form_2mg && two_mg.format != two_mg_nibbles;
    source_sectors searched{source.form,  !bare_form(source.form) && !two_mg_sectors,
                            read.sectors, read.report.tracks,
                            sectors_DOS,  source.size,
                            source.whole};
    const bool prodos = source.form == form_po || (two_mg_sectors && two_mg.format == two_mg_ProDOS);
    searched.file_order = two_mg_sectors && prodos ? sectors_ProDOS : sectors_DOS;
    if (!read.in_file) {
        // As the file would hold what was read: in its own order, whole,
        // apart from the image it was read into, which a 2MG whose header
        // names the wrong order is read again into.
        if (prodos) {
            swap_prodos_DOS(read.sectors, scratch, read.report.tracks);
        } else {
            std::memcpy(scratch, read.sectors, read.report.tracks * BYTES_TRACK);
        }
        searched.sectors = scratch;
        searched.file_bytes = read.report.tracks * BYTES_TRACK;
        searched.whole = true;
    } else if (bare_form(source.form)) {
        searched.sectors = file_image(bytes);
    } else if (two_mg_sectors) {
        searched.sectors = file_image(bytes, two_mg.data_offset);
    }
    source_volume volume{};
    volume.found = find_volume_in(searched);
    if (volume.found.reads_on) {
        source.size = read_on(options, file, bytes, source.size, FILE_BYTES);
        source.whole = std::feof(file) != 0;
        searched.file_bytes = source.size;
        searched.whole = source.whole;
        volume.found = find_volume_in(searched);
    }
    if (volume.found.order != sectors_none) {
        std::memcpy(volume.id, placed_sector(searched.sectors, places_of(volume.found.order), 0), BYTES_SECTOR);
    }
    volume.data = searched.sectors;
    return volume;
}

void read_as_found(const run_options &options, const source_volume &volume, track_data *source_image)
{
    if (two_mg_header_wrong(volume.found)) {
        read_two_mg_data(volume.found, volume.data, source_image);
        say_header_wrong(options.source_file_name, volume.found);
    }
}
