// skewdisk-files: lists, extracts, adds and deletes the files of the OS-9
// volume on a disk image, in whatever form and order the image holds it,
// and writes a changed image back in its own form and order, whole or not
// at all, only the tracks whose sectors changed encoded again.
#include "files/files_change.h"
#include "files/files_command_line.h"
#include "files/files_extract.h"
#include "files/files_faults.h"
#include "files/files_image.h"
#include "files/files_listing.h"
#include "files/files_messages.h"
#include "files/files_status.h"
#include "identify/shown_text.h"
#include "platform/replace_file.h"
#include "platform/system_reason.h"
#include "platform/whole_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef SKEWDISK_VERSION
#error "SKEWDISK_VERSION must be set by the build"
#endif

namespace {

// Static, as in skewdisk: no stack or heap for images. One byte more than
// any form may hold tells a file that is too large.
unsigned char file_bytes[MOST_SOURCE_BYTES + 1];
unsigned char written_bytes[MOST_WRITTEN_BYTES];
image_work work;
image_work read_back_work; // the file about to be written, read back
disk_image_40 scratch;
files_options options;
opened_image image;
volume_change change;
replace_refusal refusal;

int misused()
{
    (void)std::fprintf(stderr, "skewdisk-files: %s\n\n", options.complaint);
    show_files_usage(stderr);
    return FILES_REFUSED;
}

// The status, unless what was printed could not be written.
int printed(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        (void)std::fprintf(stderr, "skewdisk-files: cannot write to standard output: %s\n", std::strerror(errno));
        return FILES_REFUSED;
    }
    return status;
}

// Reads the image whole; null, having said why, when it cannot be.
std::FILE *read_image(std::size_t &size)
{
    std::FILE *file = std::fopen(options.image, "rb");
    if (file == nullptr) {
        say_of_image(options.image, "cannot be read: %s", std::strerror(open_reason(options.image, errno)));
        return nullptr;
    }
    size = std::fread(file_bytes, 1, sizeof file_bytes, file);
    if (std::ferror(file) != 0) {
        say_of_image(options.image, "cannot be read: %s", std::strerror(errno));
        (void)std::fclose(file);
        return nullptr;
    }
    if (size > MOST_SOURCE_BYTES) {
        say_of_image(options.image, "cannot be read: it holds more than 4 MiB, and no form of a 140 KB disk is that "
                                    "large");
        (void)std::fclose(file);
        return nullptr;
    }
    return file;
}

const char *rewrite_words(const made_file &made, char (&text)[REFUSAL_BYTES])
{
    switch (made.fault) {
    case rewrite_done:
        break;
    case rewrite_flux:
        return "it holds flux tracks, which are never written";
    case rewrite_no_track:
        (void)std::snprintf(text, sizeof text, "it holds no bits of track %zu to write again", made.track);
        return text;
    case rewrite_shared_track:
        (void)std::snprintf(text, sizeof text, "its bits of track %zu are another track's too", made.track);
        return text;
    case rewrite_layout:
        return "its tracks' bits do not lie one after another in its TRKS chunk";
    case rewrite_too_large:
        return "it would grow larger than skewdisk-files writes";
    }
    return "";
}

// A refusal once the image is read: its stream, which the replace closes
// where it writes the image, is closed here.
int refused(std::FILE *file)
{
    (void)std::fclose(file);
    return FILES_REFUSED;
}

