// Which skewdisk calls convert a source as its finding (finding.h) says
// it is: skewdisk refuses any other, and skewdisk-identify prints one that
// fits. Both ask here, so that the refusal and the command agree.
#ifndef SKEWDISK_FINDING_FITTING_CALL_H
#define SKEWDISK_FINDING_FITTING_CALL_H

#include "finding/finding.h"

// A call of skewdisk, as far as it says how the source's sectors are read
// and where they go.
struct conversion_call {
    bool to_rbf;     // -o; else -a
    disk_form from;  // the source's form, recognised or named by --from
    bool from_given; // --from: -a then keeps the sectors' order and changes only the form
    disk_form to;    // the destination's form; always a dsk for -o
};

// True when the call converts the source as found: always where no volume
// was found, or several; never where the volume is of another geometry or
// larger than the source holds; and where it was found in one order,
// when the call reads the sectors in that order (or undoes a conversion
// made once too often).
bool call_fits(const volume_finding &found, const conversion_call &call);

// The order of the volume in the destination that call writes of a source
// whose volume it fits, as the destination's own finding would give it.
sector_order destination_order(const volume_finding &found, const conversion_call &call);

// What the call that fits does.
enum call_kind {
    call_none,     // no call converts the source: nothing found, or nothing skewdisk can do
    call_convert,  // -o or -a, with --from po for a bare image in ProDOS order
    call_undo,     // undoes a conversion made once too often
    call_take_out, // -a --from FORM --to dsk: sectors in RBF order, out of their form as they are
};

struct fitting_call {
    call_kind kind;
    conversion_call call; // the one that fits, the destination a dsk
};

// The one call that converts the source, as skewdisk-identify prints it.
fitting_call call_that_fits(const volume_finding &found);

#endif
