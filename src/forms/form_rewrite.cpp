#include "forms/form_rewrite.h"

#include "forms/nib.h"
#include "image_conversion/image_conversion.h"

#include <cstring>
#include <span>

namespace {

constexpr unsigned char SYNC = 0xFF; // a .nib's padding, as its writer pads

// The changed tracks in physical order, for the forms of tracks: every
// track's mapping from DOS order is the same. Each function here is given
// only tracks that the disk holds, which rewrite_form checks first.
disk_image_40 physical;

void to_physical(const track_data *dos, track_set changed)
{
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        if (holds_track(changed, t)) {
            DOS_to_physical(dos + t, physical + t, 1);
        }
    }
}

// Sectors of tracks in place, at data: a bare image, a 2MG's data.
void put_sectors(const track_data *sectors, track_set changed, unsigned char *data)
{
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        if (holds_track(changed, t)) {
            std::memcpy(data + t * BYTES_TRACK, sectors[t], BYTES_TRACK);
        }
    }
}

// Tracks of nibbles at data, as a .nib holds them.
void put_nibbles(track_set changed, unsigned char *data)
{
    for (std::size_t t = 0; t < TRACKS_40; ++t) {
        if (holds_track(changed, t)) {
            unsigned char *bytes = data + t * NIB_TRACK_BYTES;
            const std::size_t used = encode_track(physical[t], t, SYNC_BITS_NIB, bytes) / SYNC_BITS_NIB;
            std::memset(bytes + used, SYNC, NIB_TRACK_BYTES - used);
        }
    }
}

} // namespace

rewrite_result rewrite_form(std::span<const unsigned char> file, const form_report &report, const track_data *sectors,
                            track_set changed, unsigned char *out)
{
    const std::size_t tracks = report.tracks;
    for (std::size_t t = tracks; t < TRACKS_40; ++t) {
        if (holds_track(changed, t)) {
            return {rewrite_no_track, t, 0};
        }
    }
    if (report.form == form_woz) {
        to_physical(sectors, changed);
        return rewrite_woz(file, physical, changed, {out, MOST_WRITTEN_BYTES});
    }
    std::memcpy(out, file.data(), file.size());
    std::size_t data = 0;
    bool nibbles = report.form == form_nib;
    if (report.form == form_2mg) {
        data = report.two_mg_fields.data_offset;
        nibbles = report.two_mg_fields.format == two_mg_nibbles;
    }
    if (nibbles) {
        to_physical(sectors, changed);
        put_nibbles(changed, out + data);
    } else {
        put_sectors(sectors, changed, out + data);
    }
    return {rewrite_done, 0, file.size()};
}
