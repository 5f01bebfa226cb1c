// skewdisk: converts a 140 KB OS-9 disk image between the sector order of an
// Apple ][ "The Mill" OS9 DSK image and that of an OS-9 RBF DSK image, from
// and to whatever form the Apple side is held in.
#include "forms/forms.h"
#include "forms/nib.h"
#include "forms/salvage_read.h"
#include "identify/fault_words.h"
#include "image_conversion/image_conversion.h"
#include "platform/replace_file.h"
#include "platform/system_reason.h"
#include "platform/whole_lines.h"
#include "skewdisk/command_line.h"
#include "skewdisk/direction.h"
#include "skewdisk/read_back.h"
#include "skewdisk/salvage.h"
#include "skewdisk/say_why.h"
#include "skewdisk/source_size.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef SKEWDISK_VERSION
#error "SKEWDISK_VERSION must be set by the build"
#endif

void show_help();

namespace {

// Lines that say which sectors could not be read, before the rest are
// only counted.
constexpr std::size_t MOST_FAULT_LINES = 32;

// How skewdisk names itself in a file it writes, where the form has room.
constexpr char CREATOR[] = "skewdisk " SKEWDISK_VERSION;

// Static storage: whole images would be a large share of a small stack
// (Windows gives 1 MB), and they must never come from the heap. The file's
// bytes have room for one more than any form may hold, to tell a source
// that is too large; a bare image is converted where it was read, and
// source_buffer holds the sectors of any other form. Any form may hold 40
// tracks.
unsigned char file_bytes[MOST_SOURCE_BYTES + 1];
disk_image_40 source_buffer;
disk_image_40 destination_buffer;
disk_image_40 scratch;
unsigned char written_bytes[MOST_WRITTEN_BYTES];
form_report source_report;
fault_line fault_lines[MOST_FAULT_LINES + 1];
run_options options;
replace_refusal refusal; // what refused the replace, if it failed
// The source's volume, as the light test found it, and its identification
// sector, to know it again in the destination.
volume_finding found;
unsigned char source_id[BYTES_SECTOR];
// With --salvage, the sectors read, in RBF order, and whether -o's map
// from the Apple order put them there.
const track_data *rbf_sectors = destination_buffer;
bool apple_view = true;

// Fails with message; with --verbose, says why on standard error: the
// file's name and the system's reason, error.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): what failed, then which file
[[noreturn]] void fail_because(const char *message, const char *file_name, int error)
{
    std::puts(message);
    if (options.verbose) {
        say_why(file_name, error);
    }
    std::exit(1);
}

// Fails with message, the destination not replaced; with --verbose, says
// why, naming the destination's directory where that is what refused.
[[noreturn]] void fail_to_replace(const char *message, int error)
{
    std::puts(message);
    if (options.verbose) {
        say_why_not_replaced(options.destination_file_name, refusal, error);
    }
    std::exit(1);
}

// The file's bytes from offset on (a 2MG's data) as the bare image they
// hold, in the order they stand.
const track_data *file_image(std::size_t offset = 0)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): both are arrays of unsigned char
    return reinterpret_cast<const track_data *>(file_bytes + offset);
}

// Reads on from what is there until the file holds wanted bytes, ends, or
// fails; returns the size now read.
std::size_t read_on(std::FILE *file, std::size_t got, std::size_t wanted)
{
    if (got < wanted && std::feof(file) == 0) {
        got += std::fread(file_bytes + got, 1, wanted - got, file);
    }
    if (std::ferror(file) != 0) {
        fail_because("\nERROR! Unable to read Source File.", options.source_file_name, errno);
    }
    return got;
}

struct source_bytes {
    disk_form form;
    std::size_t size;   // read into file_bytes
    bool whole;         // the file's end was reached
    std::size_t tracks; // of a bare image: 35 to 40
};

// A bare image is read as far as its first image, and as far as a .nib
// would go to tell it from one, which tells a 40-track image too; any other
// form is read whole, and so is a bare one named by --from, which is held
// to its form's size. A container is known for sure once its size is: one
// of a bare image's size whose structure does not hold is a bare image.
source_bytes read_source(std::FILE *file)
{
    source_bytes got{};
    got.size = read_on(file, 0, TOTAL_BYTES);
    got.form = options.from_given ? options.from : recognise_form(file_bytes, got.size, std::feof(file) != 0);
    if (!options.from_given && got.form == form_dsk && got.size == TOTAL_BYTES) {
        got.size = read_on(file, got.size, NIB_BYTES_40 + 1);
        got.form = recognise_form(file_bytes, got.size, std::feof(file) != 0);
    }
    if (!bare_form(got.form) || options.from_given) {
        got.size = read_on(file, got.size, sizeof file_bytes);
        if (!options.from_given) {
            got.form = recognise_form(file_bytes, got.size, std::feof(file) != 0);
        }
    }
    got.whole = std::feof(file) != 0;
    got.tracks = bare_tracks(got.form, got.size, got.whole);
    fault_line &line = fault_lines[0];
    if (options.from_given && bare_form(got.form) && !named_size_fits(got.form, got.size, got.whole, line)) {
        std::puts("\nERROR! Unable to read Source File.");
        std::puts(line);
        std::exit(1);
    }
    return got;
}

