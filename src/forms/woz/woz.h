// The WOZ form (versions 1 and 2): a header with a CRC-32, then chunks:
// INFO, TMAP (a track for each quarter track), TRKS (each track's loop of
// bits), from WOZ 2.1 FLUX (tracks kept as flux timings), and others such
// as META, skipped by their length.
// Follows the WOZ Disk Image Reference, versions 1.0, 2.0 and 2.1.
#ifndef SKEWDISK_FORMS_WOZ_H
#define SKEWDISK_FORMS_WOZ_H

#include "gcr/flux.h"
#include "gcr/track_codec.h"
#include "image_conversion/disk_geometry.h"

#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t WOZ_HEADER_BYTES = 12;
constexpr std::size_t WOZ_TITLE_BYTES = 64; // of META's title, kept; longer ones are cut there

// The WOZ encode_woz writes of tracks tracks: header, INFO, TMAP, TRKS
// entries, then 13 blocks of 512 bytes for each track; the largest, of 40.
// A META kept from another WOZ follows.
constexpr std::size_t WOZ_FIRST_BITS_AT = 1536; // past the header, INFO, TMAP and TRKS's entries
constexpr std::size_t woz_written_bytes(std::size_t tracks)
{
    return WOZ_FIRST_BITS_AT + tracks * MOST_ENCODED_TRACK_BYTES; // 234,496 for 35 tracks
}
constexpr std::size_t WOZ_WRITTEN_BYTES = woz_written_bytes(TRACKS_40);

// A fault of the whole file, rather than of a sector.
enum woz_fault {
    woz_sound,     // the file is whole: its sectors say the rest
    woz_not_woz,   // no WOZ1 or WOZ2 header
    woz_cut_short, // a chunk, or a track's bits, runs past the end of the file
    woz_bad_crc,   // the stored CRC-32 is not the file's
    woz_no_chunk,  // INFO, TMAP or TRKS is missing or of the wrong size
    woz_not_5_25,  // INFO says the disk is not a 5.25" one
    // A track FLUX names (woz_facts says which, and where):
    woz_flux_cut_short, // its flux runs past the end of the file
    woz_flux_count,     // its byte count is more than its blocks hold
    woz_flux_largest,   // it takes more blocks than INFO's largest flux track
};

struct woz_facts {
    unsigned version;                // 1 or 2, from the header
    unsigned info_version;           // INFO's own version
    std::uint32_t stored_crc;        // 0: not computed
    std::uint32_t computed_crc;      // of every byte from offset 12 on, by a read of every track
    char title[WOZ_TITLE_BYTES + 1]; // META's title, terminated; empty when none
    unsigned flux_tracks;            // of the tracks, how many FLUX names
    // Where a salvage read a file cut short on past its end: woz_cut_short
    // (a chunk, or a track's bits), or woz_flux_cut_short (the flux facts
    // below say whose); woz_sound where it was not cut short.
    woz_fault cut;
    unsigned flux_track;      // the track a FLUX fault is of
    std::size_t flux_at;      // where its flux begins in the file
    std::size_t flux_bytes;   // its byte count
    std::size_t flux_blocks;  // its blocks
    std::size_t largest_flux; // INFO's largest flux track, in blocks
    // What the file holds of the disk beside its tracks, which a WOZ
    // written of this one keeps: INFO's flags and, from its version 2, the
    // machines and memory the disk needs (0: not known), and META whole.
    bool write_protected;
    bool synchronized;
    std::uint16_t compatible_hardware;
    std::uint16_t required_ram; // in KB
    const unsigned char *meta;  // META's data in the file; null when it has none
    std::size_t meta_bytes;
};

// True when file begins with WOZ1 or WOZ2, whatever follows: a WOZ whose
// header was damaged in transfer is still meant as one.
bool woz_magic(std::span<const unsigned char> file);

// True when file begins with a WOZ1 or WOZ2 header (magic and FF 0A 0D 0A).
bool woz_recognised(std::span<const unsigned char> file);

