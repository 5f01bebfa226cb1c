// No wrong turn: a call that does not fit the volume the source holds, in
// its order, its form and its geometry, as the light test finds it
// (finding/), is refused unless --force, with the option that fits.
#ifndef SKEWDISK_SKEWDISK_DIRECTION_H
#define SKEWDISK_SKEWDISK_DIRECTION_H

#include "finding/fitting_call.h"
#include "skewdisk/command_line.h"

// The call that options make of a source in form.
conversion_call call_of(const run_options &options, disk_form form);

// The refusal of call for a source as found: what the source holds, the
// option that fits (or that none does), and --force.
void print_direction_refusal(const volume_finding &found, const conversion_call &call);

// The refusal of a destination that, read back, does not hold the
// source's volume sound.
void print_read_back_refusal(const volume_finding &found);

// The line on standard error that a 2MG's header names the wrong order.
void say_header_wrong(const char *file_name, const volume_finding &found);

#endif
