// A file or a directory is added in two steps: everything the change needs
// is read and checked, and its space planned, without a write; then it is
// written, which can no longer fail. Its space is taken as an RBF tool
// takes it, the descriptor first, then the directory's growth, then the
// data, each from the first free clusters (volume_space.cpp).
#include "rbf/volume_edit.h"

#include "rbf/volume_space.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t SECTOR_BYTES = BYTES_SECTOR;
constexpr std::uint32_t ENTRIES_PER_SECTOR = SECTOR_BYTES / ENTRY_BYTES;
constexpr std::uint32_t FIRST_NAMED_ENTRY = 2; // after ".." and "."
constexpr unsigned YEAR_BASE = 1900;
constexpr unsigned LAST_YEAR = YEAR_BASE + 0xFF;
constexpr unsigned MONTHS = 12;
constexpr unsigned DAYS = 31;
constexpr unsigned HOURS = 24;
constexpr unsigned MINUTES = 60;
constexpr std::uint32_t NEW_DIRECTORY_SIZE = FIRST_NAMED_ENTRY * ENTRY_BYTES;

files_fault check_new_entry(const new_entry &entry)
{
    constexpr unsigned char FIRST_PRINTABLE = ' ';
    constexpr unsigned char LAST_PRINTABLE = '~';
    const std::size_t length = entry.name_length;
    if (length == 0) {
        return {files_name_empty};
    }
    if (length > ENTRY_NAME_BYTES) {
        return {files_name_too_long, 0, static_cast<std::uint32_t>(length), 0, ENTRY_NAME_BYTES};
    }
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = entry.name[i];
        if (c < FIRST_PRINTABLE || c > LAST_PRINTABLE || c == '/') {
            return {files_name_byte, 0, static_cast<std::uint32_t>(i)};
        }
    }
    if (entry.name[0] == DOT && (length == 1 || (length == 2 && entry.name[1] == DOT))) {
        return {files_name_dots};
    }
    const file_date &date = entry.date;
    if (date.year < YEAR_BASE || date.year > LAST_YEAR || date.month < 1 || date.month > MONTHS || date.day < 1 ||
        date.day > DAYS || date.hour >= HOURS || date.minute >= MINUTES) {
        return {files_bad_date};
    }
    return FILES_OK;
}

// Where a new entry goes in a directory: the first free entry, or the one
// after the last, and whether the directory must grow to hold it.
struct entry_plan {
    directory_cursor directory;
    std::uint32_t index;
    bool past_end; // FD.SIZ grows to hold it
    bool grow;     // and the sectors too
};

files_fault plan_entry(const rbf_files &volume, std::uint32_t lsn, const file_name &name, entry_plan &plan)
{
    files_fault told = open_directory(volume, lsn, plan.directory);
    if (told.kind != files_ok) {
        return told;
    }
    directory_cursor cursor = plan.directory;
    std::uint32_t after_last = FIRST_NAMED_ENTRY;
    plan.index = 0;
    directory_entry entry{};
    while (next_entry(volume, cursor, entry)) {
        if (entry.fault.kind == files_entries_unreadable) {
            return entry.fault; // a name there may be the same
        }
        if (plan.index == 0 && entry.index > after_last) {
            plan.index = after_last;
        }
        after_last = entry.index + 1;
        if (entry.name.length > 0 && same_name(entry.name, name)) {
            return {files_name_taken, entry.descriptor};
        }
    }
    if (plan.index == 0) {
        plan.index = after_last;
    }
    plan.past_end = plan.index >= plan.directory.entries;
    plan.grow = (plan.index + 1) * ENTRY_BYTES > std::size_t{sectors_held(plan.directory.segments)} * SECTOR_BYTES;
    return FILES_OK;
}

std::uint32_t clusters_for(std::uint32_t sectors, std::uint32_t per_cluster)
{
    return (sectors + per_cluster - 1) / per_cluster;
}

template <std::size_t COUNT> void put_big_endian(unsigned char *at, std::uint32_t value)
{
    for (std::size_t i = COUNT; i > 0; --i) {
        at[i - 1] = static_cast<unsigned char>(value);
        value >>= BITS_PER_BYTE;
    }
}

