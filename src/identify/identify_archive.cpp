// Every byte a member expands to is read and counted, never skipped
// unseen: skipping a member of a .tar.gz expands it all the same, so a
// bomb is bounded by what is counted, not by what a header claims.
#include "identify/identify_archive.h"

#include "identify/identify_status.h"
#include "platform/folder_names.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <initializer_list>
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

// The member's name as the text names it, and as the report of it holds it.
struct member_name {
    std::string path;
    std::string member;
    report_name name{};
};

// Names the member the archive stands at: a gzip's one file by the
// gzip's own name.
void name_member(archive *source, archive_entry *entry, const archive_read &reading, member_name &named)
{
    const report_name &outer = *reading.outer;
    const char *member = archive_entry_pathname(entry);
    named.member = member != nullptr ? member : "";
    if (archive_format(source) == ARCHIVE_FORMAT_RAW) {
        named.member = gunzipped_name(outer.member != nullptr ? outer.member : outer.path);
    }
    named.path = outer.path;
    named.path += '!';
    named.path += named.member;
    if (reading.level == 0) {
        named.name = report_name{named.path.c_str(), outer.path, named.member.c_str(), nullptr};
    } else {
        named.name = report_name{named.path.c_str(), outer.archive, outer.member, named.member.c_str()};
    }
}

int member_trouble(const member_name &named, const archive_read &reading, trouble_kind kind)
{
    return reading.hooks->trouble(named.name, walk_trouble{kind, 0, nullptr, 0});
}

// How the members of an archive went.
struct members_read {
    int status;
    std::size_t files;
    bool ended_at_once; // the first header was the end: of a gzip, no tar
};

// Reads each member of the archive opened as source, and hands it on; an
// archive among them goes to inner, which reads it as an archive one
// level down, or refuses it.
using inner_reader = int (*)(const member_name &named, std::span<const unsigned char> held,
                             const archive_read &reading);

members_read read_members(archive *source, const archive_read &reading, inner_reader inner)
{
    members_read done{STATUS_CONVERTIBLE, 0, false};
    unsigned char *bytes = members[reading.level];
    member_name named;
    archive_entry *entry = nullptr;
    int next = ARCHIVE_OK;
    while ((next = archive_read_next_header(source, &entry)) != ARCHIVE_EOF) {
        if (next < ARCHIVE_WARN) {
            const char *why = archive_error_string(source);
            done.status = graver(done.status, archive_trouble(reading, trouble_archive_damaged, why, done.files));
            return done;
        }
        if (archive_entry_filetype(entry) != AE_IFREG) {
            continue;
        }
        name_member(source, entry, reading, named);
        const member_bytes got = read_member(source, bytes, *reading.expanded);
        if (got.failed) {
            const char *why = archive_error_string(source);
            done.status = graver(done.status, archive_trouble(reading, trouble_archive_damaged, why, done.files));
            return done;
        }
        ++done.files;
        const std::span<const unsigned char> held{bytes, got.size};
        const int status = got.too_large      ? member_trouble(named, reading, trouble_member_too_large)
                           : is_archive(held) ? inner(named, held, reading)
                                              : reading.hooks->image(named.name, held, true);
        done.status = graver(done.status, status);
        if (got.too_much) {
            done.status = graver(done.status, archive_trouble(reading, trouble_archive_too_large, nullptr, done.files));
            return done;
        }
    }
    done.ended_at_once = done.files == 0;
    return done;
}

// Reads the archive reading names; a gzip whose tar ended at once is read
// again as the one file it holds: blocks of zeros end a tar, and a blank
// disk begins with them.
int read_whole_archive(const archive_read &reading, inner_reader inner)
{
    members_read done{STATUS_CONVERTIBLE, 0, false};
    for (const bool one_file : {false, true}) {
        int opened = ARCHIVE_OK;
        archive *source = open_archive(reading, one_file, opened);
        if (opened != ARCHIVE_OK) {
            done.status = archive_trouble(reading, trouble_archive_damaged, archive_error_string(source), 0);
            (void)archive_read_free(source);
            return done.status;
        }
        done = read_members(source, reading, inner);
        (void)archive_read_free(source);
        if (!done.ended_at_once || reading.kind != archive_gzip) {
            break;
        }
    }
    if (done.files == 0 && done.status == STATUS_CONVERTIBLE) {
        return archive_trouble(reading, trouble_archive_empty, nullptr, 0);
    }
    return done.status;
}

// An archive inside an archive inside an archive.
int refuse_deeper(const member_name &named, std::span<const unsigned char> /*held*/, const archive_read &reading)
{
    return member_trouble(named, reading, trouble_archive_too_deep);
}

// An archive inside an archive: read from the member's bytes, its own
// archives refused.
int read_inner(const member_name &named, std::span<const unsigned char> held, const archive_read &reading)
{
    const archive_read inner{&named.name, INNER_LEVEL, reading.expanded, reading.hooks, kind_of(held), held, true};
    return read_whole_archive(inner, refuse_deeper);
}

} // namespace

bool is_archive(std::span<const unsigned char> first)
{
    return kind_of(first) != archive_none;
}

int read_archive(const report_name &name, std::span<const unsigned char> held, bool whole, const walk_hooks &hooks)
{
    std::uint64_t expanded = 0;
    return read_whole_archive({&name, 0, &expanded, &hooks, kind_of(held), held, whole}, read_inner);
}
