// The host's folders as a reader of many files walks them: the names in a
// folder, what a name is, and where a link leads, so that a walk can keep
// inside the folder it was given; and a list of names read from a file or
// standard input, a line or a NUL-ended name at a time. What differs
// between systems is behind this.
#ifndef SKEWDISK_PLATFORM_FOLDER_NAMES_H
#define SKEWDISK_PLATFORM_FOLDER_NAMES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What a name on the host is, through a link where it is one.
enum host_kind : std::uint8_t {
    host_file,   // a regular file
    host_folder, // a directory
    host_other,  // a device, a pipe, a socket: nothing a walk reads
    host_absent, // error holds why, as POSIX names it
};

// Which file or folder a name leads to, the same through every name and
// link that leads there: device and file number, or on Windows the
// volume's serial number and the file index.
struct host_identity {
    std::uint64_t device;
    std::uint64_t node;
};

struct host_name_facts {
    host_kind kind;
    bool link; // the name itself is a symbolic link, or a junction
    host_identity identity;
    int error;
};

// What path names, links followed.
host_name_facts look_at_name(const char *path);

// The names in the folder at path, "." and ".." left out, appended to
// names in the order the system gives them; false and errno set where the
// folder could not be read.
bool folder_names(const char *path, std::vector<std::string> &names);

// The whole path that path leads to, every link followed, for telling
// whether a link leads out of a folder; false and errno set where it
// cannot be told.
bool final_path(const char *path, std::string &whole);

// What a walk puts between a folder's path and a name in it: '/', and on
// Windows '\'.
char folder_separator();

// True when c ends a folder's path as a separator does: '/', and on
// Windows '\' too.
bool is_separator(char c);

// A list of names, one a line, or each ended by a NUL where nul_ended;
// "-" reads standard input. A line's end is its line feed, and on Windows
// a carriage return before it too, which no name there may hold.
struct names_list {
    std::FILE *file = nullptr;
    bool nul_ended = false;
    bool standard_input = false;
};

// False and errno set where the list could not be opened.
bool open_names_list(const char *path, bool nul_ended, names_list &list);

enum next_name_result : std::uint8_t { name_taken, names_ended, names_failed };

// The next name of the list into name; an empty line is no name.
// names_failed with errno set where the list could not be read.
next_name_result next_name(names_list &list, std::string &name);

void close_names_list(names_list &list);

#endif