void write_segments(unsigned char *descriptor, const file_segments &segments)
{
    for (std::size_t i = 0; i < segments.count; ++i) {
        unsigned char *at = descriptor + FD_SEG + i * SEGMENT_BYTES;
        put_big_endian<3>(at, segments.list[i].start);
        put_big_endian<2>(at + 3, segments.list[i].count);
    }
    if (segments.count < FD_SEGMENTS) {
        std::memset(descriptor + FD_SEG + segments.count * SEGMENT_BYTES, 0, SEGMENT_BYTES);
    }
}

void write_entry(volume_change &change, entry_place at, const file_name &name, std::uint32_t descriptor)
{
    unsigned char *entry = logical_sector(change.image, at.sector) + at.offset;
    std::memset(entry, 0, ENTRY_BYTES);
    std::memcpy(entry, name.bytes, name.length);
    entry[name.length - 1] |= LAST_CHARACTER;
    put_big_endian<3>(entry + ENTRY_DESCRIPTOR, descriptor);
    add_sector(change.written, at.sector);
}

// The sectors of segments from the first, counted through them, each
// filled from bytes while they last and with zeros after.
void write_data(volume_change &change, const file_segments &segments, std::uint32_t first, const unsigned char *bytes,
                std::uint32_t size)
{
    for (std::uint32_t sector = first, lsn = file_sector(segments, sector); lsn != NO_SECTOR;
         lsn = file_sector(segments, ++sector)) {
        unsigned char *at = logical_sector(change.image, lsn);
        const std::uint32_t offset = (sector - first) * SECTOR_BYTES;
        const std::uint32_t part = offset < size ? std::min(size - offset, SECTOR_BYTES) : 0;
        if (part > 0) {
            std::memcpy(at, bytes + offset, part);
        }
        std::memset(at + part, 0, SECTOR_BYTES - part);
        add_sector(change.written, lsn);
    }
}

// The space a new file takes: its descriptor and its segments, and the
// directory's segments, grown where its entry needs them.
struct space_plan {
    std::uint32_t descriptor = 0;
    planned_segments own{};
    planned_segments grown{};
    std::uint32_t held = 0; // the directory's sectors before it grows
    sector_set taken;       // clusters
};

// Plans data_sectors for a new file, and its entry where, as an RBF tool
// takes them: the descriptor's cluster, whose other sectors are the
// data's first, then the directory's growth, then the rest of the data.
files_fault plan_space(const rbf_files &volume, tree_walk &walk, const entry_plan &where, std::uint32_t data_sectors,
                       space_plan &plan)
{
    sector_set used;
    (void)sectors_in_use(volume, 0, walk, used);
    free_space space{};
    find_free(volume, used, space);
    const std::uint32_t per_cluster = volume.per_cluster;
    const std::uint32_t rest = per_cluster - 1;
    const std::uint32_t data_clusters = data_sectors > rest ? clusters_for(data_sectors - rest, per_cluster) : 0;
    const std::uint32_t growth = where.grow ? clusters_for(DIRECTORY_SECTORS, per_cluster) : 0;
    const std::uint32_t needed = 1 + growth + data_clusters;
    if (needed > space.count) {
        return {files_disk_full, 0, needed * per_cluster, 0, space.count * per_cluster};
    }
    take(space, 1, plan.own);
    plan.descriptor = plan.own.segments.list[0].start;
    plan.own = {};
    if (rest > 0) {
        add_segment(plan.own, {plan.descriptor + 1, rest});
    }
    plan.grown = {where.directory.segments, where.directory.segments.count};
    plan.held = sectors_held(plan.grown.segments);
    take(space, growth, plan.grown);
    if (plan.grown.wanted > FD_SEGMENTS) {
        return {files_too_many_segments, where.directory.descriptor, static_cast<std::uint32_t>(plan.grown.wanted), 0,
                FD_SEGMENTS};
    }
    take(space, data_clusters, plan.own);
    if (plan.own.wanted > FD_SEGMENTS) {
        return {files_too_many_segments, 0, static_cast<std::uint32_t>(plan.own.wanted), 0, FD_SEGMENTS};
    }
    plan.taken = space.taken;
    return FILES_OK;
}

