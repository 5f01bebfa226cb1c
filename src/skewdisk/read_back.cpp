#include "skewdisk/read_back.h"

namespace {

form_report read_back_report;

} // namespace

bool destination_holds_volume(const volume_finding &found, const conversion_call &call,
                              const unsigned char (&source_id)[BYTES_SECTOR], std::span<const unsigned char> written,
                              track_data *scratch)
{
    if (found.search != volume_present) {
        return true;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): both are arrays of unsigned char
    const auto *sectors = reinterpret_cast<const track_data *>(written.data());
    const disk_form to = call.to_rbf ? form_dsk : call.to;
    if (!bare_form(to)) {
        sectors = read_form(to, written, true, scratch, read_back_report);
        if (sectors == nullptr) {
            return false;
        }
        // A 2MG's data are searched as the file holds them, as its source's were.
        if (to == form_2mg && read_back_report.two_mg_fields.format != two_mg_nibbles) {
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): both are arrays of unsigned char
            sectors = reinterpret_cast<const track_data *>(written.data() + read_back_report.two_mg_fields.data_offset);
        }
    }
    return holds_volume(sectors, found.tracks, destination_order(found, call), source_id);
}
