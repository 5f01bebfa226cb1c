// Reading a WOZ file: its header and chunks checked, and each track's bits
// found through TMAP and TRKS, and its flux through FLUX and TRKS, and read
// through the track codec.
#include "forms/woz/woz.h"

#include "forms/woz/woz_chunks.h"
#include "gcr/flux.h"
#include "image_conversion/byte_fields.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

namespace {

// A chunk's data in the file; its data() null where the file has none.
using chunk = std::span<const unsigned char>;

struct woz_chunks {
    chunk info, tmap, trks, meta, flux;
};

// Walks the chunks from the end of the header, the first of each id kept.
// False when one runs past the end of the file; with cut_short_read that
// one is kept as far as the file goes, the walk ends there, and cut says
// so.
bool walk_chunks(std::span<const unsigned char> file, bool cut_short_read, woz_chunks &found, bool &cut)
{
    const struct {
        const char *id;
        chunk *place;
    } known[] = {{INFO_ID, &found.info},
                 {TMAP_ID, &found.tmap},
                 {TRKS_ID, &found.trks},
                 {META_ID, &found.meta},
                 {FLUX_ID, &found.flux}};
    const std::size_t size = file.size();
    std::size_t at = WOZ_HEADER_BYTES;
    cut = false;
    while (at < size) {
        if (size - at < CHUNK_HEADER_BYTES) {
            cut = true;
            return cut_short_read;
        }
        const unsigned char *id = file.data() + at;
        std::size_t length = little_endian<4>(id + ID_BYTES);
        at += CHUNK_HEADER_BYTES;
        if (length > size - at) {
            if (!cut_short_read) {
                return false;
            }
            cut = true;
            length = size - at;
        }
        for (const auto &k : known) {
            if (k.place->data() == nullptr && std::memcmp(id, k.id, ID_BYTES) == 0) {
                *k.place = file.subspan(at, length);
            }
        }
        at += length;
    }
    return true;
}

// META's title, from lines of key, tab and value, cut at WOZ_TITLE_BYTES.
void keep_title(chunk meta, char *title)
{
    constexpr char KEY[] = "title\t";
    constexpr std::size_t KEY_BYTES = sizeof KEY - 1;
    std::size_t at = 0;
    while (at < meta.size()) {
        const unsigned char *line = meta.data() + at;
        const void *line_feed = std::memchr(line, '\n', meta.size() - at);
        const std::size_t length = line_feed != nullptr
                                       ? static_cast<std::size_t>(static_cast<const unsigned char *>(line_feed) - line)
                                       : meta.size() - at;
        if (length >= KEY_BYTES && std::memcmp(line, KEY, KEY_BYTES) == 0) {
            const std::size_t kept = utf8_cut(meta.subspan(at + KEY_BYTES, length - KEY_BYTES), WOZ_TITLE_BYTES);
            std::memcpy(title, line + KEY_BYTES, kept);
            title[kept] = '\0';
            return;
        }
        at += length + 1;
    }
}

// What INFO says of the disk.
void keep_info(const unsigned char *info, woz_facts &facts)
{
    facts.info_version = info[INFO_VERSION];
    facts.write_protected = info[INFO_WRITE_PROTECTED] != 0;
    facts.synchronized = info[INFO_SYNCHRONIZED] != 0;
    if (facts.info_version >= INFO_DISK_VERSION) {
        facts.compatible_hardware = static_cast<std::uint16_t>(little_endian<2>(info + INFO_HARDWARE));
        facts.required_ram = static_cast<std::uint16_t>(little_endian<2>(info + INFO_REQUIRED_RAM));
    }
}

struct track_bits {
    const unsigned char *bits;
    std::size_t count; // 0: the file holds no bits for the track
};

struct woz_tracks {
    std::span<const unsigned char> file;
    unsigned version;
    chunk trks;
};

enum bits_found {
    bits_whole,    // in the file, or none named
    bits_past_end, // the file ends before they do
    bits_too_many, // more than their blocks or their record hold
};

// The bits of TRKS entry (WOZ2) or record (WOZ1) number entry.
bits_found find_bits(const woz_tracks &woz, unsigned char entry, track_bits &found)
{
    const chunk trks = woz.trks;
    found = {nullptr, 0};
    if (entry == NO_TRACK) {
        return bits_whole;
    }
    if (woz.version == 1) {
        const std::size_t record = entry * WOZ1_RECORD_BYTES;
        if (record + WOZ1_RECORD_BYTES > trks.size()) {
            return bits_past_end;
        }
        const std::size_t bits = little_endian<2>(trks.data() + record + WOZ1_BIT_COUNT);
        found = {trks.data() + record, bits};
        return bits <= WOZ1_BITS_BYTES * BITS_PER_BYTE ? bits_whole : bits_too_many;
    }
    if (entry >= QUARTER_TRACKS) {
        return bits_whole;
    }
    const unsigned char *fields = trks.data() + entry * TRKS_ENTRY_BYTES;
    const std::size_t start = little_endian<2>(fields) * BLOCK_BYTES;
    const std::size_t blocks = little_endian<2>(fields + TRKS_ENTRY_BLOCKS);
    const std::size_t bits = little_endian<4>(fields + TRKS_ENTRY_BITS);
    const std::size_t bytes = (bits + BITS_PER_BYTE - 1) / BITS_PER_BYTE;
    const std::size_t size = woz.file.size();
    if (bits > blocks * BLOCK_BYTES * BITS_PER_BYTE) {
        return bits_too_many;
    }
    if (start > size || bytes > size - start) {
        return bits_past_end;
    }
    found = {woz.file.data() + start, bits};
    return bits_whole;
}

// A track's flux in the file; its data() null where FLUX names no flux
// for the track.
using track_flux = std::span<const unsigned char>;

// Where a track's flux lies, as its TRKS entry says.
struct flux_place {
    std::size_t at;
    std::size_t bytes;
    std::size_t blocks;
};

// The flux of TRKS entry number entry; woz_sound unless it runs past the
// end of the file or its blocks, or its blocks are more than largest, INFO's
// largest flux track. place says where the entry puts it.
woz_fault find_flux(unsigned char entry, const woz_tracks &woz, std::size_t largest, track_flux &found,
                    flux_place &place)
{
    found = {};
    if (entry >= QUARTER_TRACKS) {
        return woz_sound;
    }
    const unsigned char *fields = woz.trks.data() + entry * TRKS_ENTRY_BYTES;
    place = {little_endian<2>(fields) * BLOCK_BYTES, little_endian<4>(fields + TRKS_ENTRY_BITS),
             little_endian<2>(fields + TRKS_ENTRY_BLOCKS)};
    if (place.bytes > place.blocks * BLOCK_BYTES) {
        return woz_flux_count;
    }
    if (place.at > woz.file.size() || place.bytes > woz.file.size() - place.at) {
        return woz_flux_cut_short;
    }
    if (place.blocks > largest) {
        return woz_flux_largest;
    }
    found = woz.file.subspan(place.at, place.bytes);
    return woz_sound;
}

// The flux of each track, where INFO (of version 3, naming a FLUX block)
// and a FLUX chunk say the file holds flux: woz_sound unless one is at
// fault, which facts then names. With cut_short_read, a track whose flux
// runs past the end of the file is held by the file only in part: cut says
// which, and facts names the first.
woz_fault find_fluxes(const woz_tracks &woz, const woz_chunks &found, bool cut_short_read, track_flux *fluxes,
                      bool *cut, woz_facts &facts)
{
    if (woz.version != 2 || facts.info_version < INFO_FLUX_VERSION ||
        little_endian<2>(found.info.data() + INFO_FLUX_BLOCK) == 0 || found.flux.data() == nullptr ||
        found.flux.size() < QUARTER_TRACKS) {
        return woz_sound;
    }
    facts.largest_flux = little_endian<2>(found.info.data() + INFO_LARGEST_FLUX);
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        facts.flux_tracks += map_entry(found.flux.data(), t) < QUARTER_TRACKS ? 1U : 0U;
    }
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        flux_place place{};
        const woz_fault fault = find_flux(map_entry(found.flux.data(), t), woz, facts.largest_flux, fluxes[t], place);
        if (fault == woz_sound) {
            continue;
        }
        const bool read_past = fault == woz_flux_cut_short && cut_short_read;
        if (!read_past || facts.cut == woz_sound) {
            facts.flux_track = static_cast<unsigned>(t);
            facts.flux_at = place.at;
            facts.flux_bytes = place.bytes;
            facts.flux_blocks = place.blocks;
        }
        if (!read_past) {
            return fault;
        }
        cut[t] = true;
        facts.cut = facts.cut == woz_sound ? woz_flux_cut_short : facts.cut;
    }
    return woz_sound;
}

