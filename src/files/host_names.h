// A name from the volume made one the host can hold: OS-9 allows bytes in
// a name that a host forbids or reads otherwise ('/', NUL, and on Windows
// <>:"\|?*, controls, a trailing dot or blank, and the devices' names), and
// "." and ".." name no file of their own on any host.
#ifndef SKEWDISK_FILES_HOST_NAMES_H
#define SKEWDISK_FILES_HOST_NAMES_H

#include "rbf/rbf_records.h"

#include <cstddef>

enum host_rules {
    rules_posix,
    rules_windows,
};

#if defined(_WIN32)
constexpr host_rules HOST_RULES = rules_windows;
#else
constexpr host_rules HOST_RULES = rules_posix;
#endif

// A name and the '_' that may go before it, and its end.
constexpr std::size_t HOST_NAME_BYTES = ENTRY_NAME_BYTES + 2;
using host_name = char[HOST_NAME_BYTES];

// Writes name as the host may hold it, each byte it would not take as
// '_', and a device's name with '_' before it; true when that changed it.
bool make_host_name(const file_name &name, host_rules rules, host_name &out);

// True when two host names would name one file on a host that does not
// tell case apart (Windows, macOS): each ASCII letter in any case.
bool same_host_name(const char *a, const char *b);

#endif
