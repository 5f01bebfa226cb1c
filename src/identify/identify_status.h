// skewdisk-identify's exit status: what its findings mean, apart from how
// they are printed.
#ifndef SKEWDISK_IDENTIFY_IDENTIFY_STATUS_H
#define SKEWDISK_IDENTIFY_IDENTIFY_STATUS_H

#include "identify/identify_image.h"
#include "rbf/volume_check.h"

// Exit statuses, graver first where several images differ.
constexpr int STATUS_CONVERTIBLE = 0;  // an OS-9 disk that skewdisk converts
constexpr int STATUS_UNREADABLE = 1;   // also a wrong command line, or a report not written
constexpr int STATUS_DAMAGED = 4;      // sectors that cannot be read, or what --check found
constexpr int STATUS_UNRECOGNISED = 2; // or ambiguous
constexpr int STATUS_OTHER_FORM = 3;   // an OS-9 disk in a form skewdisk cannot convert

// The graver of two statuses: 1, then 4, 2, 3 and 0.
int graver(int a, int b);

// A form whose sectors come off tracks of nibbles, rather than a file of
// sectors in an order of its own.
bool holds_nibbles(const image_facts &facts);

// True when skewdisk converts the image as the facts describe it, with
// the call that fits it (finding/fitting_call.h), which identify_command
// prints: from a form of sectors in RBF order too, which -a takes out as
// they are when --from names the form.
bool skewdisk_converts(const image_facts &facts);

// True when the image holds an OS-9 identification sector whose root
// directory is ruined: a damaged volume, not an unknown file.
bool volume_ruined(const image_facts &facts);

// The sectors that could not be read, of the form or marked in the image,
// that held what was in use: all but those the check found harmless.
std::size_t unreadable_damage(const image_facts &facts, const check_result &checked);

// The status of one image: checked is null without --check, and where no
// volume was checked. A sector lost harmlessly does not make it damaged.
int image_status(const image_facts &facts, const check_result *checked);

#endif
