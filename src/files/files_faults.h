// The words for what the volume's files or a change of them could not
// do (rbf/volume_files.h's faults): one line each, saying what and where.
#ifndef SKEWDISK_FILES_FILES_FAULTS_H
#define SKEWDISK_FILES_FILES_FAULTS_H

#include "rbf/volume_files.h"

#include <cstddef>

constexpr std::size_t FAULT_WORDS_BYTES = 200;
using fault_words = char[FAULT_WORDS_BYTES];

// Writes what fault says into words, and returns them.
const char *describe_files_fault(const files_fault &fault, fault_words &words);

#endif
