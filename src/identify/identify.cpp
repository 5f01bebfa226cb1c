// skewdisk-identify: tells in which form and sector order each named OS-9
// disk image is, so that it can be converted in the right direction, and
// with --check whether its file system is intact.
#include "identify/identify_captures.h"
#include "identify/identify_command.h"
#include "identify/identify_image.h"
#include "identify/identify_map.h"
#include "identify/identify_report.h"
#include "identify/identify_status.h"
#include "identify/shown_text.h"
#include "platform/program_path.h"
#include "platform/whole_lines.h"
#include "rbf/printable.h"
#include "rbf/volume_check.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifndef SKEWDISK_VERSION
#error "SKEWDISK_VERSION must be set by the build"
#endif

namespace {

// Static for the same reason as in skewdisk: no stack or heap for images.
// One byte more than any form may hold tells a file that is too large.
unsigned char file_bytes[MOST_SOURCE_BYTES + 1];
identify_work work;
check_result checked;
capture_names captures;
merge_record merged;
program_path skewdisk_beside;

// An unknown option as it is echoed, made printable, and cut short where
// it is longer than an option may well be.
constexpr std::size_t SHOWN_OPTION_BYTES = 64;

void show_usage(std::FILE *out)
{
    (void)std::fputs("Usage: skewdisk-identify [--check] [--map] [--] IMAGE...\n"
                     "       skewdisk-identify [--check] [--map] --also FILE... [--] IMAGE\n"
                     "\n"
                     "Tells for each IMAGE in which form it holds an OS-9 disk: a bare image in RBF\n"
                     "order, in Apple ][ \"The Mill\" (DOS) order or in ProDOS order, a 2MG file, a\n"
                     ".nib or a WOZ file; and ends its line with the skewdisk command that\n"
                     "converts it.\n"
                     "\n"
                     "  --check   also check each volume's file system against its allocation map,\n"
                     "            and name each sector that cannot be read, or that skewdisk --salvage\n"
                     "            marked UNREADABLE, with the LSN it holds and the file it hits\n"
                     "  --map     draw each volume's sectors, a row for each track: # in use, . free,\n"
                     "            X could not be read, x could not be read but held nothing,\n"
                     "            ~ read two ways that differ, ! damaged, ? not known, - outside the\n"
                     "            volume\n"
                     "  --also FILE  another capture of the same disk, given once or more, with\n"
                     "            --check or --map and one IMAGE: each sector is taken from the\n"
                     "            first that reads it well, as skewdisk --also takes it\n"
                     "\n"
                     "Exit status: 0 if every image is an OS-9 disk that skewdisk converts, 1 if\n"
                     "any could not be read or the command line is wrong, 2 if any is not\n"
                     "recognised as an OS-9 disk or is ambiguous, 3 if any is an OS-9 disk in a\n"
                     "form skewdisk cannot convert, 4 if any has sectors that cannot be read or\n"
                     "--check or --map found it damaged; to --check and --map, a sector marked\n"
                     "UNREADABLE that held nothing in use is harmless.\n"
                     "With several images the gravest counts, in the order 1, 4, 2, 3.\n",
                     out);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the name, then why
int cannot_read(const char *file_name, const char *reason)
{
    print_cannot_read(file_name, reason);
    return STATUS_UNREADABLE;
}

// What to tell of each image beyond its line.
struct told {
    bool check; // --check: the findings
    bool map;   // --map: the map
};

// Takes --check or --map into tell; false for any other argument.
bool take_telling(const char *argument, told &tell)
{
    bool *const flag = std::strcmp(argument, "--check") == 0 ? &tell.check
                       : std::strcmp(argument, "--map") == 0 ? &tell.map
                                                             : nullptr;
    if (flag != nullptr) {
        *flag = true;
    }
    return flag != nullptr;
}

// Takes --also FILE or --also=FILE at argv[i] into captures: the words it
// took, 0 where argv[i] is no --also, and -1, having said why, where its
// file is missing or it is given too often.
int take_also(int argc, char *argv[], int i)
{
    constexpr char NAME[] = "--also";
    constexpr std::size_t LENGTH = sizeof NAME - 1;
    const char *argument = argv[i];
    if (std::strncmp(argument, NAME, LENGTH) != 0 || (argument[LENGTH] != '\0' && argument[LENGTH] != '=')) {
        return 0;
    }
    const bool joined = argument[LENGTH] == '=';
    const char *file = joined ? argument + LENGTH + 1 : i + 1 < argc ? argv[i + 1] : nullptr;
    if (file == nullptr || *file == '\0' || captures.count == MOST_CAPTURES) {
        (void)std::fprintf(stderr,
                           file == nullptr || *file == '\0'
                               ? "skewdisk-identify: --also needs a file\n"
                               : "skewdisk-identify: --also is given more than %zu times\n",
                           MOST_CAPTURES);
        return -1;
    }
    captures.names[captures.count++] = file;
    return joined ? 1 : 2;
}

// What an option asks: the words it took, or the end of the run, with its
// status, for --help, --version and an option that is wrong.
struct option_taken {
    bool ends;
    int status;
    int words;
};

option_taken take_option(int argc, char *argv[], int i, told &tell)
{
    const char *argument = argv[i];
    if (take_telling(argument, tell)) {
        return {false, 0, 1};
    }
    if (const int took = take_also(argc, argv, i); took != 0) {
        if (took < 0) {
            show_usage(stderr);
        }
        return {took < 0, STATUS_UNREADABLE, took};
    }
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
        show_usage(stdout);
        return {true, std::fflush(stdout) == 0 ? STATUS_CONVERTIBLE : STATUS_UNREADABLE, 1};
    }
    if (std::strcmp(argument, "--version") == 0) {
        (void)std::puts("skewdisk-identify " SKEWDISK_VERSION);
        return {true, std::fflush(stdout) == 0 ? STATUS_CONVERTIBLE : STATUS_UNREADABLE, 1};
    }
    char shown[SHOWN_OPTION_BYTES];
    (void)copy_printable(argument, shown, sizeof shown);
    (void)std::fprintf(stderr, "skewdisk-identify: unknown option %s\n", shown);
    show_usage(stderr);
    return {true, STATUS_UNREADABLE, 1};
}

int identify(const char *file_name, told tell)
{
    std::FILE *file = std::fopen(file_name, "rb");
    if (file == nullptr) {
        return cannot_read(file_name, std::strerror(errno));
    }
    const std::size_t got = std::fread(file_bytes, 1, sizeof file_bytes, file);
    const int read_error = std::ferror(file) != 0 ? errno : 0;
    const bool whole = std::feof(file) != 0;
    (void)std::fclose(file);
    if (read_error != 0) {
        return cannot_read(file_name, std::strerror(read_error));
    }
    image_facts facts{};
    if (captures.count == 0) {
        facts = identify_image({file_bytes, got}, whole, work);
    } else if (!identify_merged(file_name, captures, file_bytes, got, whole, work, facts, merged)) {
        return STATUS_UNREADABLE;
    }
    if (facts.read.fault == form_short) {
        return cannot_read(file_name, "not a 143,360-byte image");
    }
    report_form(file_name, facts);
    if (!tell.check && !tell.map) {
        return image_status(facts, nullptr);
    }
    // A volume whose root could not be read is checked for what can still
    // be told of it. The check comes first: it tells which sectors that
    // could not be read held nothing in use.
    const bool root_unreadable = facts.search == volume_absent && facts.order != sectors_none &&
                                 facts.diagnosis.verdict == volume_root_unreadable;
    const bool walked = facts.search == volume_present || root_unreadable;
    if (walked) {
        check_volume(work.rbf, &checked, static_cast<std::uint32_t>(facts.tracks * SECTORS));
    }
    if (tell.check) {
        report_taken(file_name, captures, facts, merged);
        report_unreadable(file_name, facts, walked ? &checked : nullptr);
    }
    if (!walked) {
        if (tell.map) {
            report_no_map(file_name, facts.search);
        }
        return image_status(facts, nullptr);
    }
    if (tell.check) {
        report_unreadable_sectors(file_name, checked, &facts.read.sectors);
        report_check(file_name, facts, checked);
    }
    if (tell.map) {
        report_map(file_name, checked, &facts.read.sectors);
    }
    return image_status(facts, &checked);
}

} // namespace

