/*
 * Turns the argument vector into run_options and a verdict telling the caller whether to run or
 * what to say instead. Leading options are taken first, then exactly three arguments must remain,
 * and last the options are checked against the direction which the third argument chose. Wherever
 * command_misused is returned, options.complaint already holds the reason.
 */
#include "command_line.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int ARGUMENTS = 3; // source, destination, option

// The option's form, from "--NAME FORM" or "--NAME=FORM"; false, with a
// complaint, when the option is not this one or its form is wrong.
enum option_match { option_other, option_taken, option_bad };

option_match take_form(const char *name, int argc, char *argv[], int &i, bool &given, disk_form &form,
                       run_options &options)
{
    const std::size_t length = std::strlen(name);
    const char *argument = argv[i];
    // The whole name must match and be followed by the end or "=": "--from" and "--from=po" are
    // taken, while "--fromage" is left as option_other.
    if (std::strncmp(argument, name, length) != 0 || (argument[length] != '\0' && argument[length] != '=')) {
        return option_other;
    }
    const char *value = nullptr;
    if (argument[length] == '=') {
        value = argument + length + 1;
    } else if (i + 1 < argc) {
        // The next argument is the value whatever it looks like. Moving i onto it lets the loop in
        // take_options step past both: "--to woz" at 1 and 2 goes on at 3.
        value = argv[++i];
    }
    if (given) {
        (void)std::snprintf(options.complaint, sizeof options.complaint, "%s is given twice.", name);
        return option_bad;
    }
    // Null only when the option was the last argument; "--from=" gives an empty value, which
    // form_named judges instead.
    if (value == nullptr) {
        (void)std::snprintf(options.complaint, sizeof options.complaint, "%s needs a form: dsk, po, 2mg, nib or woz.",
                            name);
        return option_bad;
    }
    if (!form_named(value, form)) {
        (void)std::snprintf(options.complaint, sizeof options.complaint,
                            "Unknown form \"%s\" for %s: the forms are dsk, po, 2mg, nib and woz.", value, name);
        return option_bad;
    }
    given = true;
    return option_taken;
}

// The options, up to the first argument that is none or "--"; returns the
// index of the first of the rest, or 0 with a complaint.
int take_options(int argc, char *argv[], run_options &options)
{
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (argv[i][2] == '\0') {
            return i + 1;
        }
        option_match match = take_form("--from", argc, argv, i, options.from_given, options.from, options);
        if (match == option_other) {
            match = take_form("--to", argc, argv, i, options.to_given, options.to, options);
        }
        if (match == option_bad) {
            return 0;
        }
        if (match == option_other) {
            (void)std::snprintf(options.complaint, sizeof options.complaint, "Unknown option \"%s\".", argv[i]);
            // 0 can stand for failure because argv[0] is the program, so the rest never begins
            // before 1.
            return 0;
        }
    }
    return i;
}

} // namespace

command_verdict parse_command_line(int argc, char *argv[], run_options &options)
{
    options = run_options{};
    options.convert = toNone;
    options.to = form_dsk;
    int first = 1;
    // Exactly three arguments are never searched for options, so a file name beginning with "--"
    // then needs no "--" before it. For "--to woz in out -a", argc is 6 and first becomes 3, which
    // leaves the three.
    if (argc > ARGUMENTS + 1) {
        first = take_options(argc, argv, options);
        if (first == 0) {
            return command_misused;
        }
    }
    if (argc - first != ARGUMENTS) {
        return argc == 1 ? command_banner : command_count;
    }
    // Stored before the direction is checked, so the names are set for command_wrong too.
    options.source_file_name = argv[first];
    options.destination_file_name = argv[first + 1];
    options.option = argv[first + 2];

    if (std::strcmp(options.option, "-a") == 0) {
        options.convert = toMILL;
    } else if (std::strcmp(options.option, "-o") == 0) {
        options.convert = toOS9;
    } else {
        return command_wrong;
    }
    // This can only be checked here, since the direction comes after the options on the command
    // line.
    if (options.from_given && options.convert != toOS9) {
        (void)std::snprintf(options.complaint, sizeof options.complaint,
                            "--from goes with -o: the source of -a is always a bare RBF-order image.");
        return command_misused;
    }
    if (options.to_given && options.convert != toMILL) {
        (void)std::snprintf(options.complaint, sizeof options.complaint,
                            "--to goes with -a: -o always writes a bare RBF-order image.");
        return command_misused;
    }
    return command_run;
}

void show_forms_help()
{
    std::puts("\n"
              "Before the three arguments:\n"
              "  --from FORM  read the source of -o as FORM; without it, a WOZ, 2MG or .nib\n"
              "               file is known by its content, and anything else is a dsk\n"
              "  --to FORM    write the destination of -a as FORM (dsk unless given)\n"
              "  --           end the options\n"
              "\n"
              "Forms: dsk  bare image in DOS order, which is Apple ][ \"The Mill\" order\n"
              "       po   bare image in ProDOS order\n"
              "       2mg  2MG file (DOS order, ProDOS order or nibbles)\n"
              "       nib  .nib nibble image, 35 tracks of 6,656 bytes\n"
              "       woz  WOZ 1 or 2 disk image (skewdisk writes WOZ 2)");
}
