/*
 * Tells on standard error why a file could not be used, in one line that starts with its name.
 * say_why turns an errno value into text and say_too_short a size, and both pass it to
 * say_why_text; say_why_not_replaced writes a longer line itself where a directory refused. Only
 * fail_because ends the run.
 */
#include "skewdisk/say_why.h"

#include "forms/byte_count.h"
#include "identify/shown_text.h"
#include "image_conversion/disk_geometry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// "skewdisk: FILE", the start of every line.
void begin_line(const char *file_name)
{
    // What standard output holds comes first where both reach one terminal.
    (void)std::fflush(stdout);
    (void)std::fputs("skewdisk: ", stderr);
    print_shown(stderr, file_name);
}

const char *system_reason(int error)
{
    // strerror would word 0 as success, which is no reason for a failure.
    return error != 0 ? std::strerror(error) : "the system gave no reason";
}

} // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the name, then why
void say_why_text(const char *file_name, const char *reason)
{
    begin_line(file_name);
    (void)std::fprintf(stderr, ": %s\n", reason);
}

void say_why_not_replaced(const char *file_name, const replace_refusal &refusal, int error)
{
    if (!refusal.by_directory) {
        say_why(file_name, error);
        return;
    }
    begin_line(file_name);
    (void)std::fprintf(stderr, ": cannot be %s in its directory", refusal.replacing ? "replaced" : "created");
    // An empty directory name leaves out the comma too.
    if (refusal.directory[0] != '\0') {
        (void)std::fputs(", ", stderr);
        print_shown(stderr, refusal.directory);
    }
    (void)std::fprintf(stderr, ": %s\n", system_reason(error));
}

void say_why(const char *file_name, int error)
{
    say_why_text(file_name, system_reason(error));
}

void say_too_short(const char *file_name, std::size_t size)
{
    constexpr std::size_t REASON_BYTES = 96;
    char reason[REASON_BYTES];
    // Two buffers, as both counts must stand until snprintf has read them.
    byte_count_text held;
    byte_count_text image;
    (void)std::snprintf(reason, sizeof reason, "it holds %s bytes, and a disk image %s", write_byte_count(held, size),
                        write_byte_count(image, TOTAL_BYTES));
    say_why_text(file_name, reason);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): what failed, then which file
void fail_because(const char *message, const char *file_name, int error, bool verbose)
{
    std::puts(message);
    if (verbose) {
        say_why(file_name, error);
    }
    // exit flushes standard output, so message is not lost when verbose is off.
    std::exit(1);
}
