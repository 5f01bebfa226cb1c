// skewdisk-identify: tells which sector order each named OS-9 disk image is
// in, so that it can be converted in the right direction.
#include "image_conversion.h"
#include "volume_order.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef SKEWDISK_VERSION
#error "SKEWDISK_VERSION must be set by the build"
#endif

namespace {

constexpr int STATUS_RECOGNISED = 0;
constexpr int STATUS_UNREADABLE = 1; // also a wrong command line
constexpr int STATUS_UNRECOGNISED = 2;

// Static for the same reason as in skewdisk: no stack or heap for images.
disk_image image;
disk_image scratch;

void show_usage(std::FILE *out)
{
    (void)std::fputs("Usage: skewdisk-identify IMAGE...\n"
                     "\n"
                     "Tells for each IMAGE whether it holds an OS-9 disk in RBF order (convert it\n"
                     "with \"skewdisk IMAGE OUT -a\" for Apple ][) or in Apple ][ \"The Mill\" order\n"
                     "(convert it with \"skewdisk IMAGE OUT -o\" for RBF).\n"
                     "\n"
                     "Exit status: 0 if every image was recognised, 1 if any could not be read,\n"
                     "2 if any was read but not recognised.\n",
                     out);
}

// The name comes from the image: control characters are shown as '?' so
// that a crafted disk cannot send escape sequences to the terminal.
void make_printable(char *name)
{
    constexpr char FIRST_PRINTABLE = ' ';
    constexpr char DELETE = '\x7f';
    for (; *name != '\0'; ++name) {
        if (*name < FIRST_PRINTABLE || *name == DELETE) {
            *name = '?';
        }
    }
}

int cannot_read(const char *file_name, const char *reason)
{
    (void)std::fprintf(stderr, "%s: cannot be read: %s\n", file_name, reason);
    return STATUS_UNREADABLE;
}

int identify(const char *file_name)
{
    std::FILE *file = std::fopen(file_name, "rb");
    if (file == nullptr) {
        return cannot_read(file_name, std::strerror(errno));
    }
    const std::size_t got = std::fread(image, 1, TOTAL_BYTES, file);
    const int read_error = std::ferror(file) != 0 ? errno : 0;
    (void)std::fclose(file);
    if (read_error != 0) {
        return cannot_read(file_name, std::strerror(read_error));
    }
    if (got != TOTAL_BYTES) {
        return cannot_read(file_name, "not a 143,360-byte image");
    }

    rbf_volume volume{};
    const image_order order = identify_order(image, scratch, &volume);
    make_printable(volume.name);
    switch (order) {
    case order_RBF:
    case order_apple:
        (void)std::printf("%s: %s, OS-9 volume \"%s\", %u sectors\n", file_name,
                          order == order_RBF ? "RBF order" : "Apple ][ \"The Mill\" order", volume.name,
                          static_cast<unsigned>(volume.total_sectors));
        return STATUS_RECOGNISED;
    case order_ambiguous:
        (void)std::printf("%s: ambiguous, an OS-9 volume in both RBF and Apple ][ \"The Mill\" order\n", file_name);
        return STATUS_UNRECOGNISED;
    case order_unknown:
        break;
    }
    (void)std::printf("%s: not recognised as an OS-9 disk\n", file_name);
    return STATUS_UNRECOGNISED;
}

} // namespace

int main(int argc, char *argv[])
{
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        const char *option = argv[first];
        if (std::strcmp(option, "--") == 0) {
            ++first;
            break;
        }
        if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
            show_usage(stdout);
            return STATUS_RECOGNISED;
        }
        if (std::strcmp(option, "--version") == 0) {
            (void)std::puts("skewdisk-identify " SKEWDISK_VERSION);
            return STATUS_RECOGNISED;
        }
        (void)std::fprintf(stderr, "skewdisk-identify: unknown option %s\n", option);
        show_usage(stderr);
        return STATUS_UNREADABLE;
    }
    if (first == argc) {
        show_usage(stderr);
        return STATUS_UNREADABLE;
    }

    bool unreadable = false;
    bool unrecognised = false;
    for (int i = first; i < argc; ++i) {
        const int status = identify(argv[i]);
        unreadable = unreadable || status == STATUS_UNREADABLE;
        unrecognised = unrecognised || status == STATUS_UNRECOGNISED;
    }
    // A file that could not be read is the graver news.
    if (unreadable) {
        return STATUS_UNREADABLE;
    }
    return unrecognised ? STATUS_UNRECOGNISED : STATUS_RECOGNISED;
}
