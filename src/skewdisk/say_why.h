// skewdisk --verbose: why a file could not be used, after the fixed line
// that says what failed. It goes to standard error, as Unix tools say it,
// so that standard output stays what scripts expect.
#ifndef SKEWDISK_SKEWDISK_SAY_WHY_H
#define SKEWDISK_SKEWDISK_SAY_WHY_H

#include "platform/replace_file.h"

#include <cstddef>

// Writes "skewdisk: FILE: REASON" on standard error, the name made
// printable; error is an errno value (0: the system gave none).
void say_why(const char *file_name, int error);

// The same with a reason of skewdisk's own: "holds 1,000 bytes, ...".
void say_why_text(const char *file_name, const char *reason);

// Why the destination file_name was not replaced, as say_why says it, or,
// where refusal says its directory refused, naming that too: "skewdisk:
// FILE: cannot be replaced in its directory, DIRECTORY: REASON" (created,
// for a file that was not there).
void say_why_not_replaced(const char *file_name, const replace_refusal &refusal, int error);

// The reason a bare source of size bytes is too short to be read.
void say_too_short(const char *file_name, std::size_t size);

// Ends the run where it stands, with status 1: message on standard
// output, and with verbose, why, as say_why says it of file_name.
[[noreturn]] void fail_because(const char *message, const char *file_name, int error, bool verbose);

#endif
