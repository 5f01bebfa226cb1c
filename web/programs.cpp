// The page's one WebAssembly module holds the three programs, each with its own
// main, renamed by the build (web/CMakeLists.txt), and runs the one that
// its argv[0] names, as a shell runs a program by its name: their layers
// are compiled once, shared, and loaded once.
#include <cstring>

int skewdisk_main(int argc, char *argv[]);
int skewdisk_identify_main(int argc, char *argv[]);
int skewdisk_files_main(int argc, char *argv[]);

namespace {

// What a shell answers for a program it does not know.
constexpr int STATUS_NOT_FOUND = 127;

struct program {
    const char *name;
    int (*main)(int argc, char *argv[]);
};

constexpr program PROGRAMS[] = {
    {"skewdisk", skewdisk_main},
    {"skewdisk-identify", skewdisk_identify_main},
    {"skewdisk-files", skewdisk_files_main},
};

} // namespace

int main(int argc, char *argv[])
{
    for (const program &named : PROGRAMS) {
        if (argc > 0 && std::strcmp(argv[0], named.name) == 0) {
            return named.main(argc, argv);
        }
    }
    return STATUS_NOT_FOUND;
}
