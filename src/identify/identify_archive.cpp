// Every byte a member expands to is read and counted, never skipped
// unseen: skipping a member of a .tar.gz expands it all the same, so a
// bomb is bounded by what is counted, not by what a header claims.
#include "identify/identify_archive.h"

#include "identify/identify_status.h"
#include "platform/folder_names.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <string>

namespace {

enum archive_kind : std::uint8_t { archive_none, archive_zip, archive_gzip, archive_tar };

constexpr std::size_t TAR_MAGIC_AT = 257; // "ustar", of POSIX and GNU tar alike
constexpr std::size_t BLOCK_BYTES = 65536;
constexpr int INNER_LEVEL = 1;

// A member read whole, at each level: the outer archive's, and the inner's
// read from the first.
unsigned char members[INNER_LEVEL + 1][MOST_MEMBER_BYTES + 1];

archive_kind kind_of(std::span<const unsigned char> first)
{
    const auto begins = [first](std::size_t at, const char *magic) {
        const std::size_t size = std::strlen(magic);
        return first.size() >= at + size && std::memcmp(first.data() + at, magic, size) == 0;
    };
    if (begins(0, "PK\x03\x04") || begins(0, "PK\x05\x06")) {
        return archive_zip;
    }
    if (begins(0, "\x1f\x8b")) {
        return archive_gzip;
    }
    return begins(TAR_MAGIC_AT, "ustar") ? archive_tar : archive_none;
}

// What a gzip that holds one file calls it: its own name, "disk.dsk.gz"
// as "disk.dsk", as gunzip names what it makes.
std::string gunzipped_name(const char *path)
{
    std::string name = path;
    for (std::size_t at = name.size(); at > 0; --at) {
        if (is_separator(name[at - 1])) {
            name.erase(0, at);
            break;
        }
    }
    constexpr std::size_t SUFFIX = 3; // ".gz"
    if (name.size() > SUFFIX && name.compare(name.size() - SUFFIX, SUFFIX, ".gz") == 0) {
        name.resize(name.size() - SUFFIX);
    }
    return name;
}

// One archive being read, where it is to be opened from, and what the
// whole file has expanded to so far.
struct archive_read {
    const report_name *outer; // the archive's own name
    int level;
    std::uint64_t *expanded;
    const walk_hooks *hooks;
    archive_kind kind;
    std::span<const unsigned char> held; // all of it, where whole
    bool whole;                          // else it is opened by its path
};

int archive_trouble(const archive_read &reading, trouble_kind kind, const char *detail, std::size_t read)
{
    return reading.hooks->trouble(*reading.outer, walk_trouble{kind, 0, detail, read});
}

struct member_bytes {
    std::size_t size;
    bool too_large;
    bool too_much; // the archive past its bound: nothing more is read
    bool failed;
};

// Reads the member the archive stands at into bytes, and what is past
// the bound to nowhere, counting all of it.
member_bytes read_member(archive *source, unsigned char *bytes, std::uint64_t &expanded)
{
    member_bytes got{0, false, false, false};
    for (;;) {
        const std::size_t room = got.size < MOST_MEMBER_BYTES + 1 ? MOST_MEMBER_BYTES + 1 - got.size : 0;
        static unsigned char past[BLOCK_BYTES];
        unsigned char *into = room > 0 ? bytes + got.size : past;
        const la_ssize_t read = archive_read_data(source, into, room > 0 ? std::min(room, BLOCK_BYTES) : BLOCK_BYTES);
        if (read < 0) {
            got.failed = true;
            return got;
        }
        if (read == 0) {
            return got;
        }
        expanded += static_cast<std::uint64_t>(read);
        if (room > 0) {
            got.size += static_cast<std::size_t>(read);
        }
        got.too_large = got.size > MOST_MEMBER_BYTES;
        if (expanded > MOST_ARCHIVE_BYTES) {
            got.too_much = true;
            return got;
        }
    }
}

int read_members(archive *source, const archive_read &reading, bool one_file);

// Opens the archive as reading says; a gzip as a tar or as one file,
// or as one file alone.
archive *open_archive(const archive_read &reading, bool one_file, int &opened)
{
    archive *source = archive_read_new();
    if (reading.kind == archive_zip) {
        (void)archive_read_support_format_zip(source);
    } else {
        (void)archive_read_support_filter_gzip(source);
        if (!one_file) {
            (void)archive_read_support_format_tar(source);
        }
        if (reading.kind == archive_gzip) {
            (void)archive_read_support_format_raw(source);
        }
    }
    opened = reading.whole ? archive_read_open_memory(source, reading.held.data(), reading.held.size())
                           : archive_read_open_filename(source, reading.outer->path, BLOCK_BYTES);
    return source;
}

int read_opened(const archive_read &reading, bool one_file = false)
{
    int opened = ARCHIVE_OK;
    archive *source = open_archive(reading, one_file, opened);
    const int status = opened == ARCHIVE_OK
                           ? read_members(source, reading, one_file)
                           : archive_trouble(reading, trouble_archive_damaged, archive_error_string(source), 0);
    (void)archive_read_free(source);
    return status;
}

// The member's name as the text names it, and as the report of it holds it.
struct member_name {
    std::string path;
    std::string member;
    report_name name;
};

void name_member(const archive_read &reading, const char *member, member_name &named)
{
    const report_name &outer = *reading.outer;
    named.member = member;
    named.path = outer.path;
    named.path += '!';
    named.path += member;
    if (reading.level == 0) {
        named.name = report_name{named.path.c_str(), outer.path, named.member.c_str(), nullptr};
    } else {
        named.name = report_name{named.path.c_str(), outer.archive, outer.member, named.member.c_str()};
    }
}

int read_members(archive *source, const archive_read &reading, bool one_file)
{
    int status = STATUS_CONVERTIBLE;
    std::size_t read = 0;
    unsigned char *bytes = members[reading.level];
    member_name named;
    for (;;) {
        archive_entry *entry = nullptr;
        const int next = archive_read_next_header(source, &entry);
        if (next == ARCHIVE_EOF && read == 0 && reading.kind == archive_gzip && !one_file) {
            // Blocks of zeros end a tar: a gzip of a file that begins
            // with them, as a blank disk does, is that file.
            return read_opened(reading, true);
        }
        if (next == ARCHIVE_EOF) {
            break;
        }
        if (next < ARCHIVE_WARN) {
            return graver(status,
                          archive_trouble(reading, trouble_archive_damaged, archive_error_string(source), read));
        }
        if (archive_entry_filetype(entry) != AE_IFREG) {
            continue;
        }
        const char *member = archive_entry_pathname(entry);
        std::string gunzipped;
        if (archive_format(source) == ARCHIVE_FORMAT_RAW) {
            const report_name &outer = *reading.outer;
            gunzipped = gunzipped_name(outer.member != nullptr ? outer.member : outer.path);
            member = gunzipped.c_str();
        }
        name_member(reading, member != nullptr ? member : "", named);
        const member_bytes got = read_member(source, bytes, *reading.expanded);
        ++read;
        if (got.failed) {
            return graver(status,
                          archive_trouble(reading, trouble_archive_damaged, archive_error_string(source), read - 1));
        }
        if (got.too_large) {
            status = graver(status,
                            reading.hooks->trouble(named.name, walk_trouble{trouble_member_too_large, 0, nullptr, 0}));
        } else {
            const std::span<const unsigned char> held{bytes, got.size};
            if (!is_archive(held)) {
                status = graver(status, reading.hooks->image(named.name, held, true));
            } else if (reading.level == INNER_LEVEL) {
                status = graver(
                    status, reading.hooks->trouble(named.name, walk_trouble{trouble_archive_too_deep, 0, nullptr, 0}));
            } else {
                const archive_read deeper{&named.name, INNER_LEVEL, reading.expanded, reading.hooks, kind_of(held),
                                          held,        true};
                status = graver(status, read_opened(deeper));
            }
        }
        if (got.too_much) {
            return graver(status, archive_trouble(reading, trouble_archive_too_large, nullptr, read));
        }
    }
    if (read == 0) {
        status = graver(status, archive_trouble(reading, trouble_archive_empty, nullptr, 0));
    }
    return status;
}

} // namespace

bool is_archive(std::span<const unsigned char> first)
{
    return kind_of(first) != archive_none;
}

int read_archive(const report_name &name, std::span<const unsigned char> held, bool whole, const walk_hooks &hooks)
{
    std::uint64_t expanded = 0;
    return read_opened({&name, 0, &expanded, &hooks, kind_of(held), held, whole});
}
