// The listing for scripts: one JSON object a line for each entry, every
// field of the text listing as a value (docs/json.md, "skewdisk-files
// list --json").
#ifndef SKEWDISK_FILES_FILES_JSON_H
#define SKEWDISK_FILES_FILES_JSON_H

#include "files/files_listing.h"

// The objects' schema, which a script may check; a new one only for a
// change a script written for this one would read wrongly.
constexpr unsigned FILES_JSON_SCHEMA = 1;

// Writes the entry's line on standard output; false when it could not be
// written.
bool print_entry_json(const entry_view &view);

#endif