// The nibbles of one track, read on into its second turn.
unsigned char nibbles[MOST_TRACK_NIBBLES];

// Where each track lies in the file: its bits and its flux, and whether
// a salvage found that it runs past the end.
struct held_tracks {
    track_bits bits[TRACKS_40];
    track_flux flux[TRACKS_40];
    bool cut[TRACKS_40];
};

// Finds each track's bits through TMAP and its flux through FLUX; woz_sound
// unless one is at fault, as find_bits and find_fluxes tell.
woz_fault find_tracks(const woz_tracks &woz, const woz_chunks &found, bool cut_short_read, held_tracks &held,
                      woz_facts &facts)
{
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        const bits_found bits = find_bits(woz, map_entry(found.tmap.data(), t), held.bits[t]);
        if (bits == bits_past_end && cut_short_read) {
            held.bits[t] = {nullptr, 0};
            held.cut[t] = true;
            facts.cut = facts.cut == woz_sound ? woz_cut_short : facts.cut;
        } else if (bits != bits_whole) {
            return woz_cut_short;
        }
    }
    return find_fluxes(woz, found, cut_short_read, held.flux, held.cut, facts);
}

// Reads the chosen tracks from their flux, or their bits; a track that
// runs past the end of the file, with nothing else to read it from, is cut
// off.
// cppcheck-suppress constParameterReference ; each track's reader writes its row
void read_tracks(const held_tracks &held, const woz_reading &reading, track_data *physical, disk_faults &faults)
{
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        const track_bits &bits = held.bits[t];
        if (!holds_track(reading.chosen, t)) {
            continue;
        }
        if (held.flux[t].data() != nullptr) {
            decode_flux_track({held.flux[t], bits.bits, bits.count}, t, reading.ways, physical[t], faults[t]);
        } else if (bits.count > 0) {
            std::size_t first_turn = 0;
            const std::size_t count = bits_to_nibbles(bits.bits, bits.count, FIELD_RUN_ON_BITS, nibbles, &first_turn);
            decode_track({nibbles, count}, first_turn, t, physical[t], faults[t]);
        } else if (held.cut[t]) {
            std::fill(std::begin(faults[t]), std::end(faults[t]), sector_cut_off);
        }
    }
}

} // namespace

