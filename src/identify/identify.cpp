// skewdisk-identify: tells in which form and sector order each named OS-9
// disk image is, so that it can be converted in the right direction, and
// with --check whether its file system is intact.
#include "forms/byte_count.h"
#include "identify/identify_archive.h"
#include "identify/identify_captures.h"
#include "identify/identify_command.h"
#include "identify/identify_image.h"
#include "identify/identify_json.h"
#include "identify/identify_map.h"
#include "identify/identify_report.h"
#include "identify/identify_status.h"
#include "identify/identify_walk.h"
#include "identify/shown_text.h"
#include "platform/folder_names.h"
#include "platform/program_path.h"
#include "platform/whole_lines.h"
#include "rbf/printable.h"
#include "rbf/volume_check.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#ifndef SKEWDISK_VERSION
#error "SKEWDISK_VERSION must be set by the build"
#endif

namespace {

// Static for the same reason as in skewdisk: no stack or heap for images.
identify_work work;
check_result checked;
capture_names captures;
merge_record merged;
program_path skewdisk_beside;

// An unknown option as it is echoed, made printable, and cut short where
// it is longer than an option may well be.
constexpr std::size_t SHOWN_OPTION_BYTES = 64;
constexpr std::size_t TROUBLE_TEXT_BYTES = 512;
constexpr char FILES_FROM[] = "--files-from=";

void show_usage(std::FILE *out)
{
    (void)std::fputs("Usage: skewdisk-identify [--check] [--map] [--json] [-r] [--] IMAGE...\n"
                     "       skewdisk-identify [OPTION]... --files-from LIST [-0] [--] [IMAGE]...\n"
                     "       skewdisk-identify [--check] [--map] [--json] --also FILE... [--] IMAGE\n"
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
                     "  --json    one JSON object a line for each file, its findings and map in it,\n"
                     "            and nothing on standard error (docs/json.md)\n"
                     "  -r, --recursive\n"
                     "            read the files in each folder named, and in the folders in it,\n"
                     "            sorted by name; a link that leads out of the folder is not followed\n"
                     "  --files-from LIST\n"
                     "            read the names in the file LIST too, one a line (- for standard\n"
                     "            input)\n"
                     "  -0, --null\n"
                     "            the names in LIST each end with a NUL, as find -print0 writes them\n"
                     "\n",
                     out);
    if (archives_read()) {
        (void)std::fputs("The members of a .zip, .tar, .tar.gz or .gz file are read as files of their\n"
                         "own, named ARCHIVE!MEMBER, and those of an archive inside one; no more than\n"
                         "1 MB of a member and 64 MB of an archive are read.\n",
                         out);
    } else {
        (void)std::fputs("This build reads no archives: it is made without libarchive, so a .zip, .tar\n"
                         "or .gz file is read as any other file.\n",
                         out);
    }
    (void)std::fputs("\n"
                     "Exit status: 0 if every image is an OS-9 disk that skewdisk converts, 1 if\n"
                     "any could not be read or the command line is wrong, 2 if any is not\n"
                     "recognised as an OS-9 disk or is ambiguous, 3 if any is an OS-9 disk in a\n"
                     "form skewdisk cannot convert, 4 if any has sectors that cannot be read or\n"
                     "--check or --map found it damaged; to --check and --map, a sector marked\n"
                     "UNREADABLE that held nothing in use is harmless.\n"
                     "With several images the gravest counts, in the order 1, 4, 2, 3.\n",
                     out);
}

// What to tell of each image beyond its line.
struct told {
    bool check; // --check: the findings
    bool map;   // --map: the map
    bool json;  // --json: one object a line
};

told tell{false, false, false};

// Takes --check, --map or --json into tell; false for any other argument.
bool take_telling(const char *argument)
{
    bool *const flag = std::strcmp(argument, "--check") == 0  ? &tell.check
                       : std::strcmp(argument, "--map") == 0  ? &tell.map
                       : std::strcmp(argument, "--json") == 0 ? &tell.json
                                                              : nullptr;
    if (flag != nullptr) {
        *flag = true;
    }
    return flag != nullptr;
}

// Each file's lines go out before the next, on Windows too.
int told_of(int status)
{
    (void)std::fflush(stdout);
    (void)std::fflush(stderr);
    return status;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the name, its kind, then why
int cannot_read(const report_name &name, const char *kind, const char *reason)
{
    if (tell.json) {
        (void)print_trouble_json(name, STATUS_UNREADABLE, kind, reason);
    } else {
        print_cannot_read(name.path, reason);
    }
    return told_of(STATUS_UNREADABLE);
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

// A capture that --also names, refused: the image's file is told as one
// that cannot be read, as the capture is.
int capture_refused(const report_name &name, const capture_refusal &refused)
{
    if (!tell.json) {
        report_refusal(name.path, refused);
        return told_of(STATUS_UNREADABLE);
    }
    char text[TROUBLE_TEXT_BYTES];
    (void)std::snprintf(text, sizeof text,
                        refused.other_disk ? "--also %s is not a capture of the same disk: %s"
                                           : "--also %s cannot be read: %s",
                        refused.capture, refused.reason);
    (void)print_trouble_json(name, STATUS_UNREADABLE,
                             refused.other_disk ? "capture_of_another_disk" : "unreadable_capture", text);
    return told_of(STATUS_UNREADABLE);
}

// The text's account of an image that was read, with what --check and
// --map find of it.
void report_image(const report_name &name, const image_facts &facts, bool walked)
{
    const char *file_name = name.path;
    const char *member = name.inner_member != nullptr ? name.inner_member : name.member;
    report_form(file_name, facts, member);
    if (tell.check) {
        report_taken(file_name, captures, facts, merged);
        report_unreadable(file_name, facts, walked ? &checked : nullptr);
    }
    if (!walked) {
        if (tell.map) {
            report_no_map(file_name, facts.search);
        }
        return;
    }
    if (tell.check) {
        report_unreadable_sectors(file_name, checked, &facts.read.sectors);
        report_check(file_name, facts, checked);
    }
    if (tell.map) {
        report_map(file_name, checked, &facts.read.sectors);
    }
}

int identify(const report_name &name, std::span<const unsigned char> bytes, bool whole)
{
    image_facts facts{};
    capture_refusal refused{};
    if (captures.count == 0) {
        facts = identify_image(bytes, whole, work);
    } else if (!identify_merged(bytes, whole, captures, work, facts, merged, refused)) {
        return capture_refused(name, refused);
    }
    if (facts.read.fault == form_short) {
        return cannot_read(name, "unreadable_file", "not a 143,360-byte image");
    }
    // A volume whose root could not be read is checked for what can still
    // be told of it. The check comes first: it tells which sectors that
    // could not be read held nothing in use.
    const bool root_unreadable = facts.search == volume_absent && facts.order != sectors_none &&
                                 facts.diagnosis.verdict == volume_root_unreadable;
    const bool walked = (tell.check || tell.map) && (facts.search == volume_present || root_unreadable);
    if (walked) {
        check_volume(work.rbf, &checked, static_cast<std::uint32_t>(facts.tracks * SECTORS));
    }
    const int status = image_status(facts, walked ? &checked : nullptr);
    if (!tell.json) {
        report_image(name, facts, walked);
        return told_of(status);
    }
    // A volume of another geometry lies in the file in RBF order, its
    // identification sector first; any other in the image the order found
    // made.
    const bool foreign = facts.search == volume_foreign;
    const unsigned char *lsn0 = foreign ? bytes.data() : facts.order != sectors_none ? work.rbf[0][0] : nullptr;
    (void)print_image_json(name, {&facts, lsn0, walked ? &checked : nullptr, tell.check, tell.map, status});
    return told_of(status);
}

const char *kind_of(trouble_kind kind)
{
    switch (kind) {
    case trouble_unreadable:
        break;
    case trouble_folder:
        return "folder_not_read";
    case trouble_folders_too_deep:
        return "folders_too_deep";
    case trouble_member_too_large:
        return "member_too_large";
    case trouble_archive_too_large:
        return "archive_too_large";
    case trouble_archive_damaged:
        return "archive_damaged";
    case trouble_archive_too_deep:
        return "archive_too_deep";
    case trouble_archive_empty:
        return "empty_archive";
    }
    return "unreadable_file";
}

void word_trouble(const walk_trouble &trouble, char (&text)[TROUBLE_TEXT_BYTES])
{
    byte_count_text count;
    switch (trouble.kind) {
    case trouble_unreadable:
        (void)std::snprintf(text, sizeof text, "%s", std::strerror(trouble.error));
        return;
    case trouble_folder:
        (void)std::snprintf(text, sizeof text, "%s; -r reads the files in it", std::strerror(EISDIR));
        return;
    case trouble_folders_too_deep:
        (void)std::snprintf(text, sizeof text, "a folder more than %zu folders deep, which -r does not read",
                            MOST_FOLDER_DEPTH);
        return;
    case trouble_member_too_large:
        (void)std::snprintf(text, sizeof text, "it expands to more than %s bytes, the most read of an archive's member",
                            write_byte_count(count, MOST_MEMBER_BYTES));
        return;
    case trouble_archive_too_large:
        (void)std::snprintf(text, sizeof text,
                            "it expands to more than %s bytes, the most read of an archive, so what follows its "
                            "first %zu file%s was not read",
                            write_byte_count(count, MOST_ARCHIVE_BYTES), trouble.members,
                            trouble.members == 1 ? "" : "s");
        return;
    case trouble_archive_damaged:
        (void)std::snprintf(text, sizeof text, "the archive is damaged or cut short, after %zu file%s: %s",
                            trouble.members, trouble.members == 1 ? "" : "s",
                            trouble.detail != nullptr ? trouble.detail : "no more can be read");
        return;
    case trouble_archive_too_deep:
        (void)std::snprintf(text, sizeof text, "an archive inside an archive inside an archive, which is not read");
        return;
    case trouble_archive_empty:
        (void)std::snprintf(text, sizeof text, "an archive that holds no file");
        return;
    }
}

int trouble_met(const report_name &name, const walk_trouble &trouble)
{
    char text[TROUBLE_TEXT_BYTES];
    word_trouble(trouble, text);
    if (trouble.kind != trouble_archive_empty) {
        return cannot_read(name, kind_of(trouble.kind), text);
    }
    // An archive that holds no file holds no OS-9 disk: told as a file is.
    if (tell.json) {
        (void)print_trouble_json(name, STATUS_UNRECOGNISED, kind_of(trouble.kind), text);
    } else {
        print_shown(stdout, name.path);
        (void)std::printf(": %s\n", text);
    }
    return told_of(STATUS_UNRECOGNISED);
}

constexpr walk_hooks HOOKS{identify, trouble_met};

// The command line: what to tell, how to walk, and where the names are.
struct command_line {
    bool recursive = false;
    bool nul_ended = false;
    std::vector<const char *> names;
    std::vector<const char *> lists;
};

// Reads every name of each list given, each as if named on the command line.
int walk_lists(const command_line &line)
{
    int status = STATUS_CONVERTIBLE;
    std::string name;
    for (const char *list_path : line.lists) {
        names_list list;
        if (!open_names_list(list_path, line.nul_ended, list)) {
            status = graver(
                status, cannot_read({list_path, nullptr, nullptr, nullptr}, "unreadable_file", std::strerror(errno)));
            continue;
        }
        next_name_result next = name_taken;
        while ((next = next_name(list, name)) == name_taken) {
            status = graver(status, walk_given(name.c_str(), line.recursive, HOOKS));
        }
        if (next == names_failed) {
            status = graver(
                status, cannot_read({list_path, nullptr, nullptr, nullptr}, "unreadable_file", std::strerror(errno)));
        }
        close_names_list(list);
    }
    return status;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): what is wrong, then the argument
int refuse(const char *what, const char *argument)
{
    char shown[SHOWN_OPTION_BYTES];
    (void)copy_printable(argument, shown, sizeof shown);
    (void)std::fprintf(stderr, "skewdisk-identify: %s %s\n", what, shown);
    show_usage(stderr);
    return STATUS_UNREADABLE;
}

// --help, -h or --version, on standard output.
int tell_about(const char *option)
{
    if (std::strcmp(option, "--version") == 0) {
        (void)std::puts("skewdisk-identify " SKEWDISK_VERSION);
    } else {
        show_usage(stdout);
    }
    return std::fflush(stdout) == 0 ? STATUS_CONVERTIBLE : STATUS_UNREADABLE;
}

// Whether line names an image to read, and one alone with --also: false,
// having said why, where it does not.
bool names_given(const command_line &line)
{
    if (line.names.empty() && line.lists.empty()) {
        show_usage(stderr);
        return false;
    }
    // The captures are of one disk: one image, read as it is named.
    if (captures.count > 0 &&
        (line.names.size() != 1 || !line.lists.empty() || line.recursive || (!tell.check && !tell.map))) {
        (void)std::fputs("skewdisk-identify: --also goes with --check or --map, and one IMAGE\n", stderr);
        show_usage(stderr);
        return false;
    }
    return true;
}

// Reads the command line into line: options come before the names, or
// among them, until "--". Gives the status to end with, for --help,
// --version or a wrong command line, or -1 to go on.
int read_command_line(int argc, char *argv[], command_line &line)
{
    constexpr int GO_ON = -1;
    bool names_only = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (names_only || argument[0] != '-' || argument[1] == '\0') {
            line.names.push_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            names_only = true;
        } else if (take_telling(argument)) {
            continue;
        } else if (std::strcmp(argument, "-r") == 0 || std::strcmp(argument, "--recursive") == 0) {
            line.recursive = true;
        } else if (std::strcmp(argument, "-0") == 0 || std::strcmp(argument, "--null") == 0) {
            line.nul_ended = true;
        } else if (std::strcmp(argument, "--files-from") == 0) {
            if (i + 1 == argc) {
                return refuse("a list of names must follow", argument);
            }
            line.lists.push_back(argv[++i]);
        } else if (std::strncmp(argument, FILES_FROM, std::strlen(FILES_FROM)) == 0) {
            line.lists.push_back(argument + std::strlen(FILES_FROM));
        } else if (const int took = take_also(argc, argv, i); took != 0) {
            if (took < 0) {
                show_usage(stderr);
                return STATUS_UNREADABLE;
            }
            i += took - 1;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
                   std::strcmp(argument, "--version") == 0) {
            return tell_about(argument);
        } else {
            return refuse("unknown option", argument);
        }
    }
    return names_given(line) ? GO_ON : STATUS_UNREADABLE;
}

} // namespace

int main(int argc, char *argv[])
{
    write_whole_lines();
    command_line line;
    const int ended = read_command_line(argc, argv, line);
    if (ended >= 0) {
        return ended;
    }
    name_captures(captures.names, captures.count);

    // The commands printed run as printed: a skewdisk that is not on PATH,
    // as right after a build, is named by its path. A script's array names
    // the program alone.
    if (!tell.json && !program_on_path("skewdisk") && program_beside(argv[0], "skewdisk", skewdisk_beside)) {
        name_skewdisk(skewdisk_beside);
    }

    const int given = std::accumulate(
        line.names.begin(), line.names.end(), STATUS_CONVERTIBLE,
        [&line](int status, const char *name) { return graver(status, walk_given(name, line.recursive, HOOKS)); });
    const int status = graver(given, walk_lists(line));
    // A report that could not be written is no report.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        (void)std::fprintf(stderr, "skewdisk-identify: cannot write the report: %s\n", std::strerror(errno));
        return STATUS_UNREADABLE;
    }
    return status;
}
