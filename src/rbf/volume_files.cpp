/*
 * Reads files out of an RBF image through bounds taken once from LSN 0. open_files must succeed
 * first, since the later calls rely on the sectors, per_cluster and root it stores. read_extent
 * builds on read_descriptor and is the gate for file contents: once it gives files_ok, file_sector
 * finds a sector inside the volume for every byte below size. Directories are files too, so
 * open_directory goes through the same gate, next_entry steps its cursor, and find_entry and
 * find_path search with them. Faults are passed up as values, and nothing here changes the image.
 */
#include "rbf/volume_files.h"

#include "image_conversion/salvage_marker.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t SECTOR_BYTES = BYTES_SECTOR;
constexpr std::uint32_t ENTRIES_PER_SECTOR = SECTOR_BYTES / ENTRY_BYTES;
constexpr std::uint32_t FIRST_NAMED_ENTRY = 2; // after ".." and "."
constexpr unsigned YEAR_BASE = 1900;

// The year byte counts from 1900, so 89 gives 1989. Without a time only three bytes are touched,
// because a creation date has no hour or minute behind it.
file_date read_date(const unsigned char *at, bool with_time)
{
    return {YEAR_BASE + at[0], at[1], at[2], with_time ? at[3] : 0U, with_time ? at[4] : 0U};
}

// Taking 1 away flips the lowest set bit and those below it: 8 & 7 is 0, but 6 & 5 is 4. Zero is
// refused apart, as it would pass the bit test and later be a divisor in open_files.
bool is_power_of_two(std::uint32_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

} // namespace

files_fault open_files(const track_data *image, std::uint32_t image_sectors, const sector_set *lost, rbf_files &volume)
{
    // With sectors at 0, read_descriptor refuses every LSN, so a volume that fails the bounds
    // check below cannot be read through by mistake.
    volume = {image, 0, 0, 0, 0, 0, lost};
    const unsigned char *id = logical_sector(image, 0);
    const std::uint32_t sectors = big_endian(id + DD_TOT, 3);
    const std::uint32_t per_cluster = big_endian(id + DD_BIT, 2);
    const std::uint32_t map_bytes = big_endian(id + DD_MAP, 2);
    // Rounded up, so that a partly filled last map sector counts: with 256-byte sectors, 257 map
    // bytes take 2 sectors.
    const std::uint32_t map_sectors = (map_bytes + SECTOR_BYTES - 1) / SECTOR_BYTES;
    const std::uint32_t root = big_endian(id + DD_DIR, 3);
    if (sectors == 0 || sectors > std::min(image_sectors, FILES_MOST_SECTORS) || !is_power_of_two(per_cluster) ||
        map_sectors == 0 || MAP_FIRST_SECTOR + map_sectors > sectors || root == 0 || root >= sectors) {
        return {files_not_volume, 0};
    }
    volume.sectors = sectors;
    if (sector_lost(volume, 0)) {
        return {files_not_volume, 0};
    }
    volume.per_cluster = per_cluster;
    // The smaller of the two rules: a last, partial cluster is left out, and so is any cluster for
    // which the map has no bit.
    volume.clusters = std::min(sectors / per_cluster, map_bytes * BITS_PER_BYTE);
    volume.map_sectors = map_sectors;
    volume.root = root;
    return FILES_OK;
}

bool sector_lost(const rbf_files &volume, std::uint32_t lsn)
{
    marked_place place{};
    return (volume.lost != nullptr && holds_sector(*volume.lost, lsn)) ||
           read_salvage_marker(logical_sector(volume.image, lsn), place);
}

files_fault read_descriptor(const rbf_files &volume, std::uint32_t lsn, file_fields &fields)
{
    fields = {};
    // The range comes before sector_lost, which looks into the sector itself. Fields were zeroed
    // above, so a fault never leaves values from an earlier call.
    if (lsn == 0 || lsn >= volume.sectors) {
        return {files_descriptor_outside, lsn};
    }
    if (sector_lost(volume, lsn)) {
        return {files_descriptor_unreadable, lsn};
    }
    const unsigned char *descriptor = logical_sector(volume.image, lsn);
    fields.attributes = descriptor[FD_ATT];
    fields.owner = static_cast<std::uint16_t>(big_endian(descriptor + FD_OWN, 2));
    fields.modified = read_date(descriptor + FD_DAT, true);
    fields.created = read_date(descriptor + FD_CREAT, false);
    fields.links = descriptor[FD_LNK];
    fields.size = big_endian(descriptor + FD_SIZ, 4);
    return FILES_OK;
}

