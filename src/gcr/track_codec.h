// One 16-sector track of a 5.25" disk, read and written as the Disk II
// controller does: sectors as 6-and-2 nibbles in address and data fields,
// between gaps of self-sync bytes. Pure functions over byte spans: no I/O,
// no allocation. Sectors are numbered as their address fields number them
// (physical order, image_conversion/image_conversion.h).
// Follows Beneath Apple DOS (Worth and Lechner), chapter 3, for the
// 16-sector 6-and-2 track.
#ifndef SKEWDISK_GCR_TRACK_CODEC_H
#define SKEWDISK_GCR_TRACK_CODEC_H

#include "image_conversion/disk_geometry.h"

#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::uint8_t DOS_VOLUME = 254; // the volume number DOS 3.3 writes

// Why a sector could not be read, a value that the programs word
// (identify/fault_words.h). sector_read is the only good answer; every
// other leaves the sector's bytes unwritten.
enum sector_fault : std::uint8_t {
    sector_read,             // found, and every checksum and epilogue right
    sector_missing,          // no address field names it
    sector_address_checksum, // its address field's checksum is wrong
    sector_address_epilogue, // its address field does not end DE AA
    sector_wrong_track,      // its address field names another track
    sector_no_data,          // no data field follows its address field
    sector_bad_nibble,       // its data field holds a byte that 6-and-2 never writes
    sector_data_checksum,    // its data field's checksum is wrong
    sector_data_epilogue,    // its data field does not end DE AA
    sector_13_sector,        // a 13-sector address field (D5 AA B5): DOS 3.2 and older
    sector_no_track,         // the file holds no such track
    sector_no_flux,          // the track's flux holds no transition
    // Read well two ways (two loops over its flux, its flux and its bits,
    // or two captures of the disk) into bytes that differ: one of them
    // passed its checksum wrongly, and which cannot be told.
    sector_doubtful,
    sector_cut_off, // the file ends before the track does: a salvage reads what it holds whole
};

// Every sector's fate, on as many tracks as a disk may hold.
using disk_faults = sector_fault[TRACKS_40][SECTORS];

// A choice among those tracks, bit t for track t: the tracks a reader of
// chosen tracks reads. A plain word: std::bitset would bring the C++
// library's exceptions into skewdisk, which has none, and with them
// 180 KB more memory touched by every run of its static build.
using track_set = std::uint64_t;
constexpr track_set ALL_TRACKS = (track_set{1} << TRACKS_40) - 1;

// The set of track alone, and whether set holds track: both of a track
// below TRACKS_40.
constexpr track_set one_track(std::size_t track)
{
    return track_set{1} << track;
}

constexpr bool holds_track(track_set set, std::size_t track)
{
    return ((set >> track) & 1U) != 0;
}

// True when the sector's address field was read whole and names the track
// it is on, whatever became of its data: the track was written with this
// disk's sectors. A track none of whose sectors is so holds nothing of
// the disk, as the tracks past the last of a disk do in a drive that
// steps further.
bool sector_addressed(sector_fault fault);

// The nibbles of one track, as a drive's controller hands them over, are
// decoded from a buffer that holds the loop of the track laid more than
// once end to end: a field may run across the end of the loop and on from
// its start. Only fields whose first nibble lies in the first turn
// (before first_turn) are taken, so no sector is read twice.
constexpr std::size_t MOST_TRACK_NIBBLES = 8192; // a real track holds about 6,400

// Decodes every sector of track from nibbles, fields starting before
// first_turn. Each sector read is copied to physical[s] and marked
// sector_read in faults[s]; every other sector gets the first fault met
// for it (sector_missing if nothing names it) and its bytes are left as
// they were. Returns the number of sectors read.
std::size_t decode_track(std::span<const unsigned char> nibbles, std::size_t first_turn, std::size_t track,
                         track_data &physical, sector_fault *faults);

// True when an address field, of 16 sectors or of 13, with its checksum
// and its epilogue's DE AA right, begins somewhere in nibbles.
bool clean_address_field(std::span<const unsigned char> nibbles);

// How far past the end of a loop a field begun at its very end can run:
// an address field, the gap the data field is looked for in, and the data
// field, with sync bytes of 10 bits. A reader of bits goes on so far into
// the second turn.
constexpr std::size_t FIELD_RUN_ON_BITS = 4096;

// Turns a loop of bit_count bits (most significant bit first, as WOZ
// stores them) into nibbles as a drive reads them: a nibble ends when its
// top bit is 1, leading 0 bits are skipped, and reading goes on from the
// start of the loop, in step, for extra_bits more. As a drive comes to the
// loop's first bit in step, the loop's last 4,096 bits or so (all of a
// shorter one) are read first, and only what they leave in the register
// is kept. Writes as many nibbles as fit in nibbles at most; returns how
// many, and in *first_turn how many of them began in the first turn.
std::size_t bits_to_nibbles(const unsigned char *bits, std::size_t bit_count, std::size_t extra_bits,
                            std::span<unsigned char> nibbles, std::size_t *first_turn);

// Turns a straight run of bit_count bits, not a loop, into nibbles as a
// drive reads them (bits_to_nibbles): the first from bits only bring the
// register into step, and of the nibbles after them *first_turn is how
// many began before bit turn_end. Writes as many nibbles as fit in
// nibbles at most; returns how many.
std::size_t stream_to_nibbles(const unsigned char *bits, std::size_t from, std::size_t turn_end, std::size_t bit_count,
                              std::span<unsigned char> nibbles, std::size_t *first_turn);

// Sync bytes as written: FF and two 0 bits on a real track (WOZ), FF alone
// in a .nib, which holds whole bytes.
constexpr std::size_t SYNC_BITS_DISK = 10;
constexpr std::size_t SYNC_BITS_NIB = 8;

// The largest track encode_track writes, in bytes of bits: 16 sectors with
// their gaps, about 51,100 bits with 10-bit sync bytes.
constexpr std::size_t MOST_ENCODED_TRACK_BYTES = 6656;

// Writes the 16 sectors of physical as track number track of volume
// DOS_VOLUME: a gap, then for each physical sector 0 to 15 its address
// field, a gap, its data field and a gap, sync bytes of sync_bits bits
// each. bits (MOST_ENCODED_TRACK_BYTES) is filled from its first bit and
// zero past the last; returns the number of bits written.
std::size_t encode_track(const track_data &physical, std::size_t track, std::size_t sync_bits, unsigned char *bits);

#endif
