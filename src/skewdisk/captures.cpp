#include "skewdisk/captures.h"

#include "forms/salvage_read.h"
#include "identify/fault_words.h"
#include "identify/shown_text.h"
#include "skewdisk/say_why.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

// Static, as every image-sized table of a run: only a run with --also
// touches them.
form_report reports[MOST_CAPTURES];
merge_record record;
taken_line taken[TOTAL_SECTORS_40];
fault_line lines[SET_ASIDE_LINES];

// "ERROR! " and what failed of the capture, on standard output as every
// message; then, with --verbose, why, on standard error.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): what failed, then of which file
[[noreturn]] void fail_capture(const run_options &options, const char *what, const char *file_name, int error)
{
    (void)std::printf("\nERROR! %s --also File ", what);
    print_shown(stdout, file_name);
    (void)std::puts(".");
    if (options.verbose && error != 0) {
        say_why(file_name, error);
    }
    std::exit(1);
}

[[noreturn]] void fail_not_same(const char *file_name, const capture_verdict &verdict)
{
    (void)std::fputs("\nERROR! --also ", stdout);
    print_shown(stdout, file_name);
    if (verdict.match == capture_other_lsn0) {
        (void)std::puts(" is not a capture of the same disk: its identification sector, LSN 0, differs.");
    } else {
        (void)std::printf(" is not a capture of the same disk: %zu of the %zu sectors both read differ.\n",
                          verdict.differing, verdict.compared);
    }
    std::exit(1);
}

// The capture's bytes, all of them, as the source's are read; their size.
// cppcheck-suppress [constParameter, constParameterReference] ; fread reads into it
std::size_t read_capture_file(const run_options &options, const char *file_name, file_buffer &bytes, bool &whole)
{
    std::FILE *file = std::fopen(file_name, "rb");
    if (file == nullptr) {
        fail_capture(options, "Unable to Open", file_name, errno);
    }
    const std::size_t size = std::fread(bytes, 1, FILE_BYTES, file);
    whole = std::feof(file) != 0;
    const int error = std::ferror(file) != 0 ? errno : 0;
    (void)std::fclose(file);
    if (error != 0) {
        fail_capture(options, "Unable to read", file_name, error);
    }
    return size;
}

// The capture's sectors in DOS order, as the source's are read: a bare
// one in the order --from names for the source, where that is bare.
const track_data *read_capture(const run_options &options, std::size_t index, file_buffer &bytes, track_data *image)
{
    const char *file_name = options.also[index];
    bool whole = false;
    const std::span<unsigned char> file{bytes, read_capture_file(options, file_name, bytes, whole)};
    disk_form form = recognise_form(file, whole);
    if (form == form_dsk && options.from_given && bare_form(options.from)) {
        form = options.from;
    }
    form_report &report = reports[index];
    const track_data *sectors = options.salvage ? salvage_form(form, file, whole, image, report)
                                                : read_form_marked(form, file, whole, read_plain, image, report);
    if (sectors == nullptr) {
        (void)std::fputs("\nERROR! Unable to read --also File ", stdout);
        print_shown(stdout, file_name);
        (void)std::puts(".");
        // Lost sectors are marked, not refused: what stopped the read is a
        // fault of the file, a line or two.
        const std::size_t count = describe_form_fault(report, 0, lines);
        for (std::size_t i = 0; i < count; ++i) {
            (void)std::puts(lines[i]);
        }
        std::exit(1);
    }
    return sectors;
}

// The source's own file, read again where the run needs its bytes: what
// its container holds beside the disk, which a form written of it keeps.
// cppcheck-suppress [constParameter, constParameterReference] ; fread reads into it
void read_source_again(const run_options &options, std::FILE *file, const source_bytes &source, file_buffer &bytes)
{
    errno = 0;
    const bool again = std::fseek(file, 0, SEEK_SET) == 0 && std::fread(bytes, 1, source.size, file) == source.size;
    if (!again) {
        fail_because("\nERROR! Unable to read Source File.", options.source_file_name, errno, options.verbose);
    }
}

} // namespace

void merge_captures(const run_options &options, std::FILE *source_file, const source_bytes &source, source_read &read,
                    run_buffers &buffers, captures_read &captures)
{
    captures = {nullptr, reports, false};
    if (options.also_count == 0) {
        return;
    }
    captures.record = &record;
    // The source's sectors, the file's own bytes for a bare image, go
    // where the captures' files will not.
    if (read.held == held_in_file) {
        std::memcpy(buffers.source_buffer, read.sectors, read.report.tracks * BYTES_TRACK);
        read.held = held_in_image;
    }
    track_data *disk = buffers.source_buffer;
    read.sectors = disk;
    read.in_file = false;
    begin_merge(read.report, record);
    for (std::size_t i = 0; i < options.also_count; ++i) {
        const track_data *sectors = read_capture(options, i, buffers.file_bytes, buffers.destination_buffer);
        const capture_verdict verdict = fold_capture(disk, read.report, sectors, reports[i], record);
        if (verdict.match != capture_same) {
            fail_not_same(options.also[i], verdict);
        }
        captures.crc_set_aside = captures.crc_set_aside || crc_set_aside(reports[i]);
    }
    if (options.convert == toMILL) {
        read_source_again(options, source_file, source, buffers.file_bytes);
    }
    if (read.report.unreadable > 0 && !options.salvage) {
        fail_to_read(options, read.report);
    }
    mark_unread_sectors(disk, read.report.sectors, read.report.tracks);
}

void tell_captures(const run_options &options, const captures_read &captures, const form_report &report,
                   const char *lead)
{
    if (captures.record == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < captures.record->captures; ++i) {
        const std::size_t count = describe_set_aside(captures.reports[i], lines);
        for (std::size_t line = 0; line < count; ++line) {
            (void)std::fprintf(stderr, "%s", lead);
            print_shown(stderr, options.also[i]);
            (void)std::fprintf(stderr, ": %s\n", lines[line]);
        }
    }
    const std::size_t count = describe_taken(*captures.record, report, taken);
    for (std::size_t i = 0; i < count; ++i) {
        (void)std::fprintf(stderr, "%s%s: read from ", lead, taken[i].where);
        print_shown(stderr, options.also[taken[i].capture - 1]);
        (void)std::fputc('\n', stderr);
    }
}