bool woz_magic(std::span<const unsigned char> file)
{
    return file.size() >= ID_BYTES &&
           (std::memcmp(file.data(), WOZ1_ID, ID_BYTES) == 0 || std::memcmp(file.data(), WOZ2_ID, ID_BYTES) == 0);
}

bool woz_recognised(std::span<const unsigned char> file)
{
    return file.size() >= WOZ_HEADER_BYTES && woz_magic(file) &&
           std::memcmp(file.data() + ID_BYTES, WOZ_MAGIC_END, sizeof WOZ_MAGIC_END) == 0;
}

bool woz_structure(std::span<const unsigned char> file)
{
    constexpr unsigned char FIRST_PRINTABLE = 0x20;
    constexpr unsigned char LAST_PRINTABLE = 0x7E;
    if (!woz_recognised(file) || file.size() - WOZ_HEADER_BYTES < CHUNK_HEADER_BYTES) {
        return false;
    }
    const unsigned char *id = file.data() + WOZ_HEADER_BYTES;
    const bool printable =
        std::all_of(id, id + ID_BYTES, [](unsigned char c) { return c >= FIRST_PRINTABLE && c <= LAST_PRINTABLE; });
    return printable && little_endian<4>(id + ID_BYTES) <= file.size() - WOZ_HEADER_BYTES - CHUNK_HEADER_BYTES;
}

woz_fault decode_woz(std::span<const unsigned char> file, const woz_reading &reading, track_data *physical,
                     disk_faults &faults, woz_facts &facts)
{
    facts = woz_facts{};
    // cppcheck-suppress constVariableReference ; std::fill writes each track's row
    for (auto &track : faults) {
        std::fill(std::begin(track), std::end(track), sector_no_track);
    }
    if (!woz_recognised(file)) {
        return woz_not_woz;
    }
    facts.version = static_cast<unsigned>(file[WOZ_VERSION_DIGIT] - '0');
    facts.stored_crc = little_endian<4>(file.data() + WOZ_CRC);
    const bool every_track = reading.chosen == ALL_TRACKS;
    if (every_track) {
        facts.computed_crc = crc32(file.subspan(WOZ_HEADER_BYTES));
    }
    woz_chunks found{};
    bool chunk_cut = false;
    if (!walk_chunks(file, reading.cut_short_read, found, chunk_cut)) {
        return woz_cut_short;
    }
    facts.cut = chunk_cut ? woz_cut_short : woz_sound;
    keep_title(found.meta, facts.title);
    facts.meta = found.meta.data();
    facts.meta_bytes = found.meta.size();
    const bool info_whole = found.info.data() != nullptr && found.info.size() >= INFO_BYTES;
    if (info_whole) {
        keep_info(found.info.data(), facts);
    }
    if (every_track && facts.stored_crc != 0 && facts.stored_crc != facts.computed_crc) {
        return woz_bad_crc;
    }
    const std::size_t least_trks = facts.version == 1 ? 0 : QUARTER_TRACKS * TRKS_ENTRY_BYTES;
    if (!info_whole || found.tmap.data() == nullptr || found.tmap.size() < QUARTER_TRACKS ||
        found.trks.data() == nullptr || found.trks.size() < least_trks) {
        return chunk_cut ? woz_cut_short : woz_no_chunk;
    }
    if (found.info[INFO_DISK_TYPE] != DISK_5_25) {
        return woz_not_5_25;
    }
    const woz_tracks woz{file, facts.version, found.trks};
    held_tracks held{};
    const woz_fault fault = find_tracks(woz, found, reading.cut_short_read, held, facts);
    if (fault == woz_sound) {
        read_tracks(held, reading, physical, faults);
    }
    return fault;
}
