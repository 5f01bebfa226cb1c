/*
 * Applies one request to the volume image held in memory: adding host files, making a directory or
 * deleting an entry. change_volume reads the date, then add_files or make_or_delete resolves the
 * path on the volume and passes the directory's descriptor on to the call that makes the change.
 * Each failure is printed where it is found, so a false result needs no further message. It may
 * leave earlier files of the same request added in memory, so the image must be written back only
 * after true.
 */
#include "files/files_change.h"

#include "files/files_dates.h"
#include "files/files_faults.h"
#include "files/files_messages.h"
#include "files/line_ends.h"
#include "files/volume_paths.h"
#include "identify/shown_text.h"
#include "rbf/printable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

namespace {

// A host's file one byte larger than any volume holds is too large.
file_buffer host_bytes;
// Takes the byte read beyond a full host_bytes, which tells a file that just fits from one that is
// larger.
unsigned char one_more;
// As large as host_bytes, which is enough as long as the conversion yields no more bytes than it
// is given.
unsigned char as_text[sizeof host_bytes];

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the host's file, then what is said of it
void say_of_host_file(const char *host, const char *what)
{
    (void)std::fputs("skewdisk-files: ", stderr);
    print_shown(stderr, host);
    (void)std::fprintf(stderr, ": %s\n", what);
}

// The last name of a host's path, which the file takes on the volume.
const char *base_name(const char *path)
{
    // Moves past each separator found, so "a/b/c" ends at "c", a path without one is returned
    // whole, and "a/" gives an empty name.
    const char *name = path;
    for (const char *at = path; *at != '\0'; ++at) {
#if defined(_WIN32)
        // A colon counts only as the second character, after a drive letter: "C:file" gives
        // "file".
        const bool separator = *at == '/' || *at == '\\' || (at == path + 1 && *at == ':');
#else
        const bool separator = *at == '/';
#endif
        if (separator) {
            name = at + 1;
        }
    }
    return name;
}

// Reads the host's file whole; false, having said why, when it cannot be
// read or is larger than any volume.
bool read_host_file(const char *host, std::uint32_t &size)
{
    std::FILE *file = std::fopen(host, "rb");
    if (file == nullptr) {
        say_of_host_file(host, std::strerror(errno));
        return false;
    }
    const std::size_t got = std::fread(host_bytes, 1, sizeof host_bytes, file);
    // errno is kept before fclose, which may change it.
    const int error = std::ferror(file) != 0 ? errno : 0;
    // Only a file that filled the room may hold more.
    const bool more = error == 0 && got == sizeof host_bytes && std::fread(&one_more, 1, 1, file) == 1;
    (void)std::fclose(file);
    if (error != 0) {
        say_of_host_file(host, std::strerror(error));
        return false;
    }
    if (more) {
        say_of_host_file(host, "not added: it is larger than an OS-9 volume of 40 tracks holds");
        return false;
    }
    size = static_cast<std::uint32_t>(got);
    return true;
}

rbf_files volume_of(const volume_change &change)
{
    // Opened anew at each call, so a path is resolved on the image as the files added before have
    // left it. The result can be dropped because main has already refused an image that does not
    // open.
    rbf_files volume{};
    (void)open_files(change.image, change.image_sectors, change.lost, volume);
    return volume;
}

// "skewdisk-files: IMAGE: PATH: what": the path as the user gave it.
void say_refused(const change_request &request, const char *path, const files_fault &fault)
{
    fault_words words;
    char shown[TREE_PATH_BYTES];
    (void)copy_printable(path, shown, sizeof shown);
    say_of_image(request.image, "%s: %s", shown, describe_files_fault(fault, words));
}

// Adds the files in the order given and stops at the first that fails. The directory is resolved
// again for each file, since the add before it may have changed the volume.
bool add_files(volume_change &change, const change_request &request, const file_date &date)
{
    static resolved_path into;
    // No directory given becomes the empty path, so one call of resolve_path serves both cases.
    const char *into_path = request.into != nullptr ? request.into : "";
    for (int i = 0; i < request.name_count; ++i) {
        const char *host = request.names[i];
        std::uint32_t size = 0;
        if (!read_host_file(host, size)) {
            return false;
        }
        const unsigned char *data = host_bytes;
        if (request.text) {
            // From here size counts the converted bytes, and data must point at as_text to agree
            // with it.
            size = static_cast<std::uint32_t>(text_from_host({host_bytes, size}, as_text));
            data = as_text;
        }
        files_fault told = resolve_path(volume_of(change), into_path, into);
        // The root is accepted without a look at its entry; anything else must have the directory
        // attribute.
        if (told.kind == files_ok && !into.root && !is_directory(into.entry.fields)) {
            told = {files_not_directory, into.descriptor};
        }
        if (told.kind != files_ok) {
            say_refused(request, into_path, told);
            return false;
        }
        const char *name = base_name(host);
        new_entry entry{};
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, read unsigned
        entry.name = reinterpret_cast<const unsigned char *>(name);
        entry.name_length = std::strlen(name);
        entry.attributes = request.attributes;
        entry.date = date;
        std::uint32_t made = 0;
        told = add_file(change, into.descriptor, entry, data, size, made);
        if (told.kind != files_ok) {
            fault_words words;
            // The sizeof counts the prefix and its closing null, so words that fit
            // FAULT_WORDS_BYTES are not cut.
            char what[FAULT_WORDS_BYTES + sizeof "not added: "];
            (void)std::snprintf(what, sizeof what, "not added: %s", describe_files_fault(told, words));
            say_of_host_file(host, what);
            return false;
        }
    }
    return true;
}

// Any kind but change_mkdir is handled as a delete. Only names[0] is used, so the request must
// hold at least one name.
bool make_or_delete(volume_change &change, const change_request &request, const file_date &date)
{
    static resolved_path parent;
    const char *path = request.names[0];
    std::span<const char> name;
    files_fault told = resolve_parent(volume_of(change), path, parent, name);
    // The path has no last name to look up in a parent, so this gets its own message rather than
    // the words for the fault.
    if (told.kind == files_name_empty) {
        say_of_image(request.image, "/: the root directory is no entry of a directory, to be %s",
                     request.kind == change_mkdir ? "made" : "deleted");
        return false;
    }
    if (told.kind == files_ok && request.kind == change_mkdir) {
        new_entry entry{};
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, read unsigned
        entry.name = reinterpret_cast<const unsigned char *>(name.data());
        entry.name_length = name.size();
        entry.attributes = DIRECTORY_ATTRIBUTES;
        entry.date = date;
        std::uint32_t made = 0;
        told = make_directory(change, parent.descriptor, entry, made);
    } else if (told.kind == files_ok) {
        file_name last{};
        // Checked before the copy, which would otherwise run past the room for a name. No entry
        // can hold so long a name, so it is reported as not found.
        if (name.size() > ENTRY_NAME_BYTES) {
            told = {files_not_found, parent.descriptor};
        } else {
            std::memcpy(last.bytes, name.data(), name.size());
            last.length = name.size();
            told = delete_entry(change, parent.descriptor, last, request.recursive);
        }
    }
    if (told.kind != files_ok) {
        say_refused(request, path, told);
        return false;
    }
    return true;
}

} // namespace

bool change_volume(volume_change &change, const change_request &request)
{
    // Read once and before any change, so all files of one request carry the same date, and a
    // clock that fails leaves the volume untouched. This holds for a delete too, though
    // delete_entry takes no date.
    file_date date{};
    switch (date_now(date)) {
    case clock_read:
        break;
    case clock_bad_epoch:
        say_of_image(request.image, "not changed: SOURCE_DATE_EPOCH is set, but not to a count of seconds");
        return false;
    case clock_unread:
        say_of_image(request.image, "not changed: the clock could not be read, to date the change");
        return false;
    }
    return request.kind == change_add ? add_files(change, request, date) : make_or_delete(change, request, date);
}