[[noreturn]] void fail_to_read(const form_report &report)
{
    std::puts("\nERROR! Unable to read Source File.");
    if (report.fault == form_short && options.verbose) {
        say_too_short(options.source_file_name, report.size);
    }
    const std::size_t lines = describe_form_fault(report, MOST_FAULT_LINES, fault_lines);
    for (std::size_t i = 0; i < lines; ++i) {
        std::puts(fault_lines[i]);
    }
    std::exit(1);
}

// What goes to the destination, and whether the source's rest stays after
// it when the two are one file: only from one bare image to another.
struct destination_bytes {
    const unsigned char *data;
    std::size_t size;
    bool keep_rest;
};

// The sectors of the source; with --salvage, what can be read of them,
// each lost sector marked.
const track_data *read_sectors(const source_bytes &source)
{
    return options.salvage
               ? salvage_form(source.form, file_bytes, source.size, source.whole, source_buffer, source_report)
               : read_form(source.form, file_bytes, source.size, source.whole, source_buffer, source_report);
}

// The light test of the source's sectors, as read: a bare image's are the
// file's own, read on to its end when LSN 0 claims more than was read; a
// 2MG's data are searched as the file holds them. A call that does not fit
// the volume found is refused, unless --force; then a 2MG whose data hold
// the volume in the other order than its header names is read in that
// order, and a line says so.
void refuse_wrong_turn(std::FILE *file, source_bytes &source, const track_data *sectors)
{
    const bool two_mg_sectors = source.form == form_2mg && source_report.two_mg_fields.format != two_mg_nibbles;
    const track_data *two_mg_data = file_image(source_report.two_mg_fields.data_offset);
    source_sectors searched{source.form, !bare_form(source.form) && !two_mg_sectors,
                            sectors,     source_report.tracks,
                            sectors_DOS, source.size,
                            source.whole};
    if (bare_form(source.form)) {
        searched.sectors = file_image();
    } else if (two_mg_sectors) {
        searched.sectors = two_mg_data;
        searched.file_order = source_report.two_mg_fields.format == two_mg_ProDOS ? sectors_ProDOS : sectors_DOS;
    }
    found = find_volume_in(searched);
    if (found.reads_on) {
        source.size = read_on(file, source.size, sizeof file_bytes);
        source.whole = std::feof(file) != 0;
        searched.file_bytes = source.size;
        searched.whole = source.whole;
        found = find_volume_in(searched);
    }
    if (found.order != sectors_none) {
        std::memcpy(source_id, placed_sector(searched.sectors, places_of(found.order), 0), BYTES_SECTOR);
    }
    const conversion_call call = call_of(options, source.form);
    if (!options.force && !call_fits(found, call)) {
        print_direction_refusal(found, call);
        std::exit(1);
    }
    if (two_mg_header_wrong(found)) {
        read_two_mg_data(found, two_mg_data, source_buffer);
        say_header_wrong(options.source_file_name, found);
    }
}

// The last guard: nothing is written that does not hold the source's
// volume as the call puts it, unless --force.
void read_back(const destination_bytes &written, disk_form form)
{
    if (!options.force &&
        !destination_holds_volume(found, call_of(options, form), source_id, written.data, written.size, scratch)) {
        print_read_back_refusal(found);
        std::exit(1);
    }
}

destination_bytes rbf_destination(std::FILE *file, source_bytes &source, const std::int32_t *apple_interleave)
{
    const track_data *apple = read_sectors(source);
    if (apple == nullptr) {
        fail_to_read(source_report);
    }
    refuse_wrong_turn(file, source, apple);
    // A form read into source_buffer is reordered where it lies: a large
    // WOZ's run then holds the file and one image, no more. A bare image
    // stays as it was read.
    const std::size_t tracks = source_report.tracks;
    track_data *rbf = scratch;
    if (apple == source_buffer) {
        convert_tracks_to_OS9_in_place(source_buffer, apple_interleave, tracks);
        rbf = source_buffer;
    } else {
        convert_tracks_to_OS9(apple, rbf, apple_interleave, tracks);
    }
    rbf_sectors = rbf;
    return {&rbf[0][0][0], tracks * BYTES_TRACK, bare_form(source.form)};
}

