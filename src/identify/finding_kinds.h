// The stable machine names of what the check finds, for a script to read:
// each kind of finding (rbf/volume_check.h) and each severity, the same in
// every release. docs/json.md lists them with what each means.
#ifndef SKEWDISK_IDENTIFY_FINDING_KINDS_H
#define SKEWDISK_IDENTIFY_FINDING_KINDS_H

#include "rbf/volume_check.h"

// "cross_link", "unreadable_sector", ...
const char *finding_kind_name(finding_kind kind);

// The kind of a sector that the reading read two ways into bytes that
// differ, where the check has it as a sector that could not be read.
constexpr char DOUBTFUL_SECTOR_KIND[] = "doubtful_sector";

// "damage", "harmless" or "note"; the text calls a note a warning.
const char *finding_severity_name(finding_severity severity);

#endif
