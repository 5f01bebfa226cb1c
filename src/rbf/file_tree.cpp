/*
 * Walks a directory tree depth first, one entry per call, a directory before its contents.
 * open_tree must succeed first; next_in_tree then advances the cursor, and enter moves it down
 * into a directory. The place to resume in each parent is stacked in walk.above, while a single
 * path buffer grows and is cut back along the way.
 */
#include "rbf/file_tree.h"

#include <cstring>

files_fault open_tree(const rbf_files &volume, std::uint32_t top, tree_walk &walk)
{
    walk.depth = 0;
    walk.met = {};
    walk.path[0] = '\0';
    walk.path_length = 0;
    const files_fault told = open_directory(volume, top, walk.cursor);
    if (told.kind == files_ok) {
        // Lets an entry further down that names top be caught as a loop.
        add_sector(walk.met, top);
    }
    return told;
}

namespace {

// Reads the directory the entry names, if it is one and reads well, next.
void enter(const rbf_files &volume, tree_walk &walk, tree_item &item)
{
    directory_entry &entry = item.entry;
    // Comes before the directory test, so a plain file whose descriptor was already met is a fault
    // too.
    if (holds_sector(walk.met, entry.descriptor)) {
        entry.fault = {files_leads_back, entry.descriptor, 0, 0, 0};
        return;
    }
    add_sector(walk.met, entry.descriptor);
    if ((entry.fields.attributes & DIRECTORY_ATTRIBUTE) == 0) {
        return;
    }
    // Opened apart from walk.cursor, so a failure leaves the walk in the parent.
    directory_cursor below{};
    entry.fault = open_directory(volume, entry.descriptor, below);
    if (entry.fault.kind != files_ok) {
        return;
    }
    walk.above[walk.depth++] = {walk.cursor.descriptor, walk.cursor.next, walk.path_length};
    walk.cursor = below;
    walk.path_length = item.path_length;
    item.directory = true;
}

} // namespace

bool next_in_tree(const rbf_files &volume, tree_walk &walk, tree_item &item)
{
    while (!next_entry(volume, walk.cursor, item.entry)) {
        if (walk.depth == 0) {
            return false;
        }
        const tree_level &level = walk.above[--walk.depth];
        (void)open_directory(volume, level.descriptor, walk.cursor); // read well once already
        walk.cursor.next = level.next;
        walk.path_length = level.path_length;
        walk.path[walk.path_length] = '\0';
    }
    const file_name &name = item.entry.name;
    // Shares the walk's buffer, so the text lasts only until the next call.
    item.path = walk.path;
    item.depth = walk.depth + 1;
    item.directory = false;
    item.path_length = walk.path_length;
    // Below /a, path_length is 2 and entry b makes /a/b, length 4.
    if (name.length > 0) {
        walk.path[item.path_length++] = '/';
        std::memcpy(walk.path + item.path_length, name.bytes, name.length);
        item.path_length += name.length;
    }
    walk.path[item.path_length] = '\0';
    if (item.entry.fault.kind == files_ok) {
        enter(volume, walk, item);
    }
    return true;
}
