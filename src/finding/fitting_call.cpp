#include "finding/fitting_call.h"

namespace {

// A destination that keeps the sectors as read, in DOS order's places:
// a po and a 2MG hold them in ProDOS order's.
bool keeps_dos_places(disk_form to)
{
    return to != form_po && to != form_2mg;
}

// The orders a call reads a source's volume in, as the finding gives
// them: where -o and -a find it, or where --from with -a keeps it.
bool reads_in(const volume_finding &found, const conversion_call &call, sector_order order)
{
    const bool two_mg_sectors = call.from == form_2mg && !found.nibbles;
    if (call.to_rbf) {
        if (call.from == form_po) {
            return order == sectors_ProDOS;
        }
        // A 2MG's data are read in the order that holds the volume.
        return order == sectors_DOS || order == sectors_DOS_twice || (two_mg_sectors && order == sectors_ProDOS);
    }
    if (!call.from_given) {
        // A bare image in RBF order; one given -o too often comes back a dsk.
        return order == sectors_RBF || (order == sectors_RBF_twice && call.to == form_dsk);
    }
    switch (call.from) {
    case form_dsk:
        return order == sectors_DOS;
    case form_po:
        return order == sectors_ProDOS;
    case form_2mg:
    case form_nib:
    case form_woz:
        // Sectors in RBF order come out of their form as they are, where
        // the destination does not move them.
        return order == sectors_DOS || (two_mg_sectors && order == sectors_ProDOS) ||
               (order == sectors_RBF && keeps_dos_places(call.to));
    }
    return false;
}

} // namespace

bool call_fits(const volume_finding &found, const conversion_call &call)
{
    switch (found.search) {
    case volume_unread:
    case volume_absent:
    case volume_ambiguous:
        return true;
    case volume_present:
        return reads_in(found, call, found.order);
    case volume_too_large:
    case volume_foreign:
        break;
    }
    return false;
}

sector_order destination_order(const volume_finding &found, const conversion_call &call)
{
    // Where the sectors stand once read: a po's and a 2MG's in DOS order.
    sector_order order = found.order == sectors_ProDOS ? sectors_DOS : found.order;
    if (call.to_rbf) {
        return order == sectors_DOS_twice ? sectors_DOS : sectors_RBF;
    }
    if (!call.from_given) {
        order = order == sectors_RBF_twice ? sectors_RBF : sectors_DOS;
    }
    return order == sectors_DOS && !keeps_dos_places(call.to) ? sectors_ProDOS : order;
}

fitting_call call_that_fits(const volume_finding &found)
{
    // A bare image is a dsk unless its volume is in ProDOS order.
    const disk_form form = bare_form(found.form) ? form_dsk : found.form;
    fitting_call fits{call_none, {true, form, false, form_dsk}};
    if (found.search != volume_present) {
        return fits;
    }
    fits.kind = converted_twice(found.order) ? call_undo : call_convert;
    switch (found.order) {
    case sectors_RBF:
    case sectors_RBF_twice:
        fits.call.to_rbf = false;
        if (!bare_form(found.form)) {
            fits.kind = call_take_out;
            fits.call.from_given = true;
        }
        break;
    case sectors_ProDOS:
        if (bare_form(found.form)) {
            fits.call.from = form_po;
        }
        break;
    case sectors_DOS:
    case sectors_DOS_twice:
    case sectors_none:
        break;
    }
    if (!call_fits(found, fits.call)) {
        fits.kind = call_none;
    }
    return fits;
}
