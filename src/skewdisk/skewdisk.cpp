// skewdisk: converts a 140 KB OS-9 disk image between the sector order of an
// Apple ][ "The Mill" OS9 DSK image and that of an OS-9 RBF DSK image, from
// and to whatever form the Apple side is held in.
#include "image_conversion/image_conversion.h"
#include "platform/replace_file.h"
#include "platform/system_reason.h"
#include "platform/whole_lines.h"
#include "skewdisk/captures.h"
#include "skewdisk/command_line.h"
#include "skewdisk/conversion.h"
#include "skewdisk/direction.h"
#include "skewdisk/read_back.h"
#include "skewdisk/salvage.h"
#include "skewdisk/say_why.h"
#include "skewdisk/source.h"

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

// What a command line that asks for no conversion gets.
void refuse_command_line(const run_options &options)
{
    switch (options.verdict) {
    case command_run:
        break;
    case command_banner:
        std::puts("skewdisk " SKEWDISK_VERSION " - OS-9 disk image sector order converter");
        show_help();
        break;
    case command_count:
        show_help();
        break;
    case command_wrong:
        std::puts("\nERROR! Wrong Option. \n");
        show_help();
        break;
    case command_misused:
        std::printf("\nERROR! %s\n\n", options.complaint);
        show_help();
        show_forms_help();
        break;
    }
}

// Fails with message, the destination not replaced; with --verbose, says
// why, naming the destination's directory where that is what refused.
[[noreturn]] void fail_to_replace(const run_options &options, const char *message, const replace_refusal &refusal,
                                  int error)
{
    std::puts(message);
    if (options.verbose) {
        say_why_not_replaced(options.destination_file_name, refusal, error);
    }
    std::exit(1);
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

    const run_options options = parse_command_line(argc, argv);
    if (options.verdict != command_run) {
        refuse_command_line(options);
        return 1;
    }
    static run_buffers buffers;

    std::FILE *source_file = std::fopen(options.source_file_name, "rb");
    if (source_file == nullptr) {
        fail_because("\nERROR! Unable to Open Source File.", options.source_file_name,
                     open_reason(options.source_file_name, errno), options.verbose);
    }
    source_bytes source = read_source(options, source_file, buffers.file_bytes);
    source_read read = read_sectors(options, source, buffers.file_bytes, buffers.source_buffer);
    // Sectors the source lost, from other captures of its disk.
    captures_read captures{};
    merge_captures(options, source_file, source, read, buffers, captures);

    // No wrong turn: a call that does not fit the volume the source holds
    // is refused, unless --force.
    const source_volume volume =
        find_source_volume(options, source_file, source, read, buffers.file_bytes, buffers.scratch);
    const conversion_call call = call_of(options, source.form);
    if (!options.force && !call_fits(volume.found, call)) {
        print_direction_refusal(volume.found, call);
        return 1;
    }
    read_as_found(options, volume, buffers.source_buffer);

    const destination_bytes written = convert_sectors(options, source, read, apple_interleave, buffers);

    // The last guard: nothing is written that does not hold the source's
    // volume as the call puts it, unless --force.
    if (!options.force && !destination_holds_volume(volume.found, call, volume.id, written.bytes, buffers.scratch)) {
        print_read_back_refusal(volume.found);
        return 1;
    }

    // The source stays open until then: converted in place, a longer bare
    // image keeps what follows the image.
    errno = 0;
    switch (
        replace_file(options.destination_file_name, written.bytes, source_file, written.keep_rest, buffers.refusal)) {
    case replace_done:
        break;
    case replace_no_open:
        fail_to_replace(options, "\nERROR! Unable to Open Destination File.", buffers.refusal, errno);
    case replace_no_write:
        fail_to_replace(options, "\nERROR! Unable to Write Destination File Write.", buffers.refusal, errno);
    }
    // The bare source of -a without --from has no sectors to lose.
    const bool salvaged = options.salvage && (options.convert == toOS9 || options.from_given);
    if (salvaged && salvage_to_tell(read.report, captures)) {
        return report_salvage(options, read.report, captures, written.rbf_sectors, written.apple_view,
                              apple_interleave);
    }
    if (options.verbose) {
        tell_captures(options, captures, read.report, "skewdisk: ");
    }
    return 0;
}
