// Writing a WOZ file again with some of its tracks changed: each changed
// track's bits encoded anew where its old bits were, and every other byte
// of the file as it stood, so that a capture keeps all that it held of
// the disk but the sectors that changed.
#include "forms/woz/woz.h"

#include "forms/woz/woz_chunks.h"
#include "image_conversion/byte_fields.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

constexpr std::size_t ENTRIES_BYTES = QUARTER_TRACKS * TRKS_ENTRY_BYTES;
constexpr std::size_t WOZ1_BYTES_USED = 6646;
constexpr std::size_t WOZ1_SPLICE_POINT = 6650;
constexpr std::size_t WOZ1_SPLICE_NIBBLE = 6652;
constexpr std::size_t WOZ1_SPLICE_BITS = 6653;
constexpr std::uint32_t NO_SPLICE = 0xFFFF;

// Where a chunk's data lies, and how long it is; at 0 where there is none.
struct chunk_place {
    std::size_t at = 0;
    std::size_t size = 0;
};

// The chunks that a rewrite reads, the first of each id: TRKS's header,
// whose length may change, stands just before its data.
struct chunk_places {
    chunk_place info, tmap, trks, flux;
};

bool find_chunks(std::span<const unsigned char> file, chunk_places &found)
{
    const std::size_t size = file.size();
    const struct {
        const char *id;
        chunk_place *place;
    } known[] = {{INFO_ID, &found.info}, {TMAP_ID, &found.tmap}, {TRKS_ID, &found.trks}, {FLUX_ID, &found.flux}};
    for (std::size_t at = WOZ_HEADER_BYTES; at < size;) {
        if (size - at < CHUNK_HEADER_BYTES) {
            return false;
        }
        const unsigned char *id = file.data() + at;
        const std::size_t length = little_endian<4>(id + ID_BYTES);
        at += CHUNK_HEADER_BYTES;
        if (length > size - at) {
            return false;
        }
        for (const auto &k : known) {
            if (k.place->at == 0 && std::memcmp(id, k.id, ID_BYTES) == 0) {
                *k.place = {at, length};
            }
        }
        at += length;
    }
    return found.info.size >= INFO_BYTES && found.tmap.size >= QUARTER_TRACKS && found.trks.at != 0;
}

// Whether any track of the file is read from its flux, as decode_woz reads one.
bool holds_flux(std::span<const unsigned char> file, const chunk_places &found)
{
    const unsigned char *info = file.data() + found.info.at;
    if (file[WOZ_VERSION_DIGIT] != '2' || info[INFO_VERSION] < INFO_FLUX_VERSION ||
        little_endian<2>(info + INFO_FLUX_BLOCK) == 0 || found.flux.size < QUARTER_TRACKS) {
        return false;
    }
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        if (map_entry(file.data() + found.flux.at, t) < QUARTER_TRACKS) {
            return true;
        }
    }
    return false;
}

// The TRKS entry each changed track is read from, each its own.
rewrite_result changed_entries(const unsigned char *map, track_set changed, unsigned char (&entries)[TRACKS_40])
{
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        entries[t] = map_entry(map, t);
    }
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        if (!holds_track(changed, t)) {
            continue;
        }
        if (entries[t] == NO_TRACK) {
            return {rewrite_no_track, t, 0};
        }
        for (std::size_t other = 0; other < TRACKS_40; ++other) {
            if (other != t && entries[other] == entries[t]) {
                return {rewrite_shared_track, t, 0};
            }
        }
    }
    return {rewrite_done, 0, 0};
}

unsigned char record_bits[MOST_ENCODED_TRACK_BYTES];

std::size_t bytes_of(std::size_t bit_count)
{
    return (bit_count + BITS_PER_BYTE - 1) / BITS_PER_BYTE;
}

// WOZ 1: every track a record of the same size, its bits written where
// they were.
rewrite_result rewrite_records(const chunk_places &found, const unsigned char (&entries)[TRACKS_40],
                               const track_data *physical, track_set changed, unsigned char *out)
{
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        if (!holds_track(changed, t)) {
            continue;
        }
        const std::size_t record = std::size_t{entries[t]} * WOZ1_RECORD_BYTES;
        const std::size_t count = encode_track(physical[t], t, SYNC_BITS_DISK, record_bits);
        if (record + WOZ1_RECORD_BYTES > found.trks.size || bytes_of(count) > WOZ1_BITS_BYTES) {
            return {rewrite_layout, t, 0};
        }
        unsigned char *at = out + found.trks.at + record;
        std::memset(at, 0, WOZ1_RECORD_BYTES);
        std::memcpy(at, record_bits, bytes_of(count));
        put_little_endian<2>(at + WOZ1_BYTES_USED, static_cast<std::uint32_t>(bytes_of(count)));
        put_little_endian<2>(at + WOZ1_BIT_COUNT, static_cast<std::uint32_t>(count));
        put_little_endian<2>(at + WOZ1_SPLICE_POINT, NO_SPLICE);
        at[WOZ1_SPLICE_NIBBLE] = 0;
        at[WOZ1_SPLICE_BITS] = 0;
    }
    return {rewrite_done, 0, 0};
}