// A change of the volume, written back to the image, or to --output.
int change_image(std::FILE *file, std::size_t size)
{
    const char *image_name = options.image;
    if (image.report.unreadable > 0) {
        say_of_image(image_name,
                     "not changed: %u sector%s could not be read, and only a whole disk is changed "
                     "(skewdisk-identify --check names them)",
                     static_cast<unsigned>(image.report.unreadable), image.report.unreadable == 1 ? "" : "s");
        return refused(file);
    }
    if (options.output == nullptr && image.form == form_woz && image.report.woz_fields.flux_tracks > 0) {
        say_of_image(image_name, "not changed: it holds flux tracks, which are never written: --output NEW_IMAGE "
                                 "writes the changed volume to a new file");
        return refused(file);
    }
    change.image = image.rbf;
    change.image_sectors = image.sectors;
    change.lost = nullptr;
    change.written = {};
    const change_kind kind = options.command == command_add     ? change_add
                             : options.command == command_mkdir ? change_mkdir
                                                                : change_delete;
    const change_request request{
        kind,         image_name,   options.names,     options.name_count,
        options.into, options.text, options.recursive, options.attributes_given ? options.attributes : FILE_ATTRIBUTES};
    if (!change_volume(change, request)) {
        return refused(file);
    }
    const track_set changed = put_back(image, change.written);
    const new_file_form to{options.output != nullptr, options.as_given ? options.as : image.form};
    const made_file made = make_image({file_bytes, size}, image, changed, to, scratch, written_bytes);
    if (made.fault != rewrite_done) {
        char words[REFUSAL_BYTES];
        say_of_image(image_name, "not changed: %s: --output NEW_IMAGE writes the changed volume to a new file",
                     rewrite_words(made, words));
        return refused(file);
    }
    // The last guard: nothing is written that does not read back as the
    // changed volume, every sector of it.
    if (!holds_same_volume({written_bytes, made.size}, to.form, image, read_back_work)) {
        say_of_image(image_name, "not changed: what was to be written would not read back as the changed volume: a "
                                 "fault of skewdisk-files, to be reported");
        return refused(file);
    }
    const char *destination = options.output != nullptr ? options.output : image_name;
    errno = 0;
    if (replace_file(destination, {written_bytes, made.size}, file, false, refusal) != replace_done) {
        const int reason = errno;
        (void)std::fputs("skewdisk-files: ", stderr);
        print_shown(stderr, destination);
        (void)std::fprintf(stderr, ": cannot be written, and is as it was: %s%s", std::strerror(reason),
                           refusal.by_directory ? " (its directory refused)" : "");
        (void)std::fputc('\n', stderr);
        return FILES_REFUSED;
    }
    return FILES_DONE;
}

} // namespace

int main(int argc, char *argv[])
{
    write_whole_lines();
    switch (parse_files_command_line(argc, argv, options)) {
    case files_run:
        break;
    case files_help:
        show_files_usage(stdout);
        return printed(FILES_DONE);
    case files_version:
        (void)std::puts("skewdisk-files " SKEWDISK_VERSION);
        return printed(FILES_DONE);
    case files_misused:
        return misused();
    }

    std::size_t size = 0;
    std::FILE *file = read_image(size);
    if (file == nullptr) {
        return FILES_REFUSED;
    }
    const image_request request{options.from_given, options.from, options.order_given, options.order_apple};
    const image_verdict verdict = open_image({file_bytes, size}, request, work, image);
    if (verdict != image_open) {
        char why[REFUSAL_BYTES] = {};
        describe_refusal(verdict, image, request, why);
        say_of_image(options.image, "%s", why);
        return refused(file);
    }
    rbf_files volume{};
    const files_fault opened = open_files(image.rbf, image.sectors, nullptr, volume);
    if (opened.kind != files_ok) {
        fault_words words;
        say_of_image(options.image, "%s", describe_files_fault(opened, words));
        return refused(file);
    }
    switch (options.command) {
    case command_list:
        (void)std::fclose(file);
        return printed(list_volume(volume, {options.image, options.name_count > 0 ? options.names[0] : nullptr,
                                            options.recursive, options.json}));
    case command_extract:
        (void)std::fclose(file);
        return printed(extract_files(volume, {options.image, options.names, options.name_count, options.directory,
                                              options.recursive, options.text, options.overwrite, options.salvage}));
    case command_add:
    case command_mkdir:
    case command_delete:
        break;
    }
    return change_image(file, size);
}
