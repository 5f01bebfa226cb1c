// skewdisk: converts a 140 KB OS-9 disk image between the sector order of an
// Apple ][ "The Mill" OS9 DSK image and that of an OS-9 RBF DSK image.
#include "image_conversion.h"
#include "replace_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef SKEWDISK_VERSION
#error "SKEWDISK_VERSION must be set by the build"
#endif

enum action : std::uint32_t {
    toNone = 0,
    toMILL = 1, // to the Apple order
    toOS9 = 2,  // to the RBF order
};

void show_help();

namespace {

// Static storage: two whole images would be a large share of a small stack
// (Windows gives 1 MB), and they must never come from the heap.
disk_image source_buffer;
disk_image destination_buffer;

[[noreturn]] void fail(const char *message)
{
    std::puts(message);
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
    std::int32_t apple_interleave[SECTORS];
    std::memcpy(apple_interleave, APPLE_INTERLEAVE_VALUES, sizeof apple_interleave);
    action convert = toNone;

    if (argc != 4) {
        if (argc == 1) {
            std::puts("skewdisk " SKEWDISK_VERSION " - OS-9 disk image sector order converter");
        }
        show_help();
        return 1;
    }
    const char *source_file_name = argv[1];
    const char *destination_file_name = argv[2];
    const char *option = argv[3];

    if (std::strcmp(option, "-a") == 0) {
        convert = toMILL;
    } else if (std::strcmp(option, "-o") == 0) {
        convert = toOS9;
    } else {
        std::puts("\nERROR! Wrong Option. \n");
        show_help();
        return 1;
    }

    std::FILE *source_file = std::fopen(source_file_name, "rb");
    if (source_file == nullptr) {
        fail("\nERROR! Unable to Open Source File.");
    }
    // A longer file is accepted: only its first image is read.
    if (std::fread(source_buffer, TOTAL_BYTES, 1, source_file) != 1) {
        fail("\nERROR! Unable to read Source File.");
    }

    if (convert == toMILL) {
        convert_to_apple(source_buffer, destination_buffer, apple_interleave);
    } else {
        convert_to_OS9(source_buffer, destination_buffer, apple_interleave);
    }

    // The source stays open until then: converted in place, a longer file
    // keeps what follows the image.
    switch (replace_file(destination_file_name, &destination_buffer[0][0][0], TOTAL_BYTES, source_file, true)) {
    case replace_done:
        break;
    case replace_no_open:
        fail("\nERROR! Unable to Open Destination File.");
    case replace_no_write:
        fail("\nERROR! Unable to Write Destination File Write.");
    }
    return 0;
}