// True when file begins with a WOZ header and a first chunk that parses:
// an id of four printable characters, and a length that the file holds.
// A file that only begins with the magic, as an image of sectors may by
// chance, does not.
bool woz_structure(std::span<const unsigned char> file);

// How a WOZ is read: its chosen tracks, a track kept as flux as many ways
// as flux_ways says, and, for a salvage, a file cut short as far as it
// holds whole tracks, as if the rest were not there.
struct woz_reading {
    track_set chosen;
    flux_ways ways;
    bool cut_short_read;
};

// Reads the chosen tracks of the 40 a WOZ file may hold into physical
// order, which has room for them; sector_no_track in faults for every
// other. A track FLUX names is read from its flux first, and from its
// bits as decode_flux_track reads them. faults says, for every sector,
// whether it was read (sector_no_track for a whole track the file does
// not hold, as a WOZ of a 35-track disk does not hold the last five).
// facts is filled as far as the file allows. Returns woz_sound unless the
// file itself is at fault, in which case no sector is taken from it. The
// CRC-32 covers every byte of the file, and only a read of every track
// (ALL_TRACKS) computes and checks it: one of some reads the bytes of
// those alone. With cut_short_read, a chunk that runs past the end of the
// file is read as far as it goes, and a track whose bits or flux do is a
// track the file holds only in part: its sectors are sector_cut_off, but
// where a track kept as flux holds whole bits too, which are read; facts.cut
// then says where.
woz_fault decode_woz(std::span<const unsigned char> file, const woz_reading &reading, track_data *physical,
                     disk_faults &faults, woz_facts &facts);

// Writes the tracks tracks of physical as a WOZ2 file at file
// (woz_written_bytes of them, and META's): INFO version 2 naming creator
// (up to 32 bytes, padded with spaces), each track at TMAP entry 4t with
// 4t - 1 and 4t + 1 pointing to it too, and a correct CRC-32. Where kept
// is not null, the WOZ that decode_woz read it from, what that held of the
// disk is kept: INFO's write-protected and synchronized flags, the
// hardware and memory the disk needs, and META after the tracks. The
// tracks written are this tool's own, so creator names it, and they are
// always clean. Returns the file's size.
std::size_t encode_woz(const track_data *physical, std::size_t tracks, const woz_facts *kept, const char *creator,
                       unsigned char *file);

// Why a file could not be written again with its changed tracks alone.
enum rewrite_fault : std::uint8_t {
    rewrite_done,
    rewrite_flux,         // a WOZ holds flux tracks, which are never written
    rewrite_no_track,     // track: no bits in the file for a changed track
    rewrite_shared_track, // track: a changed track's bits are another track's too
    rewrite_layout,       // track: its bits overlap another track's, or lie outside TRKS
    rewrite_too_large,    // the file would grow past what out holds
};

struct rewrite_result {
    rewrite_fault fault;
    std::size_t track; // the track at fault
    std::size_t size;  // of the file written, when done
};

// Writes the WOZ file (read whole by decode_woz) again into out, no more
// than out holds, with each track in changed encoded anew from
// physical, as encode_woz encodes a track, and every other byte kept: the
// other tracks' bits, INFO, TMAP, META and every other chunk. A track's
// new bits that need more blocks than its old ones take lays TRKS out
// again, each track moved along by what those before it grew, INFO's
// largest track made right; the CRC-32 is computed anew. Nothing is
// written of a WOZ that holds flux tracks.
rewrite_result rewrite_woz(std::span<const unsigned char> file, const track_data *physical, track_set changed,
                           std::span<unsigned char> out);

// Writes 0 in the CRC-32 field of the header of file, WOZ_HEADER_BYTES at
// least, which then says that no CRC was computed: a salvage reads a WOZ
// whose CRC is wrong so, and says that the copy cannot be vouched for.
void set_aside_woz_crc(unsigned char *file);

#endif
