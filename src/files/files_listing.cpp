/*
 * Lists a directory, a whole tree or a single file of a volume, as text or as JSON lines.
 * list_volume resolves the path, copies it to the start of entry_path and hands over to list_tree
 * or list_directory, or shows the one file. An entry is made into an entry_view, which show prints
 * and whose faults and lost sectors it adds to the status returned. entry_path and line_text are
 * shared, so a view's path lasts only until the next one is placed.
 */
#include "files/files_listing.h"

#include "files/files_faults.h"
#include "files/files_json.h"
#include "files/files_messages.h"
#include "files/files_status.h"
#include "files/volume_paths.h"
#include "rbf/printable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct listing {
    const rbf_files *volume;
    const list_request *request;
    int status;
    // Fixed for the run: each entry's path is written after these bytes, over the one before.
    std::size_t path_length; // of the listed directory's, at the start of entry_path
};

shown_path entry_path;

// FD.OWN: the group in its high byte, the user in its low.
constexpr unsigned OWNER_SHIFT = 8;
// An owner of 0x0102 is shown as 1.2, group 1 and user 2.
constexpr unsigned OWNER_USER = 0xFF;

// A line of the listing, made whole and written in one piece: the fields
// before the name, at their widest, the name, and the sectors lost.
constexpr std::size_t FIELDS_BYTES =
    sizeof "d-ewrewr  255.255  2155/255/255 255:255  2155/255/255  4294967295  4294967295  ";
// The name or path is copied in without a check of the space left, so this sum must grow with any
// field added to the line.
char line_text[FIELDS_BYTES + SHOWN_PATH_BYTES + LSN_LIST_BYTES + sizeof "  [lost: ]\n"];

// view.name must not be null, even where the whole path is printed; show tests it first.
void print_line(const entry_view &view, bool whole_path)
{
    char letters[ATTRIBUTE_LETTERS + 1] = "????????";
    int wrote = 0;
    if (view.known) {
        attribute_letters(view.fields.attributes, letters);
        const file_fields &f = view.fields;
        const file_date &m = f.modified;
        const file_date &c = f.created;
        wrote = std::snprintf(
            line_text, sizeof line_text, "%s  %3u.%-3u  %04u/%02u/%02u %02u:%02u  %04u/%02u/%02u  %7u  %4u  ", letters,
            static_cast<unsigned>(f.owner >> OWNER_SHIFT), static_cast<unsigned>(f.owner & OWNER_USER), m.year, m.month,
            m.day, m.hour, m.minute, c.year, c.month, c.day, static_cast<unsigned>(f.size),
            static_cast<unsigned>(view.descriptor));
    } else {
        // The widths are those of the known fields, so the name keeps its column: 7 for the
        // owner's 3 + 1 + 3, 16 for a date with its time.
        wrote = std::snprintf(line_text, sizeof line_text, "%s  %7s  %-16s  %-10s  %7s  %4u  ", letters, "?", "?", "?",
                              "?", static_cast<unsigned>(view.descriptor));
    }
    std::size_t length = wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
    // Each byte of a name is a character below 0x80, one a byte shown.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, read as text
    const std::span<const char> name{reinterpret_cast<const char *>(view.name->bytes), view.name->length};
    const std::span<const char> text = whole_path ? view.path : name;
    if (text.empty()) {
        line_text[length++] = '/';
    }
    for (const char c : text) {
        line_text[length++] = printable(static_cast<unsigned char>(c));
    }
    if (view.lost_count > 0) {
        char lost[LSN_LIST_BYTES];
        write_lsn_list(view.lost, view.lost_count, lost);
        wrote = std::snprintf(line_text + length, sizeof line_text - length, "  [lost: %s]", lost);
        length += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
    }
    line_text[length++] = '\n';
    (void)std::fwrite(line_text, 1, length, stdout);
}

void show(listing &list, const entry_view &view)
{
    if (view.fault.kind != files_ok || view.lost_count > 0) {
        list.status = graver(list.status, FILES_LOST);
    }
    if (list.request->json) {
        // Set outright, not through graver: a script that did not get a line must not take the
        // listing for complete.
        if (!print_entry_json(view)) {
            list.status = FILES_REFUSED;
        }
        return;
    }
    // An entry without a name gets no line of its own in the text, but its fault is still said
    // below.
    if (view.name != nullptr) {
        print_line(view, list.request->recursive);
    }
    if (view.fault.kind != files_ok) {
        fault_words words;
        say_of_path(list.request->image, view.path, "%s", describe_files_fault(view.fault, words));
    }
}

// A fault of the listed directory itself, as an entry of its own.
void show_fault(listing &list, const files_fault &fault)
{
    entry_view view;
    view.fault = fault;
    place_path(view, entry_path, list.path_length, {});
    show(list, view);
}

void list_tree(listing &list, std::uint32_t top)
{
    static tree_walk walk;
    entry_view view;
    files_fault told = open_tree(*list.volume, top, walk);
    tree_item item{};
    // told comes from open_tree alone. A fault met further on arrives in item.entry and is shown
    // with that entry, and the walk goes on.
    while (told.kind == files_ok && next_in_tree(*list.volume, walk, item)) {
        view_entry(*list.volume, item.entry, view);
        place_path(view, entry_path, list.path_length, {item.path, item.path_length});
        show(list, view);
    }
    if (told.kind != files_ok) {
        show_fault(list, told);
    }
}

