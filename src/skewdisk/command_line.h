// The words of skewdisk's command line: the three arguments, and the
// options that may stand before them.
#ifndef SKEWDISK_SKEWDISK_COMMAND_LINE_H
#define SKEWDISK_SKEWDISK_COMMAND_LINE_H

#include "forms/form.h"
#include "forms/merge_read.h"

#include <cstddef>
#include <cstdint>

enum action : std::uint32_t {
    toNone = 0,
    toMILL = 1, // to the Apple order
    toOS9 = 2,  // to the RBF order
};

constexpr std::size_t COMPLAINT_BYTES = 200;

// What the command line asks, as far as it could be read.
enum command_verdict {
    command_run,     // a conversion, every field below filled
    command_banner,  // no arguments at all
    command_count,   // not three arguments after the options
    command_wrong,   // the third is neither -a nor -o
    command_misused, // an option that is unknown, lacks its form, or does not go with the direction
};

// The whole command line as one value: main holds it for the run, and
// each step reads what it needs of it.
struct run_options {
    command_verdict verdict;
    action convert;
    const char *source_file_name;
    const char *destination_file_name;
    const char *option;
    bool from_given;
    disk_form from; // the source's form for -o, when given
    bool to_given;
    disk_form to; // the destination's form for -a: dsk unless given
    bool force;   // --force: convert whatever order the source seems to be in
    bool verbose; // --verbose, -v: say why a file could not be used
    bool salvage; // --salvage: write what can be read, lost sectors marked
    // --also FILE, once or more: other captures of the source's disk, in
    // the order given, borrowed from argv.
    const char *also[MOST_CAPTURES];
    std::size_t also_count;
    char complaint[COMPLAINT_BYTES]; // what is wrong, for command_misused
};

// Exactly three arguments are always taken as they stand, so an option
// can only come before three others; "--" ends the options. The names
// are borrowed from argv.
run_options parse_command_line(int argc, char *argv[]);

// The options and the forms, for a user who got them wrong.
void show_forms_help();

#endif