int main(int argc, char *argv[])
{
    write_whole_lines();
    // Options come before the names, or among them, until "--".
    told tell{false, false};
    bool names_only = false;
    int names = 0;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (names_only || argument[0] != '-' || argument[1] == '\0') {
            ++names;
        } else if (std::strcmp(argument, "--") == 0) {
            names_only = true;
        } else {
            const option_taken taken = take_option(argc, argv, i, tell);
            if (taken.ends) {
                return taken.status;
            }
            i += taken.words - 1;
        }
    }
    if (names == 0) {
        show_usage(stderr);
        return STATUS_UNREADABLE;
    }
    if (captures.count > 0 && (names != 1 || (!tell.check && !tell.map))) {
        (void)std::fputs("skewdisk-identify: --also goes with --check or --map, and one IMAGE\n", stderr);
        show_usage(stderr);
        return STATUS_UNREADABLE;
    }
    name_captures(captures.names, captures.count);

    // The commands printed run as printed: a skewdisk that is not on PATH,
    // as right after a build, is named by its path.
    if (!program_on_path("skewdisk") && program_beside(argv[0], "skewdisk", skewdisk_beside)) {
        name_skewdisk(skewdisk_beside);
    }

    int status = STATUS_CONVERTIBLE;
    names_only = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (!names_only && argument[0] == '-' && argument[1] != '\0') {
            names_only = std::strcmp(argument, "--") == 0;
            i += std::strcmp(argument, "--also") == 0 ? 1 : 0; // its file is no image
            continue;
        }
        status = graver(status, identify(argument, tell));
        // Each image's lines go out before the next, on Windows too.
        (void)std::fflush(stdout);
        (void)std::fflush(stderr);
    }
    // A report that could not be written is no report.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        (void)std::fprintf(stderr, "skewdisk-identify: cannot write the report: %s\n", std::strerror(errno));
        return STATUS_UNREADABLE;
    }
    return status;
}
