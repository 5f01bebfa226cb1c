#include "skewdisk/command_line.h"

#include "forms/forms.h"
#include "rbf/printable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr int ARGUMENTS = 3; // source, destination, option
constexpr std::size_t FORM_NAMES_BYTES = 64;

// The words of the command line, and the next one to take.
struct words {
    int count;
    char **word;
    int next;
};

// One option that names a form: "--NAME FORM" or "--NAME=FORM".
struct form_option {
    const char *name;
    bool &given;
    disk_form &form;
};

enum option_match { option_other, option_taken, option_bad };

// An argument as a complaint echoes it, made printable, and cut short
// enough for the complaint to hold it whole.
constexpr std::size_t SHOWN_ARGUMENT_BYTES = 64;
using shown_argument = char[SHOWN_ARGUMENT_BYTES];

// Takes the option at words.next if it is this one; option_bad, with a
// complaint, when its form is missing, unknown, or given before.
option_match take_form(words &line, const form_option &option, run_options &options)
{
    const std::size_t length = std::strlen(option.name);
    const char *argument = line.word[line.next];
    if (std::strncmp(argument, option.name, length) != 0 || (argument[length] != '\0' && argument[length] != '=')) {
        return option_other;
    }
    const char *value = nullptr;
    if (argument[length] == '=') {
        value = argument + length + 1;
    } else if (line.next + 1 < line.count) {
        value = line.word[++line.next];
    }
    if (option.given) {
        (void)std::snprintf(options.complaint, sizeof options.complaint, "%s is given twice.", option.name);
        return option_bad;
    }
    char forms[FORM_NAMES_BYTES] = {};
    if (value == nullptr) {
        list_form_names(forms, "or");
        (void)std::snprintf(options.complaint, sizeof options.complaint, "%s needs a form: %s.", option.name, forms);
        return option_bad;
    }
    if (!form_named(value, option.form)) {
        list_form_names(forms, "and");
        shown_argument shown;
        (void)copy_printable(value, shown, sizeof shown);
        (void)std::snprintf(options.complaint, sizeof options.complaint,
                            "Unknown form \"%s\" for %s: the forms are %s.", shown, option.name, forms);
        return option_bad;
    }
    option.given = true;
    return option_taken;
}

// The options that stand alone, each setting a flag.
struct switch_option {
    const char *name;
    const char *short_name; // or null
    bool run_options::*flag;
};

constexpr switch_option SWITCHES[] = {
    {"--force", nullptr, &run_options::force},
    {"--verbose", "-v", &run_options::verbose},
    {"--salvage", nullptr, &run_options::salvage},
};

bool is_short_switch(const char *argument)
{
    return std::any_of(std::begin(SWITCHES), std::end(SWITCHES), [argument](const switch_option &option) {
        return option.short_name != nullptr && std::strcmp(argument, option.short_name) == 0;
    });
}

// Takes the switch named argument; option_bad, with a complaint, when it
// was given before, under either of its names.
option_match take_switch(const char *argument, run_options &options)
{
    for (const switch_option &option : SWITCHES) {
        if (std::strcmp(argument, option.name) != 0 &&
            (option.short_name == nullptr || std::strcmp(argument, option.short_name) != 0)) {
            continue;
        }
        if (options.*option.flag) {
            (void)std::snprintf(options.complaint, sizeof options.complaint, "%s is given twice.", option.name);
            return option_bad;
        }
        options.*option.flag = true;
        return option_taken;
    }
    return option_other;
}

// Takes --also FILE or --also=FILE at words.next, the one option that may
// be given more than once; option_bad, with a complaint, when its file is
// missing or it is given too often.
option_match take_also(words &line, run_options &options)
{
    constexpr char NAME[] = "--also";
    constexpr std::size_t LENGTH = sizeof NAME - 1;
    const char *argument = line.word[line.next];
    if (std::strncmp(argument, NAME, LENGTH) != 0 || (argument[LENGTH] != '\0' && argument[LENGTH] != '=')) {
        return option_other;
    }
    const char *file = nullptr;
    if (argument[LENGTH] == '=') {
        file = argument + LENGTH + 1;
    } else if (line.next + 1 < line.count) {
        file = line.word[++line.next];
    }
    if (file == nullptr || *file == '\0') {
        (void)std::snprintf(options.complaint, sizeof options.complaint,
                            "--also needs a file: another capture of the disk.");
        return option_bad;
    }
    if (options.also_count == MOST_CAPTURES) {
        (void)std::snprintf(options.complaint, sizeof options.complaint, "--also is given more than %zu times.",
                            MOST_CAPTURES);
        return option_bad;
    }
    options.also[options.also_count++] = file;
    return option_taken;
}

