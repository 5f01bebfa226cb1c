// What skewdisk-identify says of one image: its line, and with --check the
// findings and the verdict, each a line that begins with the file's name.
// Printing only: what the findings mean for the exit status is
// identify_status.h's.
#ifndef SKEWDISK_IDENTIFY_IDENTIFY_REPORT_H
#define SKEWDISK_IDENTIFY_IDENTIFY_REPORT_H

#include "identify/identify_image.h"
#include "rbf/volume_check.h"

#include <cstddef>
#include <cstdio>

// Prints on standard error that the file named file_name cannot be read,
// and why: "FILE: cannot be read: REASON".
void print_cannot_read(const char *file_name, const char *reason);

// Why no volume was found, where an identification sector says why, in
// the words that end the file's line after ": "; false where it says
// nothing of it.
constexpr std::size_t DIAGNOSIS_TEXT_BYTES = 256;
using diagnosis_text = char[DIAGNOSIS_TEXT_BYTES];
bool word_diagnosis(const image_facts &facts, diagnosis_text &text);

// Prints the line that says what facts say of the file named file_name;
// the command names member instead, where the file is a member of an
// archive, by its name once taken out.
void report_form(const char *file_name, const image_facts &facts, const char *member = nullptr);

// Prints each sector that could not be read as a finding of damage, or,
// where checked tells that every sector of its line held nothing in use,
// as harmless; checked is null where the volume was not checked.
void report_unreadable(const char *file_name, const image_facts &facts, const check_result *checked);

// Prints the findings and the verdict of a check.
void report_check(const char *file_name, const image_facts &facts, const check_result &result);

#endif
