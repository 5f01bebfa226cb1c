// The list of names is read as bytes, whatever the system: a name is what
// its bytes are, and on Windows standard input is put in binary mode, so
// that its C runtime neither drops carriage returns nor ends the list at
// a Ctrl-Z.
#include "platform/folder_names.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

bool open_names_list(const char *path, bool nul_ended, names_list &list)
{
    list.nul_ended = nul_ended;
    list.standard_input = std::strcmp(path, "-") == 0;
    if (list.standard_input) {
#ifdef _WIN32
        (void)_setmode(_fileno(stdin), _O_BINARY);
#endif
        list.file = stdin;
        return true;
    }
    list.file = std::fopen(path, "rb");
    return list.file != nullptr;
}

next_name_result next_name(names_list &list, std::string &name)
{
    const int end = list.nul_ended ? 0 : static_cast<unsigned char>('\n');
    name.clear();
    for (;;) {
        const int c = std::getc(list.file);
        if (c == EOF && std::ferror(list.file) != 0) {
            return names_failed;
        }
        if (c != EOF && c != end) {
            name.push_back(static_cast<char>(c));
            continue;
        }
#ifdef _WIN32
        if (!list.nul_ended && !name.empty() && name.back() == '\r') {
            name.pop_back();
        }
#endif
        if (!name.empty()) {
            return name_taken;
        }
        if (c == EOF) {
            return names_ended;
        }
    }
}

void close_names_list(names_list &list)
{
    if (list.file != nullptr && !list.standard_input) {
        (void)std::fclose(list.file);
    }
    list.file = nullptr;
}
