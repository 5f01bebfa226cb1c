// The check's findings (rbf/volume_check.h) in words, as skewdisk-identify
// --check prints them after their severity, and the paths of the files
// they name; for both programs, which name files alike.
#ifndef SKEWDISK_IDENTIFY_CHECK_WORDS_H
#define SKEWDISK_IDENTIFY_CHECK_WORDS_H

#include "rbf/volume_check.h"

#include <cstddef>
#include <cstdint>

// Two whole paths, the longest wording between them and its numbers.
constexpr std::size_t FINDING_TEXT_BYTES = 2 * MOST_PATH_BYTES + 128;
using finding_text = char[FINDING_TEXT_BYTES];
using path_text = char[MOST_PATH_BYTES + 1];

// What a finding of severity is called before its words: "damage",
// "harmless", and "warning" for a note, as lost clusters have always been.
const char *severity_word(finding_severity severity);

// What the findings call the file or place whose descriptor, or first
// sector, is at lsn, the one rule that joins a directory and a name: the
// root is "/", each name below it follows a "/", made printable, and a
// place is named as it is, "the identification sector" or "the
// allocation map".
const char *path_of(const check_result &checked, std::uint32_t lsn, path_text &path);

// Writes the words of found, a finding of checked, into text: "sector 18
// used by /CMDS/ed but free in the allocation map".
void word_finding(const check_result &checked, const finding &found, finding_text &text);

#endif