// A WOZ 2 track entry: where its blocks are, and what it is to become.
struct track_blocks {
    std::size_t start, blocks;     // as the file has them
    std::size_t new_blocks;        // as it is written
    std::size_t new_bits;          // of a changed track: its new bit count
    bool changed;                  // its bits are encoded anew
    const unsigned char *new_data; // of a changed track
};

// Static: 160 entries and their bits would fill a stack frame.
track_blocks layout[QUARTER_TRACKS];
unsigned char encoded[TRACKS_40][MOST_ENCODED_TRACK_BYTES];

std::size_t blocks_for(std::size_t bit_count)
{
    return (bytes_of(bit_count) + BLOCK_BYTES - 1) / BLOCK_BYTES;
}

// The entries in use, in the order of their blocks in the file, each
// checked to lie in TRKS's data past the entries and apart from the rest.
rewrite_result read_layout(std::span<const unsigned char> file, const chunk_places &found, std::size_t &count)
{
    count = 0;
    const unsigned char *entry = file.data() + found.trks.at;
    for (std::size_t e = 0; e < QUARTER_TRACKS; ++e, entry += TRKS_ENTRY_BYTES) {
        const std::size_t blocks = little_endian<2>(entry + TRKS_ENTRY_BLOCKS);
        if (blocks > 0) {
            layout[count++] = {little_endian<2>(entry), blocks, blocks, 0, false, nullptr};
        }
    }
    std::sort(layout, layout + count, [](const track_blocks &a, const track_blocks &b) { return a.start < b.start; });
    const std::size_t first = (found.trks.at + ENTRIES_BYTES + BLOCK_BYTES - 1) / BLOCK_BYTES;
    const std::size_t end = (found.trks.at + found.trks.size) / BLOCK_BYTES;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t after = i == 0 ? first : layout[i - 1].start + layout[i - 1].blocks;
        if (layout[i].start < after || layout[i].start + layout[i].blocks > end) {
            return {rewrite_layout, 0, 0};
        }
    }
    return {rewrite_done, 0, 0};
}

// The entry of the layout whose blocks start at start.
track_blocks *placed_at(std::size_t start, std::size_t count)
{
    track_blocks *found = std::lower_bound(layout, layout + count, start,
                                           [](const track_blocks &b, std::size_t at) { return b.start < at; });
    return found != layout + count && found->start == start ? found : nullptr;
}

// The blocks of TRKS entry number entry, in use; null for none.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the entry, then how many the layout holds
track_blocks *blocks_of(std::span<const unsigned char> file, const chunk_places &found, unsigned char entry,
                        std::size_t count)
{
    if (entry >= QUARTER_TRACKS) {
        return nullptr;
    }
    // cppcheck-suppress redundantInitialization ; read on the next line, not overwritten
    const unsigned char *fields = file.data() + found.trks.at + std::size_t{entry} * TRKS_ENTRY_BYTES;
    return little_endian<2>(fields + TRKS_ENTRY_BLOCKS) > 0 ? placed_at(little_endian<2>(fields), count) : nullptr;
}

// How far the blocks at or past block move: what every track before it grew.
std::size_t moved_by(std::size_t block, std::size_t count)
{
    std::size_t moved = 0;
    for (std::size_t i = 0; i < count && layout[i].start < block; ++i) {
        moved += layout[i].new_blocks - layout[i].blocks;
    }
    return moved;
}

