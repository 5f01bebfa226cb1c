// What skewdisk-identify says of one image: its line, and with --check the
// findings and the verdict, each a line that begins with the file's name.
#ifndef SKEWDISK_IDENTIFY_REPORT_H
#define SKEWDISK_IDENTIFY_REPORT_H

#include "image_forms.h"
#include "volume_check.h"

// Exit statuses, graver first where several images differ.
constexpr int STATUS_CONVERTIBLE = 0;  // an OS-9 disk that skewdisk converts as it stands
constexpr int STATUS_UNREADABLE = 1;   // also a wrong command line
constexpr int STATUS_DAMAGED = 4;      // with --check
constexpr int STATUS_UNRECOGNISED = 2; // or ambiguous
constexpr int STATUS_OTHER_FORM = 3;   // an OS-9 disk in ProDOS order or in a 2MG file

// The graver of two statuses: 1, then 4, 2, 3 and 0.
int graver(int a, int b);

// Prints what facts say of the file named file_name; returns its status.
int report_form(const char *file_name, const image_facts &facts);

// Prints the findings and the verdict of a check; returns its status.
int report_check(const char *file_name, const check_result &result);

#endif
