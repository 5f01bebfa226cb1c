// The words of skewdisk-files' command line: a command, the image, what
// the command takes, and the options, which may stand anywhere before
// "--".
#ifndef SKEWDISK_FILES_FILES_COMMAND_LINE_H
#define SKEWDISK_FILES_FILES_COMMAND_LINE_H

#include "forms/form.h"

#include <cstddef>
#include <cstdio>

enum files_command {
    command_list,
    command_extract,
    command_add,
    command_mkdir,
    command_delete,
};

constexpr std::size_t FILES_COMPLAINT_BYTES = 240;

struct files_options {
    files_command command;
    const char *image;
    char **names; // the command's own arguments after the image: PATHs, or add's HOST_FILEs
    int name_count;
    bool recursive;        // -r, --recursive
    bool json;             // --json
    bool text;             // --text
    bool overwrite;        // --overwrite
    bool salvage;          // --salvage
    const char *directory; // -C DIR, or null
    const char *into;      // --into PATH, or null
    bool attributes_given;
    unsigned char attributes; // --attributes
    const char *output;       // --output NEW_IMAGE, or null
    bool as_given;
    disk_form as; // --as FORM
    bool from_given;
    disk_form from; // --from FORM
    bool order_given;
    bool order_apple;                      // --order apple; else rbf
    char complaint[FILES_COMPLAINT_BYTES]; // what is wrong, for files_misused
};

enum files_verdict {
    files_run,     // options is filled
    files_help,    // --help, -h
    files_version, // --version
    files_misused, // options.complaint says why
};

// Takes the command line apart; the operands are moved to the front of
// argv, in their order, as getopt moves them.
files_verdict parse_files_command_line(int argc, char *argv[], files_options &options);

void show_files_usage(std::FILE *out);

#endif