files_fault read_extent(const rbf_files &volume, std::uint32_t lsn, file_segments &segments, std::uint32_t &size)
{
    file_fields fields{};
    segments.count = 0;
    size = 0;
    const files_fault told = read_descriptor(volume, lsn, fields);
    if (told.kind != files_ok) {
        return told;
    }
    read_segments(logical_sector(volume.image, lsn), segments);
    std::uint64_t held = 0;
    for (std::size_t i = 0; i < segments.count; ++i) {
        const segment &run = segments.list[i];
        // Subtracting after the test of start keeps this from wrapping, and a run that ends
        // exactly at the volume's end passes: start 90 and count 10 fit in 100 sectors.
        if (run.start >= volume.sectors || run.count > volume.sectors - run.start) {
            return {files_segment_outside, lsn, run.start, run.start + run.count - 1, volume.sectors};
        }
        held += std::uint64_t{run.count} * SECTOR_BYTES;
    }
    // Segments may overlap, and hold more than the volume.
    if (fields.size > volume.sectors * SECTOR_BYTES) {
        // This limit is what lets read_file copy into a file_buffer without a check of its own,
        // since sectors is at most FILES_MOST_SECTORS.
        return {files_size_past_volume, lsn, fields.size, 0, volume.sectors * SECTOR_BYTES};
    }
    if (fields.size > held) {
        // The cast loses nothing, because held is below the 32-bit size here.
        return {files_size_past_segments, lsn, fields.size, 0, static_cast<std::uint32_t>(held)};
    }
    size = fields.size;
    return FILES_OK;
}

// Each segment passed takes its length off the number sought. With segments of 3 and 5 sectors,
// sector 4 becomes 1 in the second, giving its start + 1.
std::uint32_t file_sector(const file_segments &segments, std::uint32_t sector)
{
    for (std::size_t i = 0; i < segments.count; ++i) {
        if (sector < segments.list[i].count) {
            return segments.list[i].start + sector;
        }
        sector -= segments.list[i].count;
    }
    return NO_SECTOR;
}

files_fault open_directory(const rbf_files &volume, std::uint32_t lsn, directory_cursor &cursor)
{
    std::uint32_t size = 0;
    const files_fault told = read_extent(volume, lsn, cursor.segments, size);
    cursor.descriptor = lsn;
    // Set before the fault is looked at, so a cursor that failed to open has no entries and
    // next_entry ends at once.
    cursor.entries = 0;
    cursor.next = FIRST_NAMED_ENTRY;
    if (told.kind != files_ok) {
        return told;
    }
    if ((logical_sector(volume.image, lsn)[FD_ATT] & DIRECTORY_ATTRIBUTE) == 0) {
        return {files_not_directory, lsn};
    }
    cursor.entries = static_cast<std::uint32_t>(size / ENTRY_BYTES);
    return FILES_OK;
}

// The cursor moves on before an entry is examined, so each return, faulty or not, makes progress.
// True means only that there is something to look at: callers must check entry.fault.
bool next_entry(const rbf_files &volume, directory_cursor &cursor, directory_entry &entry)
{
    while (cursor.next < cursor.entries) {
        const std::uint32_t index = cursor.next++;
        entry = {};
        entry.index = index;
        // NO_SECTOR cannot come back here, as open_directory counted only entries within a size
        // that the segments hold.
        entry.place = {file_sector(cursor.segments, index / ENTRIES_PER_SECTOR),
                       index % ENTRIES_PER_SECTOR * ENTRY_BYTES};
        if (sector_lost(volume, entry.place.sector)) {
            // One fault for the sector, whose entries are all lost with it.
            cursor.next = std::max(cursor.next, (index / ENTRIES_PER_SECTOR + 1) * ENTRIES_PER_SECTOR);
            entry.fault = {files_entries_unreadable, cursor.descriptor, entry.place.sector};
            return true;
        }
        const unsigned char *at = logical_sector(volume.image, entry.place.sector) + entry.place.offset;
        if (at[0] == 0) {
            continue; // free
        }
        if (!entry_name(at, entry.name)) {
            // An empty name is how find_entry knows to pass over this entry, so nothing entry_name
            // may have left there can match.
            entry.name.length = 0;
            entry.fault = {files_no_name_mark, cursor.descriptor, index};
            return true;
        }
        entry.descriptor = big_endian(at + ENTRY_DESCRIPTOR, 3);
        entry.fault = read_descriptor(volume, entry.descriptor, entry.fields);
        return true;
    }
    return false;
}

