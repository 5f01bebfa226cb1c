// Inside the forms layer: how the faults of each form are worded, as the
// table's rows name them. Included only by the forms' own files; everyone
// else calls describe_form_fault (forms.h).
#ifndef SKEWDISK_FORMS_FORM_FAULTS_H
#define SKEWDISK_FORMS_FORM_FAULTS_H

#include "forms/forms.h"

#include <cstddef>

// Each writes a line or two for a fault of its form's own into lines, and
// returns how many.
std::size_t describe_2mg(const form_report &report, fault_line *lines);
std::size_t describe_nib(const form_report &report, fault_line *lines);
std::size_t describe_woz(const form_report &report, fault_line *lines);

#endif
