// skewdisk-identify --json: one JSON object a line for each file read,
// and for each that could not be, written whole (docs/json.md,
// "skewdisk-identify --json"); what --check and --map find goes in the
// same object. Every value is one the text's line is made of.
#ifndef SKEWDISK_IDENTIFY_IDENTIFY_JSON_H
#define SKEWDISK_IDENTIFY_IDENTIFY_JSON_H

#include "identify/identify_image.h"
#include "identify/identify_walk.h"
#include "rbf/volume_check.h"

// The objects' schema, which a script may check; a new one only for a
// change a script written for this one would read wrongly.
constexpr unsigned IDENTIFY_JSON_SCHEMA = 1;

// What was found of one image, and what it was asked for.
struct image_told {
    const image_facts *facts;
    const unsigned char *lsn0;   // the volume's identification sector, where one was read
    const check_result *checked; // null where the volume was not walked
    bool check;                  // --check
    bool map;                    // --map
    int status;
};

// Each writes the file's line on standard output; false when it could
// not be written.
bool print_image_json(const report_name &name, const image_told &told);

// A file that could not be read as an image: kind is its finding's kind,
// text its words, as the text says them after the name.
bool print_trouble_json(const report_name &name, int status, const char *kind, const char *text);

#endif
