// A delete is checked whole as an add is: the entry found, the file it
// leads to and everything below it read well, and led to by that entry
// alone; then each entry's first byte is set to 0 and its file's link
// count to 0, the rest left as it was, and the clusters given back where
// no other file uses a sector of them.
#include "rbf/volume_edit.h"

#include "rbf/volume_space.h"

namespace {

// An entry to be deleted and the file it leads to.
struct doomed_entry {
    entry_place place;
    std::uint32_t descriptor;
};

struct doomed_files {
    doomed_entry entries[FILES_MOST_SECTORS]{}; // each leads to a descriptor of its own
    std::size_t count = 0;
    sector_set sectors; // their descriptors and segments
};

files_fault doom(const rbf_files &volume, const directory_entry &entry, doomed_files &doomed)
{
    file_segments segments{};
    std::uint32_t size = 0;
    const files_fault told = read_extent(volume, entry.descriptor, segments, size);
    if (told.kind != files_ok) {
        return told;
    }
    doomed.entries[doomed.count++] = {entry.place, entry.descriptor};
    add_sector(doomed.sectors, entry.descriptor);
    for (std::size_t i = 0; i < segments.count; ++i) {
        for (std::uint32_t at = segments.list[i].start; at < segments.list[i].start + segments.list[i].count; ++at) {
            add_sector(doomed.sectors, at);
        }
    }
    return FILES_OK;
}

// Everything below the directory that entry leads to, when recursive;
// else no entry may be there.
files_fault doom_below(const rbf_files &volume, const directory_entry &entry, bool recursive, tree_walk &walk,
                       doomed_files &doomed)
{
    if (!recursive) {
        directory_cursor cursor{};
        files_fault told = open_directory(volume, entry.descriptor, cursor);
        directory_entry below{};
        std::uint32_t in_use = 0;
        while (told.kind == files_ok && next_entry(volume, cursor, below)) {
            ++in_use;
        }
        return told.kind == files_ok && in_use > 0 ? files_fault{files_not_empty, entry.descriptor, in_use} : told;
    }
    files_fault told = open_tree(volume, entry.descriptor, walk);
    tree_item item{};
    while (told.kind == files_ok && next_in_tree(volume, walk, item)) {
        told = item.entry.fault;
        if (told.kind == files_ok) {
            told = doom(volume, item.entry, doomed);
        }
    }
    return told;
}

} // namespace

files_fault delete_entry(volume_change &change, std::uint32_t directory, const file_name &name, bool recursive)
{
    rbf_files volume{};
    files_fault told = open_files(change.image, change.image_sectors, change.lost, volume);
    if (told.kind == files_ok) {
        told = check_map(volume);
    }
    directory_entry entry{};
    if (told.kind == files_ok) {
        told = find_entry(volume, directory, name, entry);
    }
    if (told.kind == files_ok && entry.descriptor == volume.root) {
        told = {files_leads_back, entry.descriptor};
    }
    // A file that another entry leads to as well stays where it is.
    sector_set used;
    if (told.kind == files_ok && sectors_in_use(volume, entry.descriptor, change.walk, used) > 1) {
        told = {files_leads_back, entry.descriptor};
    }
    doomed_files doomed{};
    if (told.kind == files_ok) {
        told = doom(volume, entry, doomed);
    }
    if (told.kind == files_ok && (entry.fields.attributes & DIRECTORY_ATTRIBUTE) != 0) {
        told = doom_below(volume, entry, recursive, change.walk, doomed);
    }
    if (told.kind != files_ok) {
        return told;
    }

    // Nothing can fail from here on.
    for (std::size_t i = 0; i < doomed.count; ++i) {
        const doomed_entry &gone = doomed.entries[i];
        logical_sector(change.image, gone.place.sector)[gone.place.offset] = 0;
        add_sector(change.written, gone.place.sector);
        logical_sector(change.image, gone.descriptor)[FD_LNK] = 0;
        add_sector(change.written, gone.descriptor);
    }
    // A cluster goes back to the map only where no sector of it is in use.
    for (std::uint32_t cluster = 0; cluster < volume.clusters; ++cluster) {
        bool freed = false;
        bool kept = false;
        for (std::uint32_t in = 0; in < volume.per_cluster; ++in) {
            freed = freed || holds_sector(doomed.sectors, cluster * volume.per_cluster + in);
            kept = kept || holds_sector(used, cluster * volume.per_cluster + in);
        }
        if (freed && !kept && in_map(volume, cluster)) {
            set_map_bit(change.image, cluster, false, change.written);
        }
    }
    return FILES_OK;
}
