// The findings of a check as skewdisk-identify --check words them, a line
// each: with their severity before them ("damage: ..."), or without.
#ifndef SKEWDISK_TESTS_TEST_CHECK_H
#define SKEWDISK_TESTS_TEST_CHECK_H

#include "identify/check_words.h"
#include "rbf/volume_check.h"

#include <memory>
#include <string>

inline std::string worded_findings(const check_result &result, bool with_severity = true)
{
    static finding_text text; // large: never on the stack
    std::string lines;
    for (std::size_t i = 0; i < result.kept; ++i) {
        word_finding(result, result.findings[i], text);
        lines += (with_severity ? std::string(severity_word(result.findings[i].severity)) + ": " : "") + text + "\n";
    }
    return lines;
}

#endif
