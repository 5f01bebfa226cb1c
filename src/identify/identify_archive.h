// The members of a .zip, a .tar, a .gz or a .tar.gz, read through
// libarchive into memory within bounds, so that a bomb or a cut archive
// is told of rather than followed: each member is handed on as a file of
// its own, and an archive inside an archive is read, one level deep.
#ifndef SKEWDISK_IDENTIFY_IDENTIFY_ARCHIVE_H
#define SKEWDISK_IDENTIFY_IDENTIFY_ARCHIVE_H

#include "identify/identify_walk.h"

#include <cstddef>
#include <cstdint>
#include <span>

// More than any disk image of the forms read needs, and no more than a
// machine may be asked for: a member that expands past this is not read,
// nor anything of an archive that expands past the other.
constexpr std::size_t MOST_MEMBER_BYTES = std::size_t{1} << 20U;
constexpr std::uint64_t MOST_ARCHIVE_BYTES = std::uint64_t{64} << 20U;

// True where this build reads archives; one made without libarchive
// (SKEWDISK_ARCHIVES off) reads an archive as any other file, and the
// rest of this is not in it.
#ifndef SKEWDISK_ARCHIVES
#define SKEWDISK_ARCHIVES 0
#endif
constexpr bool archives_read()
{
    return SKEWDISK_ARCHIVES != 0;
}

// True when the first bytes of a file are those of an archive this build
// reads: a zip's, a gzip's or a tar's.
bool is_archive(std::span<const unsigned char> first);

// Reads the archive whose path is name.path, of which held is what was
// read (all of it when whole; else it is read again from the path), and
// hands each member to hooks. Returns the gravest status.
int read_archive(const report_name &name, std::span<const unsigned char> held, bool whole, const walk_hooks &hooks);

#endif