// The options, up to the first argument that is none, or past "--";
// returns the index of the first of the rest, or 0 with a complaint.
int take_options(words line, run_options &options)
{
    const form_option from{"--from", options.from_given, options.from};
    const form_option to{"--to", options.to_given, options.to};
    for (; line.next < line.count &&
           (std::strncmp(line.word[line.next], "--", 2) == 0 || is_short_switch(line.word[line.next]));
         ++line.next) {
        if (std::strcmp(line.word[line.next], "--") == 0) {
            return line.next + 1;
        }
        option_match match = take_switch(line.word[line.next], options);
        if (match == option_other) {
            match = take_form(line, from, options);
        }
        if (match == option_other) {
            match = take_form(line, to, options);
        }
        if (match == option_other) {
            match = take_also(line, options);
        }
        if (match == option_bad) {
            return 0;
        }
        if (match == option_other) {
            shown_argument shown;
            (void)copy_printable(line.word[line.next], shown, sizeof shown);
            (void)std::snprintf(options.complaint, sizeof options.complaint, "Unknown option \"%s\".", shown);
            return 0;
        }
    }
    return line.next;
}

// What the command line asks, filling options as far as it could be read.
command_verdict read_command_line(int argc, char *argv[], run_options &options)
{
    int first = 1;
    if (argc > ARGUMENTS + 1) {
        first = take_options(words{argc, argv, 1}, options);
        if (first == 0) {
            return command_misused;
        }
    }
    if (argc - first != ARGUMENTS) {
        return argc == 1 ? command_banner : command_count;
    }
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
    if (options.to_given && options.convert != toMILL) {
        (void)std::snprintf(options.complaint, sizeof options.complaint,
                            "--to goes with -a: -o always writes a bare RBF-order image.");
        return command_misused;
    }
    if (options.also_count > 0 && options.convert == toMILL && !options.from_given) {
        (void)std::snprintf(options.complaint, sizeof options.complaint,
                            "--also goes with -o, or with -a and --from: it names other captures of an Apple disk.");
        return command_misused;
    }
    // -a from a form named by --from changes the form alone: from a bare
    // image to the same, nothing would change but the file's name.
    if (options.from_given && options.convert == toMILL && options.from == options.to && bare_form(options.from)) {
        (void)std::snprintf(options.complaint, sizeof options.complaint,
                            "-a with --from %s writes the same sectors in the form that --to names, and a %s is what "
                            "the source is already: name another form, or copy the file.",
                            form_name(options.from), form_name(options.from));
        return command_misused;
    }
    return command_run;
}

} // namespace

run_options parse_command_line(int argc, char *argv[])
{
    run_options options{};
    options.convert = toNone;
    options.to = form_dsk;
    options.verdict = read_command_line(argc, argv, options);
    return options;
}

void show_forms_help()
{
    std::puts("\n"
              "Before the three arguments:\n"
              "  --from FORM  the source is FORM, on the Apple side; without it, a WOZ, 2MG or\n"
              "               .nib file is known by its content, and anything else is a dsk\n"
              "  --to FORM    write the destination of -a as FORM (dsk unless given); from a\n"
              "               --from FORM, -a changes only the form, not the sectors' order\n"
              "  --force      convert as asked, even a source whose OS-9 volume lies in\n"
              "               another order, form or geometry than the call reads\n"
              "  --salvage    write what can be read of a damaged disk, each lost sector\n"
              "               marked, and end with status 2\n"
              "  --also FILE  another capture of the same disk, in any form: each sector is\n"
              "               taken from the first that reads it well; given up to 8 times\n"
              "  -v, --verbose  say on standard error why a file could not be used, and\n"
              "               which --also file each sector not the source's was read from\n"
              "  --           end the options\n");
    for (std::size_t i = 0; i < FORM_COUNT; ++i) {
        const form_row &row = FORMS[i];
        std::printf("%s%-4s %s\n", i == 0 ? "Forms: " : "       ", row.name, row.summary);
    }
    // The aliases, as "do for dsk, 2img for 2mg, nibble for nib".
    (void)std::fputs("       Named in any case; also", stdout);
    const char *between = " ";
    for (const form_row &row : FORMS) {
        if (row.alias != nullptr) {
            std::printf("%s%s for %s", between, row.alias, row.name);
            between = ", ";
        }
    }
    std::puts(".");
}
