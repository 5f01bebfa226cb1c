#include "files/files_messages.h"

#include "identify/shown_text.h"
#include "rbf/printable.h"

#include <algorithm>
#include <cstdarg>
#include <span>

namespace {

constexpr char PROGRAM[] = "skewdisk-files: ";
// What follows the names, at the most: a sentence with a path of the
// volume's in it, as the user gave it (TREE_PATH_BYTES, 19,200), or a name
// of the host's.
constexpr std::size_t REST_BYTES = 32768;
char rest[REST_BYTES]; // static: too much for a stack frame

// The words of a line after the names it begins with, and its end.
[[gnu::format(printf, 1, 0)]] void say_rest(const char *format, std::va_list arguments)
{
    (void)std::vsnprintf(rest, sizeof rest, format, arguments);
    (void)std::fputs(rest, stderr);
    (void)std::fputc('\n', stderr);
}

} // namespace

void print_volume_path(std::FILE *out, std::span<const char> path)
{
    if (path.empty()) {
        (void)std::fputc('/', out);
    }
    for (const char c : path) {
        (void)std::fputc(printable(static_cast<unsigned char>(c)), out);
    }
}

void write_lsn_list(const sector_set &lost, std::uint32_t count, char (&text)[LSN_LIST_BYTES])
{
    std::size_t length = 0;
    std::uint32_t said = 0;
    const auto add = [&text, &length](bool first, unsigned value) {
        const int wrote = std::snprintf(text + length, sizeof text - length, first ? "LSN %u" : ", %u", value);
        length = wrote > 0 ? std::min(sizeof text - 1, length + static_cast<std::size_t>(wrote)) : length;
    };
    text[0] = '\0';
    for (std::uint32_t lsn = 0; lsn < FILES_MOST_SECTORS && said < MOST_LSNS_SAID && said < count; ++lsn) {
        if (holds_sector(lost, lsn)) {
            add(said++ == 0, static_cast<unsigned>(lsn));
        }
    }
    if (count > said && length + 1 < sizeof text) {
        const int wrote =
            std::snprintf(text + length, sizeof text - length, " and %u more", static_cast<unsigned>(count - said));
        (void)wrote;
    }
}

// NOLINTNEXTLINE(cert-dcl50-cpp,bugprone-easily-swappable-parameters): printf's checks; the name, then the format
void say_of_image(const char *image, const char *format, ...)
{
    (void)std::fputs(PROGRAM, stderr);
    print_shown(stderr, image);
    (void)std::fputs(": ", stderr);
    std::va_list arguments;
    va_start(arguments, format);
    say_rest(format, arguments);
    va_end(arguments);
}

// NOLINTNEXTLINE(cert-dcl50-cpp): printf's checks
void say_of_path(const char *image, std::span<const char> path, const char *format, ...)
{
    (void)std::fputs(PROGRAM, stderr);
    print_shown(stderr, image);
    (void)std::fputs(": ", stderr);
    print_volume_path(stderr, path);
    (void)std::fputs(": ", stderr);
    std::va_list arguments;
    va_start(arguments, format);
    say_rest(format, arguments);
    va_end(arguments);
}
