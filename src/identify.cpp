// skewdisk-identify: tells in which form and sector order each named OS-9
// disk image is, so that it can be converted in the right direction, and
// with --check whether its file system is intact.
#include "identify_report.h"
#include "image_conversion.h"
#include "image_forms.h"
#include "volume_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef SKEWDISK_VERSION
#error "SKEWDISK_VERSION must be set by the build"
#endif

namespace {

// Enough for a 2MG file with its comment, and for telling a nibble
// image's size; a longer file is read this far.
constexpr std::size_t MOST_READ = std::size_t{512} * 1024;

// Static for the same reason as in skewdisk: no stack or heap for images.
unsigned char file_bytes[MOST_READ];
disk_image rbf_image;
disk_image scratch;
check_result checked;

void show_usage(std::FILE *out)
{
    (void)std::fputs("Usage: skewdisk-identify [--check] [--] IMAGE...\n"
                     "\n"
                     "Tells for each IMAGE whether it holds an OS-9 disk in RBF order (convert it\n"
                     "with \"skewdisk IMAGE OUT -a\" for Apple ][) or in Apple ][ \"The Mill\" order\n"
                     "(convert it with \"skewdisk IMAGE OUT -o\" for RBF), or in a form that skewdisk\n"
                     "does not convert as it stands: ProDOS order, or a 2MG file.\n"
                     "\n"
                     "  --check   also check each volume's file system against its allocation map\n"
                     "\n"
                     "Exit status: 0 if every image is an OS-9 disk that skewdisk converts as it\n"
                     "stands, 1 if any could not be read or the command line is wrong, 2 if any\n"
                     "is not recognised as an OS-9 disk or is ambiguous, 3 if any is an OS-9 disk\n"
                     "in ProDOS order or in a 2MG file, 4 if --check found any volume damaged.\n"
                     "With several images the gravest counts, in the order 1, 4, 2, 3.\n",
                     out);
}

int cannot_read(const char *file_name, const char *reason)
{
    (void)std::fprintf(stderr, "%s: cannot be read: %s\n", file_name, reason);
    return STATUS_UNREADABLE;
}

int identify(const char *file_name, bool check)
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
    const image_facts facts = identify_image(file_bytes, got, whole, rbf_image, scratch);
    if (facts.form == form_short) {
        return cannot_read(file_name, "not a 143,360-byte image");
    }
    int status = report_form(file_name, facts);
    if (check && (facts.form == form_bare || facts.form == form_2mg)) {
        check_volume(rbf_image, &checked);
        status = graver(status, report_check(file_name, checked));
    }
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // Options come before the names, or among them, until "--".
    bool check = false;
    bool names_only = false;
    int names = 0;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (names_only || argument[0] != '-' || argument[1] == '\0') {
            ++names;
        } else if (std::strcmp(argument, "--") == 0) {
            names_only = true;
        } else if (std::strcmp(argument, "--check") == 0) {
            check = true;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            show_usage(stdout);
            return std::fflush(stdout) == 0 ? STATUS_CONVERTIBLE : STATUS_UNREADABLE;
        } else if (std::strcmp(argument, "--version") == 0) {
            (void)std::puts("skewdisk-identify " SKEWDISK_VERSION);
            return std::fflush(stdout) == 0 ? STATUS_CONVERTIBLE : STATUS_UNREADABLE;
        } else {
            (void)std::fprintf(stderr, "skewdisk-identify: unknown option %s\n", argument);
            show_usage(stderr);
            return STATUS_UNREADABLE;
        }
    }
    if (names == 0) {
        show_usage(stderr);
        return STATUS_UNREADABLE;
    }

    int status = STATUS_CONVERTIBLE;
    names_only = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (!names_only && argument[0] == '-' && argument[1] != '\0') {
            names_only = std::strcmp(argument, "--") == 0;
            continue;
        }
        status = graver(status, identify(argument, check));
    }
    // A report that could not be written is no report.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        (void)std::fprintf(stderr, "skewdisk-identify: cannot write the report: %s\n", std::strerror(errno));
        return STATUS_UNREADABLE;
    }
    return status;
}