files_fault find_entry(const rbf_files &volume, std::uint32_t directory, const file_name &name, directory_entry &entry)
{
    directory_cursor cursor{};
    files_fault told = open_directory(volume, directory, cursor);
    if (told.kind != files_ok) {
        return told;
    }
    // Only the first lost sector is remembered, and the search goes on, because a match in a later
    // sector still answers the question.
    files_fault lost = FILES_OK;
    while (next_entry(volume, cursor, entry)) {
        if (entry.fault.kind == files_entries_unreadable && lost.kind == files_ok) {
            lost = entry.fault;
        } else if (entry.name.length > 0 && same_name(entry.name, name)) {
            return entry.fault;
        }
    }
    // The name may have been in a sector that could not be read.
    return lost.kind != files_ok ? lost : files_fault{files_not_found, directory};
}

files_fault find_path(const rbf_files &volume, const char *path, std::uint32_t &descriptor)
{
    descriptor = volume.root;
    // For "/CMDS/ed" the first part is empty and skipped, then CMDS is looked up in the root and
    // ed in CMDS. Doubled and trailing slashes are skipped in the same way. A part that is a file
    // with more names after it fails in find_entry with files_not_directory.
    for (const char *at = path; *at != '\0';) {
        const std::size_t length = std::strcspn(at, "/");
        // Checked before the copy below, whose length it bounds.
        if (length > ENTRY_NAME_BYTES) {
            return {files_not_found, descriptor};
        }
        if (length > 0) {
            file_name name{};
            std::memcpy(name.bytes, at, length);
            name.length = length;
            directory_entry entry{};
            const files_fault told = find_entry(volume, descriptor, name, entry);
            if (told.kind != files_ok) {
                return told;
            }
            descriptor = entry.descriptor;
        }
        at += length;
        at += *at == '/' ? 1 : 0;
    }
    file_fields fields{};
    // Needed for a path without names, where no entry was looked up and the root's descriptor has
    // not yet been read.
    return read_descriptor(volume, descriptor, fields);
}

files_fault read_file(const rbf_files &volume, std::uint32_t lsn, file_buffer &bytes, std::uint32_t &size)
{
    file_segments segments{};
    const files_fault told = read_extent(volume, lsn, segments, size);
    if (told.kind != files_ok) {
        return told;
    }
    for (std::uint32_t sector = 0; sector * SECTOR_BYTES < size; ++sector) {
        const std::uint32_t offset = sector * SECTOR_BYTES;
        // The last sector is cut to what remains: with 256-byte sectors, a size of 300 copies 256
        // bytes and then 44. An empty file copies nothing.
        std::memcpy(&bytes[offset], logical_sector(volume.image, file_sector(segments, sector)),
                    std::min(size - offset, SECTOR_BYTES));
    }
    return FILES_OK;
}

files_fault lost_sectors(const rbf_files &volume, std::uint32_t lsn, sector_set &lost, std::uint32_t &count)
{
    lost = {};
    count = 0;
    file_segments segments{};
    std::uint32_t size = 0;
    const files_fault told = read_extent(volume, lsn, segments, size);
    if (told.kind == files_descriptor_unreadable) {
        add_sector(lost, lsn);
        count = 1;
        return FILES_OK; // what it held, and so which sectors the file has, is lost with it
    }
    if (told.kind != files_ok) {
        return told;
    }
    for (std::uint32_t sector = 0; sector * SECTOR_BYTES < size; ++sector) {
        const std::uint32_t at = file_sector(segments, sector);
        // Overlapping segments can lead to one sector twice, and the set keeps it from being
        // counted again. Sectors beyond the file's size are not looked at.
        if (sector_lost(volume, at) && !holds_sector(lost, at)) {
            add_sector(lost, at);
            ++count;
        }
    }
    return FILES_OK;
}