void write_descriptor(volume_change &change, std::uint32_t lsn, const new_entry &entry, std::uint32_t size,
                      const file_segments &segments)
{
    unsigned char *fd = logical_sector(change.image, lsn);
    std::memset(fd, 0, SECTOR_BYTES);
    fd[FD_ATT] = entry.attributes;
    put_big_endian<2>(fd + FD_OWN, entry.owner);
    const file_date &date = entry.date;
    const unsigned char stamp[] = {static_cast<unsigned char>(date.year - YEAR_BASE),
                                   static_cast<unsigned char>(date.month), static_cast<unsigned char>(date.day),
                                   static_cast<unsigned char>(date.hour), static_cast<unsigned char>(date.minute)};
    std::memcpy(fd + FD_DAT, stamp, sizeof stamp);
    std::memcpy(fd + FD_CREAT, stamp, 3); // the year, month and day
    fd[FD_LNK] = 1;
    put_big_endian<4>(fd + FD_SIZ, size);
    write_segments(fd, segments);
    add_sector(change.written, lsn);
}

// Adds the entry to the directory at lsn: a file of size bytes, or a new
// directory.
files_fault add(volume_change &change, std::uint32_t lsn, const new_entry &entry, bool directory,
                const unsigned char *bytes, std::uint32_t size, std::uint32_t &descriptor)
{
    descriptor = 0;
    rbf_files volume{};
    files_fault told = open_files(change.image, change.image_sectors, change.lost, volume);
    if (told.kind == files_ok) {
        told = check_new_entry(entry);
    }
    if (told.kind == files_ok && !directory && (entry.attributes & DIRECTORY_ATTRIBUTE) != 0) {
        told = {files_bad_attributes, 0, entry.attributes};
    }
    if (told.kind == files_ok) {
        told = check_map(volume);
    }
    file_name name{};
    std::memcpy(name.bytes, entry.name, std::min(entry.name_length, ENTRY_NAME_BYTES));
    name.length = entry.name_length;
    entry_plan where{};
    if (told.kind == files_ok) {
        told = plan_entry(volume, lsn, name, where);
    }
    const std::uint32_t data_sectors =
        directory ? DIRECTORY_SECTORS : std::max<std::uint32_t>(1, (size + SECTOR_BYTES - 1) / SECTOR_BYTES);
    space_plan plan{};
    if (told.kind == files_ok) {
        told = plan_space(volume, change.walk, where, data_sectors, plan);
    }
    if (told.kind != files_ok) {
        return told;
    }

    // Nothing can fail from here on.
    for (std::uint32_t cluster = 0; cluster < volume.clusters; ++cluster) {
        if (holds_sector(plan.taken, cluster)) {
            set_map_bit(change.image, cluster, true, change.written);
        }
    }
    const file_segments &own = plan.own.segments;
    new_entry made = entry;
    made.attributes = directory ? DIRECTORY_ATTRIBUTES : entry.attributes;
    write_descriptor(change, plan.descriptor, made, directory ? NEW_DIRECTORY_SIZE : size, own);
    write_data(change, own, 0, bytes, directory ? 0 : size);
    if (directory) {
        const file_name parent{{DOT, DOT}, 2};
        const file_name self{{DOT}, 1};
        write_entry(change, {own.list[0].start, 0}, parent, lsn);
        write_entry(change, {own.list[0].start, ENTRY_BYTES}, self, plan.descriptor);
    }
    const file_segments &grown = plan.grown.segments;
    write_data(change, grown, plan.held, nullptr, 0);
    write_entry(change,
                {file_sector(grown, where.index / ENTRIES_PER_SECTOR), where.index % ENTRIES_PER_SECTOR * ENTRY_BYTES},
                name, plan.descriptor);
    unsigned char *parent = logical_sector(change.image, lsn);
    if (where.past_end) {
        put_big_endian<4>(parent + FD_SIZ, (where.index + 1) * ENTRY_BYTES);
    }
    if (where.grow) {
        write_segments(parent, grown);
    }
    add_sector(change.written, lsn);
    descriptor = plan.descriptor;
    return FILES_OK;
}

} // namespace

files_fault add_file(volume_change &change, std::uint32_t directory, const new_entry &file, const unsigned char *bytes,
                     std::uint32_t size, std::uint32_t &descriptor)
{
    return add(change, directory, file, false, bytes, size, descriptor);
}

files_fault make_directory(volume_change &change, std::uint32_t parent, const new_entry &directory,
                           std::uint32_t &descriptor)
{
    return add(change, parent, directory, true, nullptr, 0, descriptor);
}