void list_directory(listing &list, std::uint32_t top)
{
    entry_view view;
    directory_cursor cursor{};
    files_fault told = open_directory(*list.volume, top, cursor);
    directory_entry entry{};
    while (told.kind == files_ok && next_entry(*list.volume, cursor, entry)) {
        view_entry_below(*list.volume, entry, view, entry_path, list.path_length);
        show(list, view);
    }
    if (told.kind != files_ok) {
        show_fault(list, told);
    }
}

} // namespace

void attribute_letters(unsigned char attributes, char (&letters)[ATTRIBUTE_LETTERS + 1])
{
    constexpr char ALL[] = "dsewrewr";
    for (std::size_t bit = 0; bit < ATTRIBUTE_LETTERS; ++bit) {
        // The mask starts at the directory bit, 0x80, and moves right with the letters: 0x0B gives
        // "----r-wr".
        letters[bit] = (attributes & (unsigned{DIRECTORY_ATTRIBUTE} >> bit)) != 0 ? ALL[bit] : '-';
    }
    letters[ATTRIBUTE_LETTERS] = '\0';
}

// room must already hold the prefix. view.path points into room and is not a copy, so the next
// call with the same room changes it.
void place_path(entry_view &view, shown_path &room, std::size_t prefix, std::span<const char> below)
{
    std::copy(below.begin(), below.end(), room + prefix);
    room[prefix + below.size()] = '\0';
    view.path = {room, prefix + below.size()};
}

void view_entry_below(const rbf_files &volume, const directory_entry &entry, entry_view &view, shown_path &room,
                      std::size_t prefix)
{
    view_entry(volume, entry, view);
    char name[1 + ENTRY_NAME_BYTES] = {'/'};
    std::memcpy(name + 1, entry.name.bytes, entry.name.length);
    // A prefix of 5 bytes and the name DIR put "/DIR" at byte 5, a path of 9 bytes. Without a name
    // nothing is added, not even the slash.
    place_path(view, room, prefix, {name, entry.name.length > 0 ? 1 + entry.name.length : 0});
}

void view_entry(const rbf_files &volume, const directory_entry &entry, entry_view &view)
{
    // Points into entry, which must stay unchanged for as long as the view is used.
    view.name = entry.name.length > 0 ? &entry.name : nullptr;
    view.descriptor = entry.descriptor;
    view.fields = entry.fields;
    view.fault = entry.fault;
    view.lost = {};
    view.lost_count = 0;
    // The faults named here leave no descriptor to show, so the view is done before lost_sectors
    // is asked. A sector is counted lost only where a read failed: the directory's own, or the
    // descriptor's.
    switch (entry.fault.kind) {
    case files_entries_unreadable:
        view.known = false;
        add_sector(view.lost, entry.fault.number);
        view.lost_count = 1;
        return;
    case files_no_name_mark:
    case files_descriptor_outside:
        view.known = false;
        return;
    case files_descriptor_unreadable:
        view.known = false;
        add_sector(view.lost, entry.descriptor);
        view.lost_count = 1;
        return;
    default:
        break;
    }
    view.known = true;
    const files_fault told = lost_sectors(volume, entry.descriptor, view.lost, view.lost_count);
    // The entry's own fault is kept; what lost_sectors tells is used only where there was none.
    if (view.fault.kind == files_ok) {
        view.fault = told;
    }
}

int list_volume(const rbf_files &volume, const list_request &request)
{
    static resolved_path target;
    listing list{&volume, &request, FILES_DONE, 0};
    const files_fault told = resolve_path(volume, request.path != nullptr ? request.path : "", target);
    if (told.kind != files_ok) {
        fault_words words;
        char shown[TREE_PATH_BYTES];
        (void)copy_printable(request.path != nullptr ? request.path : "/", shown, sizeof shown);
        say_of_image(request.image, "cannot list %s: %s", shown, describe_files_fault(told, words));
        // Returns before the heading is printed, so a refused path leaves standard output empty.
        return FILES_REFUSED;
    }
    std::memcpy(entry_path, target.path, target.path_length);
    list.path_length = target.path_length;
    if (!request.json) {
        (void)std::printf("%-8s  %7s  %-16s  %-10s  %7s  %4s  %s\n", "Attr", "Owner", "Modified", "Created", "Bytes",
                          "LSN", request.recursive ? "Path" : "Name");
    }
    // The root is tested first, so its entry's fields are not asked for. A single file is shown
    // alone, with or without -r, under the path that was resolved.
    if (!target.root && !is_directory(target.entry.fields)) {
        entry_view view;
        view_entry(volume, target.entry, view);
        place_path(view, entry_path, list.path_length, {});
        show(list, view);
    } else if (request.recursive) {
        list_tree(list, target.descriptor);
    } else {
        list_directory(list, target.descriptor);
    }
    return list.status;
}
