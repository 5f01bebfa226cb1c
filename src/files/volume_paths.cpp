/*
 * Follows a path down from the root one name at a time, looking each up in the directory reached
 * so far. resolve_path steps through every name, resolve_parent through all but the last. Both
 * begin with start_at_root and leave the state in the resolved_path, where step moves descriptor
 * and path on together once a name is found; after a fault in step they still tell of the last
 * directory reached.
 */
#include "files/volume_paths.h"

#include <cstring>
#include <span>

namespace {

// The name at text, up to the next '/', and where the one after it starts.
const char *next_name(const char *text, std::size_t &length)
{
    while (*text == '/') {
        ++text;
    }
    length = std::strcspn(text, "/");
    return text;
}

// Goes down from resolved, which names a directory, to its entry name.
files_fault step(const rbf_files &volume, std::span<const char> name, resolved_path &resolved)
{
    // The root has no entry to test, so it is let through by its flag.
    if (!resolved.root && !is_directory(resolved.entry.fields)) {
        return {files_not_directory, resolved.descriptor};
    }
    // Each name takes a directory of the volume: no path is deeper than
    // the deepest tree.
    if (name.size() > ENTRY_NAME_BYTES || resolved.depth == TREE_MOST_DEPTH) {
        return {files_not_found, resolved.descriptor};
    }
    file_name wanted{};
    std::memcpy(wanted.bytes, name.data(), name.size());
    wanted.length = name.size();
    const files_fault told = find_entry(volume, resolved.descriptor, wanted, resolved.entry);
    if (told.kind != files_ok) {
        return told;
    }
    const file_name &found = resolved.entry.name;
    resolved.path[resolved.path_length++] = '/';
    // Taken after the '/' is added: "/CMDS/ed" gives 1 and 6.
    resolved.name_at[resolved.depth++] = resolved.path_length;
    std::memcpy(resolved.path + resolved.path_length, found.bytes, found.length);
    resolved.path_length += found.length;
    resolved.path[resolved.path_length] = '\0';
    resolved.root = false;
    resolved.descriptor = resolved.entry.descriptor;
    return FILES_OK;
}

void start_at_root(const rbf_files &volume, resolved_path &resolved)
{
    resolved.root = true;
    resolved.descriptor = volume.root;
    resolved.entry = {};
    resolved.path[0] = '\0';
    resolved.path_length = 0;
    resolved.depth = 0;
}

} // namespace

std::span<const char> path_name(const resolved_path &resolved, std::size_t k)
{
    // The next name's start less its '/' ends this one: in "/CMDS/ed" name 0 runs from 1 to 5, and
    // the last name to path_length.
    const std::size_t end = k + 1 < resolved.depth ? resolved.name_at[k + 1] - 1 : resolved.path_length;
    return {resolved.path + resolved.name_at[k], end - resolved.name_at[k]};
}

bool is_directory(const file_fields &fields)
{
    return (fields.attributes & DIRECTORY_ATTRIBUTE) != 0;
}

files_fault resolve_path(const rbf_files &volume, const char *text, resolved_path &resolved)
{
    start_at_root(volume, resolved);
    std::size_t length = 0;
    for (const char *name = next_name(text, length); length > 0; name = next_name(name + length, length)) {
        const files_fault told = step(volume, {name, length}, resolved);
        if (told.kind != files_ok) {
            return told;
        }
    }
    // The fields are dropped; the read is for its fault, which comes back with resolved already
    // filled.
    file_fields fields{};
    return read_descriptor(volume, resolved.descriptor, fields);
}

files_fault resolve_parent(const rbf_files &volume, const char *text, resolved_path &parent,
                           std::span<const char> &name)
{
    start_at_root(volume, parent);
    name = {};
    std::size_t length = 0;
    for (const char *at = next_name(text, length); length > 0;) {
        std::size_t after = 0;
        const char *following = next_name(at + length, after);
        // Looking one name ahead tells the last one even before trailing slashes: "CMDS/ed/" gives
        // "ed". name points into text, which must outlive it.
        if (after == 0) {
            name = {at, length};
            break;
        }
        const files_fault told = step(volume, {at, length}, parent);
        if (told.kind != files_ok) {
            return told;
        }
        at = following;
        length = after;
    }
    if (name.empty()) {
        return {files_name_empty};
    }
    // step tests only the directory it leaves, so the last one reached is tested here.
    if (!parent.root && !is_directory(parent.entry.fields)) {
        return {files_not_directory, parent.descriptor};
    }
    return FILES_OK;
}
