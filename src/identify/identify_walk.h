// The files skewdisk-identify reads, from the names it is given: a file
// as it is, a folder's files with -r, sorted by name, and the members of
// an archive (identify_archive.h), each read whole into memory and handed
// to the caller, with the name a report gives it; and what stood in the
// way of reading one.
#ifndef SKEWDISK_IDENTIFY_IDENTIFY_WALK_H
#define SKEWDISK_IDENTIFY_IDENTIFY_WALK_H

#include <cstddef>
#include <cstdint>
#include <span>

// What a report is of: a file, or a member of an archive, of one that is
// itself a member at the most.
struct report_name {
    const char *path;         // as the text names it: "games.zip!disk.dsk"
    const char *archive;      // the archive's path, for a member; null for a file
    const char *member;       // its name in the archive, or the inner archive's
    const char *inner_member; // a member of the inner archive: its name there; null
};

// Folders inside a folder given, at the most: a deeper one is not read.
constexpr std::size_t MOST_FOLDER_DEPTH = 64;

// What kept a name from being read as an image.
enum trouble_kind : std::uint8_t {
    trouble_unreadable,        // could not be opened or read: error says why
    trouble_folder,            // a folder, named without -r
    trouble_folders_too_deep,  // nested more than MOST_FOLDER_DEPTH deep
    trouble_member_too_large,  // a member that expands past MOST_MEMBER_BYTES
    trouble_archive_too_large, // an archive that expands past MOST_ARCHIVE_BYTES: no more was read
    trouble_archive_damaged,   // cut short or corrupt: detail says how; the members before count
    trouble_archive_too_deep,  // an archive in an archive in an archive
    trouble_archive_empty,     // an archive that holds no file
};

struct walk_trouble {
    trouble_kind kind;
    int error;           // of trouble_unreadable
    const char *detail;  // of trouble_archive_damaged: the library's words
    std::size_t members; // of an archive: the files read before the fault
};

// What the caller does with each file read, and with each name that could
// not be: each gives the status of that file alone.
struct walk_hooks {
    int (*image)(const report_name &name, std::span<const unsigned char> bytes, bool whole);
    int (*trouble)(const report_name &name, const walk_trouble &trouble);
};

// Reads what given names, as the user gave it, a folder's files too when
// recursive: a link inside the folder is followed, one out of it is not,
// and no folder is read twice, so that no link can lead the walk in a
// loop. Returns the gravest status of the files read (identify_status.h).
int walk_given(const char *given, bool recursive, const walk_hooks &hooks);

#endif
