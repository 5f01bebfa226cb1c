// Each directory of the host is entered relative to the one above it as
// that was opened (platform/host_files.h), so that whatever a volume's
// names hold, and whatever links are planted on the host, a file lands in
// the directory it belongs in or nowhere. A directory's time is set once
// its entries are written, as tar sets it.
#include "files/files_extract.h"

#include "files/files_dates.h"
#include "files/files_faults.h"
#include "files/files_listing.h"
#include "files/files_messages.h"
#include "files/files_status.h"
#include "files/host_names.h"
#include "files/line_ends.h"
#include "files/volume_paths.h"
#include "identify/shown_text.h"
#include "platform/host_files.h"
#include "rbf/printable.h"

#include <cerrno>
#include <cstring>
#include <span>

namespace {

struct extraction {
    const rbf_files *volume;
    const extract_request *request;
    int status;
    std::size_t prefix_length; // of the named directory's path, at the start of entry_path
};

// A directory of the host being filled, and the volume's that it holds.
struct open_level {
    host_directory host;
    bool made = false; // else its entries are not written
    std::uint32_t descriptor = 0;
    std::int64_t modified = NO_HOST_TIME;
};

// Static: a file, the same as text, a path, and a level for each
// directory of the deepest tree are far too much for a stack.
file_buffer bytes;
unsigned char as_text[2 * sizeof bytes];
shown_path entry_path;
open_level levels[TREE_MOST_DEPTH + 1];

void refuse(extraction &run)
{
    run.status = graver(run.status, FILES_REFUSED);
}

void lose(extraction &run)
{
    run.status = graver(run.status, FILES_LOST);
}

// What the host said, in words for a writer who planted a link.
const char *host_reason(int error)
{
    switch (error) {
    case ELOOP:
        return "a symbolic link of that name is there, and no link is followed";
    case ENOTDIR:
        return "a file of that name is there, not a directory";
    case EISDIR:
        return "a directory of that name is there";
    default:
        return std::strerror(error);
    }
}

void say(const extraction &run, const entry_view &view, const char *what)
{
    say_of_path(run.request->image, view.path, "%s", what);
}

void say_fault(extraction &run, const entry_view &view, const files_fault &fault)
{
    fault_words words;
    say(run, view, describe_files_fault(fault, words));
    lose(run);
}

// The host's name for the entry, said where it differs from the volume's.
void name_on_host(const extraction &run, const entry_view &view, host_name &name)
{
    if (make_host_name(*view.name, HOST_RULES, name)) {
        char shown[HOST_NAME_BYTES];
        (void)copy_printable(name, shown, sizeof shown);
        say_of_path(run.request->image, view.path, "written as %s, a name the host can hold", shown);
    }
}

// True when an entry of directory before index has name on the host too:
// the later is not written over the earlier.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the directory, then the entry's place in it
bool taken_before(const rbf_files &volume, std::uint32_t directory, std::uint32_t index, const host_name &name)
{
    directory_cursor cursor{};
    if (open_directory(volume, directory, cursor).kind != files_ok) {
        return false;
    }
    directory_entry other{};
    while (next_entry(volume, cursor, other) && other.index < index) {
        if (other.name.length > 0) {
            host_name theirs;
            (void)make_host_name(other.name, HOST_RULES, theirs);
            if (same_host_name(theirs, name)) {
                return true;
            }
        }
    }
    return false;
}

void write_file(extraction &run, const entry_view &view, const host_directory &into, const host_name &name)
{
    const extract_request &request = *run.request;
    char lost[LSN_LIST_BYTES] = "";
    if (view.lost_count > 0) {
        write_lsn_list(view.lost, view.lost_count, lost);
    }
    if (view.lost_count > 0 && !request.salvage) {
        say_of_path(request.image, view.path,
                    "not written: %s could not be read (--salvage writes it, each lost sector marked)", lost);
        lose(run);
        return;
    }
    std::uint32_t size = 0;
    const files_fault told = read_file(*run.volume, view.descriptor, bytes, size);
    if (told.kind != files_ok) {
        say_fault(run, view, told);
        return;
    }
    std::span<const unsigned char> data{bytes, size};
    if (request.text) {
        data = {as_text, text_to_host(data, HOST_CRLF, as_text)};
    }
    switch (write_host_file(into, name, data, request.overwrite, host_time_of(view.fields.modified))) {
    case host_done:
        if (view.lost_count > 0) {
            say_of_path(request.image, view.path, "written with %s marked UNREADABLE: %s could not be read", lost,
                        view.lost_count == 1 ? "it" : "they");
            lose(run);
        }
        return;
    case host_exists:
        say(run, view, "not written: a file of its name is there already (--overwrite replaces it)");
        refuse(run);
        return;
    case host_failed:
        say_of_path(request.image, view.path, "cannot be written: %s", host_reason(errno));
        refuse(run);
        return;
    }
}

// Closes the levels deeper than keep, each given its time.
void close_levels(std::size_t &open, std::size_t keep)
{
    for (; open > keep; --open) {
        open_level &level = levels[open];
        if (level.made) {
            set_host_directory_time(level.host, level.modified);
            close_host_directory(level.host);
        }
    }
}

// One entry of a directory whose level is parent: a file written, a
// directory made and, where the walk goes into it, opened as the next level.
void extract_entry(extraction &run, const entry_view &view, bool entered, std::uint32_t index, std::size_t &open)
{
    const open_level &parent = levels[open];
    const bool usable = parent.made;
    bool made = false;
    host_directory below{};
    if (!usable) {
        // Its directory was not written: nor is anything in it.
    } else if (view.name == nullptr || view.fault.kind != files_ok) {
        say_fault(run, view, view.fault);
    } else {
        host_name name;
        name_on_host(run, view, name);
        if (taken_before(*run.volume, parent.descriptor, index, name)) {
            say(run, view, "not written: an entry before it in its directory has that name on the host");
            refuse(run);
        } else if (!is_directory(view.fields)) {
            write_file(run, view, parent.host, name);
        } else if (enter_host_directory(parent.host, name, below) == host_done) {
            made = true;
        } else {
            say_of_path(run.request->image, view.path, "cannot be made: %s", host_reason(errno));
            refuse(run);
        }
    }
    if (entered) {
        levels[++open] = {below, made, view.descriptor, host_time_of(view.fields.modified)};
    } else if (made) {
        close_host_directory(below);
    }
}

// Everything below the volume's directory top into the host's directory
// into: the whole tree, or without -r its files alone.
void extract_below(extraction &run, std::uint32_t top, const host_directory &into)
{
    static tree_walk walk;
    entry_view view;
    std::size_t open = 0;
    levels[0] = {into, true, top, NO_HOST_TIME};
    if (!run.request->recursive) {
        directory_cursor cursor{};
        const files_fault told = open_directory(*run.volume, top, cursor);
        directory_entry entry{};
        while (told.kind == files_ok && next_entry(*run.volume, cursor, entry)) {
            view_entry_below(*run.volume, entry, view, entry_path, run.prefix_length);
            if (view.name == nullptr || view.fault.kind != files_ok || !is_directory(view.fields)) {
                extract_entry(run, view, false, entry.index, open);
            }
        }
        if (told.kind != files_ok) {
            place_path(view, entry_path, run.prefix_length, {});
            say_fault(run, view, told);
        }
        return;
    }
    const files_fault told = open_tree(*run.volume, top, walk);
    if (told.kind != files_ok) {
        place_path(view, entry_path, run.prefix_length, {});
        say_fault(run, view, told);
        return;
    }
    tree_item item{};
    while (next_in_tree(*run.volume, walk, item)) {
        close_levels(open, item.depth - 1);
        view_entry(*run.volume, item.entry, view);
        place_path(view, entry_path, run.prefix_length, {item.path, item.path_length});
        extract_entry(run, view, item.directory, item.entry.index, open);
    }
    close_levels(open, 0);
}

// A path the user named: the directories above it made on the host as
// the volume names them, then what it names.
void extract_path(extraction &run, const char *text, const host_directory &top)
{
    static resolved_path target;
    entry_view view;
    const files_fault told = resolve_path(*run.volume, text, target);
    if (told.kind != files_ok) {
        fault_words words;
        char shown[TREE_PATH_BYTES];
        (void)copy_printable(text, shown, sizeof shown);
        say_of_image(run.request->image, "%s: %s", shown, describe_files_fault(told, words));
        refuse(run);
        return;
    }
    run.prefix_length = 0;
    if (target.root) {
        extract_below(run, target.descriptor, top);
        return;
    }
    view_entry(*run.volume, target.entry, view);
    place_path(view, entry_path, run.prefix_length, {target.path, target.path_length});
    if (view.known && is_directory(view.fields) && !run.request->recursive) {
        say(run, view, "not written: a directory, which -r writes with everything below it");
        refuse(run);
        return;
    }
    host_directory into = top;
    for (std::size_t k = 0; k + 1 < target.depth; ++k) {
        const std::span<const char> at = path_name(target, k);
        file_name name{};
        std::memcpy(name.bytes, at.data(), at.size());
        name.length = at.size();
        host_name host;
        (void)make_host_name(name, HOST_RULES, host);
        host_directory next{};
        const host_result entered = enter_host_directory(into, host, next);
        const int reason = errno;
        if (into.handle != top.handle) {
            close_host_directory(into);
        }
        if (entered != host_done) {
            say_of_path(run.request->image, {target.path, target.name_at[k] + name.length}, "cannot be made: %s",
                        host_reason(reason));
            refuse(run);
            return;
        }
        into = next;
    }
    // Named, it is written whatever stands before it in its directory.
    host_name name;
    name_on_host(run, view, name);
    if (!is_directory(view.fields)) {
        write_file(run, view, into, name);
    } else {
        host_directory made{};
        if (enter_host_directory(into, name, made) == host_done) {
            run.prefix_length = target.path_length;
            extract_below(run, view.descriptor, made);
            set_host_directory_time(made, host_time_of(view.fields.modified));
            close_host_directory(made);
        } else {
            say_of_path(run.request->image, view.path, "cannot be made: %s", host_reason(errno));
            refuse(run);
        }
    }
    if (into.handle != top.handle) {
        close_host_directory(into);
    }
}

} // namespace

int extract_files(const rbf_files &volume, const extract_request &request)
{
    extraction run{&volume, &request, FILES_DONE, 0};
    host_directory top{};
    const char *directory = request.directory != nullptr ? request.directory : ".";
    if (open_host_directory(directory, top) != host_done) {
        const int reason = errno;
        (void)std::fputs("skewdisk-files: ", stderr);
        print_shown(stderr, directory);
        (void)std::fprintf(stderr, ": cannot be written in: %s\n", std::strerror(reason));
        return FILES_REFUSED;
    }
    if (request.path_count == 0) {
        extract_below(run, volume.root, top);
    }
    for (int i = 0; i < request.path_count; ++i) {
        extract_path(run, request.paths[i], top);
    }
    close_host_directory(top);
    return run.status;
}
