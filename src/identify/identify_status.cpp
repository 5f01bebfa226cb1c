#include "identify/identify_status.h"

#include "finding/fitting_call.h"

#include <algorithm>

namespace {

// A WOZ whose bytes do not add up, and a .nib cut short or padded, are
// damaged disks; any other file that cannot be read as its form is no
// disk that is known.
bool damaged_file(const form_report &read)
{
    return (read.fault == form_woz_file && (read.woz == woz_bad_crc || read.woz == woz_cut_short)) ||
           read.fault == form_nib_size;
}

} // namespace

bool holds_nibbles(const image_facts &facts)
{
    return facts.form == form_nib || facts.form == form_woz ||
           (facts.form == form_2mg && facts.read.two_mg_fields.format == two_mg_nibbles);
}

bool volume_ruined(const image_facts &facts)
{
    return facts.search == volume_absent && facts.diagnosis.verdict >= volume_root_outside &&
           facts.diagnosis.verdict != volume_larger;
}

int graver(int a, int b)
{
    constexpr int RANK[] = {0, 4, 2, 1, 3}; // by status: 0, 1, 2, 3, 4
    return RANK[a] >= RANK[b] ? a : b;
}

bool skewdisk_converts(const image_facts &facts)
{
    return call_that_fits(facts).kind != call_none;
}

std::size_t unreadable_damage(const image_facts &facts, const check_result &checked)
{
    // A sector the form could not read is marked where the check finds it.
    return std::max(checked.unreadable, facts.read.unreadable) - checked.harmless;
}

int image_status(const image_facts &facts, const check_result *checked)
{
    const bool id_unreadable = facts.search == volume_absent && facts.diagnosis.verdict == volume_id_unreadable;
    // Sectors the source itself could not give are lost whatever they held:
    // skewdisk refuses such a source. A marker in a salvaged copy that held
    // nothing in use is harmless, and the copy converts as it stands.
    const bool lost = facts.read.unreadable > 0 || (checked != nullptr && unreadable_damage(facts, *checked) > 0);
    if (lost || damaged_file(facts.read) || volume_ruined(facts) || id_unreadable ||
        (checked != nullptr && checked->damage > 0)) {
        return STATUS_DAMAGED;
    }
    if (facts.search == volume_too_large || facts.search == volume_foreign) {
        return STATUS_OTHER_FORM;
    }
    if (facts.search != volume_present) {
        return STATUS_UNRECOGNISED;
    }
    return skewdisk_converts(facts) ? STATUS_CONVERTIBLE : STATUS_OTHER_FORM;
}