// WOZ 2: each changed track's bits in its own blocks, or, where they need
// more, every track from there on moved along to make room.
rewrite_result rewrite_blocks(std::span<const unsigned char> file, const chunk_places &found,
                              const unsigned char (&entries)[TRACKS_40], const track_data *physical, track_set changed,
                              std::span<unsigned char> out)
{
    const std::size_t size = file.size();
    std::size_t count = 0;
    if (found.trks.size < ENTRIES_BYTES || read_layout(file, found, count).fault != rewrite_done) {
        return {rewrite_layout, 0, 0};
    }
    std::size_t growth = 0;
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        if (!holds_track(changed, t)) {
            continue;
        }
        track_blocks *blocks = blocks_of(file, found, entries[t], count);
        if (blocks == nullptr) {
            return {rewrite_no_track, t, 0};
        }
        blocks->changed = true;
        blocks->new_data = encoded[t];
        blocks->new_bits = encode_track(physical[t], t, SYNC_BITS_DISK, encoded[t]);
        blocks->new_blocks = std::max(blocks->blocks, blocks_for(blocks->new_bits));
        growth += blocks->new_blocks - blocks->blocks;
    }
    if (growth * BLOCK_BYTES > out.size() - size) {
        return {rewrite_too_large, 0, 0};
    }

    // Everything before the first track's blocks, then each track's, and
    // what lies between and after them, moved along by what grew before it.
    const std::size_t first = count > 0 ? layout[0].start * BLOCK_BYTES : size;
    std::memcpy(out.data(), file.data(), first);
    std::size_t moved = 0;
    std::size_t read_to = first;
    for (std::size_t i = 0; i < count; ++i) {
        const track_blocks &b = layout[i];
        const std::size_t at = b.start * BLOCK_BYTES;
        std::memcpy(out.data() + read_to + moved, file.data() + read_to, at - read_to);
        unsigned char *to = out.data() + at + moved;
        if (b.changed) {
            std::memset(to, 0, b.new_blocks * BLOCK_BYTES);
            std::memcpy(to, b.new_data, bytes_of(b.new_bits));
        } else {
            std::memcpy(to, file.data() + at, b.blocks * BLOCK_BYTES);
        }
        moved += (b.new_blocks - b.blocks) * BLOCK_BYTES;
        read_to = at + b.blocks * BLOCK_BYTES;
    }
    std::memcpy(out.data() + read_to + moved, file.data() + read_to, size - read_to);

    // Each entry names its blocks where they now are.
    unsigned char *fields = out.data() + found.trks.at;
    for (std::size_t e = 0; e < QUARTER_TRACKS; ++e, fields += TRKS_ENTRY_BYTES) {
        const track_blocks *b =
            little_endian<2>(fields + TRKS_ENTRY_BLOCKS) > 0 ? placed_at(little_endian<2>(fields), count) : nullptr;
        if (b == nullptr) {
            continue;
        }
        if (b->changed) {
            put_little_endian<2>(fields + TRKS_ENTRY_BLOCKS, static_cast<std::uint32_t>(b->new_blocks));
            put_little_endian<4>(fields + TRKS_ENTRY_BITS, static_cast<std::uint32_t>(b->new_bits));
        }
        put_little_endian<2>(fields, static_cast<std::uint32_t>(b->start + moved_by(b->start, count)));
    }
    put_little_endian<4>(out.data() + found.trks.at - ID_BYTES, static_cast<std::uint32_t>(found.trks.size + moved));
    unsigned char *info = out.data() + found.info.at;
    if (info[INFO_VERSION] >= INFO_DISK_VERSION) {
        std::size_t largest = little_endian<2>(info + INFO_LARGEST_TRACK);
        for (std::size_t i = 0; i < count; ++i) {
            largest = std::max(largest, layout[i].new_blocks);
        }
        put_little_endian<2>(info + INFO_LARGEST_TRACK, static_cast<std::uint32_t>(largest));
    }
    const std::size_t flux_block = little_endian<2>(info + INFO_FLUX_BLOCK);
    if (info[INFO_VERSION] >= INFO_FLUX_VERSION && flux_block != 0) {
        put_little_endian<2>(info + INFO_FLUX_BLOCK,
                             static_cast<std::uint32_t>(flux_block + moved_by(flux_block, count)));
    }
    return {rewrite_done, 0, size + moved};
}

} // namespace

rewrite_result rewrite_woz(std::span<const unsigned char> file, const track_data *physical, track_set changed,
                           std::span<unsigned char> out)
{
    chunk_places found;
    if (!woz_recognised(file) || !find_chunks(file, found)) {
        return {rewrite_layout, 0, 0};
    }
    if (holds_flux(file, found)) {
        return {rewrite_flux, 0, 0};
    }
    unsigned char entries[TRACKS_40];
    rewrite_result result = changed_entries(file.data() + found.tmap.at, changed, entries);
    if (result.fault != rewrite_done) {
        return result;
    }
    if (file[WOZ_VERSION_DIGIT] == '1') {
        if (file.size() > out.size()) {
            return {rewrite_too_large, 0, 0};
        }
        std::memcpy(out.data(), file.data(), file.size());
        result = rewrite_records(found, entries, physical, changed, out.data());
        result.size = file.size();
    } else {
        result = rewrite_blocks(file, found, entries, physical, changed, out);
    }
    if (result.fault == rewrite_done) {
        put_little_endian<4>(out.data() + WOZ_CRC,
                             crc32(out.subspan(WOZ_HEADER_BYTES, result.size - WOZ_HEADER_BYTES)));
    }
    return result;
}
