#include "skewdisk/read_back.h"

namespace {

const track_data *as_image(std::span<const unsigned char> bytes)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): both are arrays of unsigned char
    return reinterpret_cast<const track_data *>(bytes.data());
}

} // namespace

bool destination_holds_volume(const volume_finding &found, const conversion_call &call,
                              const unsigned char (&source_id)[BYTES_SECTOR], std::span<const unsigned char> written,
                              track_data *scratch)
{
    if (found.search != volume_present) {
        return true;
    }
    const sector_order order = destination_order(found, call);
    const disk_form to = call.to_rbf ? form_dsk : call.to;
    const track_data *sectors = as_image(written);
    // A form of tracks is decoded as its reader decodes it, but only the
    // tracks that the test reads: track 0 first, then those that what it
    // read leads to, until it leads to no other.
    track_set read = 0;
    for (track_set wanted = one_track(0); !bare_form(to) && (wanted & ~read) != 0;) {
        form_report report{};
        sectors = read_form_tracks(to, written, wanted & ~read, scratch, report);
        if (sectors == nullptr) {
            return false;
        }
        // A 2MG's data are searched as the file holds them, as its source's were.
        if (to == form_2mg && report.two_mg_fields.format != two_mg_nibbles) {
            sectors = as_image(written.subspan(report.two_mg_fields.data_offset));
            break;
        }
        read |= wanted;
        wanted = tracks_holds_volume_reads(sectors, found.tracks, order);
    }
    return holds_volume(sectors, found.tracks, order, source_id);
}