// -a with --from: the source is on the Apple side already, and only its
// form changes; the sectors keep their order.
destination_bytes same_sectors(std::FILE *file, source_bytes &source, disk_form to,
                               const std::int32_t *apple_interleave)
{
    const track_data *dos = read_sectors(source);
    if (dos == nullptr) {
        fail_to_read(source_report);
    }
    refuse_wrong_turn(file, source, dos);
    if (options.salvage) {
        apple_view = rbf_view(dos, destination_buffer, apple_interleave, source_report.tracks);
    }
    const std::size_t size =
        write_form(to, dos, {source_report.tracks, CREATOR, &source_report}, scratch, written_bytes);
    return {written_bytes, size, bare_form(source.form) && bare_form(to)};
}

destination_bytes apple_destination(std::FILE *file, source_bytes &source, disk_form to,
                                    const std::int32_t *apple_interleave)
{
    if (options.from_given) {
        return same_sectors(file, source, to, apple_interleave);
    }
    // The source of -a is a bare RBF-order image, never a container.
    if (source.form != form_dsk) {
        source_report = form_report{};
        source_report.fault = form_not_bare;
        source_report.form = source.form;
        fail_to_read(source_report);
    }
    const track_data *rbf = read_form(form_dsk, file_bytes, source.size, source.whole, source_buffer, source_report);
    if (rbf == nullptr) {
        fail_to_read(source_report);
    }
    refuse_wrong_turn(file, source, rbf);
    convert_tracks_to_apple(rbf, destination_buffer, apple_interleave, source.tracks);
    if (to == form_dsk) {
        return {&destination_buffer[0][0][0], source.tracks * BYTES_TRACK, true};
    }
    const std::size_t size =
        write_form(to, destination_buffer, {source.tracks, CREATOR, nullptr}, scratch, written_bytes);
    return {written_bytes, size, bare_form(to)};
}

} // namespace

void show_help()
{
    std::puts("Syntax : skewdisk <source file> <destination file> <option>\n"
              "\n"
              "Options: -a (convert OS9 dsk image to Apple ][ \"The Mill\" format)\n"
              "         -o (convert Apple ][ \"The Mill\" OS9 DSK image to OS9 format)");
}

int main(int argc, char *argv[])
{
    write_whole_lines();
    std::int32_t apple_interleave[SECTORS];
    std::memcpy(apple_interleave, APPLE_INTERLEAVE_VALUES, sizeof apple_interleave);

    switch (parse_command_line(argc, argv, options)) {
    case command_run:
        break;
    case command_banner:
        std::puts("skewdisk " SKEWDISK_VERSION " - OS-9 disk image sector order converter");
        show_help();
        return 1;
    case command_count:
        show_help();
        return 1;
    case command_wrong:
        std::puts("\nERROR! Wrong Option. \n");
        show_help();
        return 1;
    case command_misused:
        std::printf("\nERROR! %s\n\n", options.complaint);
        show_help();
        show_forms_help();
        return 1;
    }

    std::FILE *source_file = std::fopen(options.source_file_name, "rb");
    if (source_file == nullptr) {
        fail_because("\nERROR! Unable to Open Source File.", options.source_file_name,
                     open_reason(options.source_file_name, errno));
    }
    source_bytes source = read_source(source_file);
    const destination_bytes written = options.convert == toOS9
                                          ? rbf_destination(source_file, source, apple_interleave)
                                          : apple_destination(source_file, source, options.to, apple_interleave);
    read_back(written, source.form);

    // The source stays open until then: converted in place, a longer bare
    // image keeps what follows the image.
    errno = 0;
    switch (replace_file(options.destination_file_name, written.data, written.size, source_file, written.keep_rest,
                         refusal)) {
    case replace_done:
        break;
    case replace_no_open:
        fail_to_replace("\nERROR! Unable to Open Destination File.", errno);
    case replace_no_write:
        fail_to_replace("\nERROR! Unable to Write Destination File Write.", errno);
    }
    // The bare source of -a without --from has no sectors to lose.
    const bool salvaged = options.salvage && (options.convert == toOS9 || options.from_given);
    return salvaged ? report_salvage(source_report, rbf_sectors, apple_view, apple_interleave) : 0;
}
