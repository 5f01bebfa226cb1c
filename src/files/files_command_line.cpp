/*
 * Turns argv into a filled files_options in four passes, each run only while the verdict is still
 * files_run. The words are first sorted into options and operands; then the command is looked up
 * and each option given is checked against it; then the option values are converted; last the
 * number of operands is checked. The passes share taken_words, indexed by option_id, and the
 * OPTIONS table. The strings in the result are argv's own, so argv must outlive it. A wrong
 * command line prints nothing here: the complaint is left in options.
 */
#include "files/files_command_line.h"

#include "forms/forms.h"
#include "rbf/printable.h"
#include "rbf/rbf_fields.h"

#include <cstdarg>
#include <cstring>

namespace {

// The commands, a bit each, as the options name those they go with.
constexpr unsigned LIST = 1U << command_list;
constexpr unsigned EXTRACT = 1U << command_extract;
constexpr unsigned ADD = 1U << command_add;
constexpr unsigned MKDIR = 1U << command_mkdir;
constexpr unsigned DELETE = 1U << command_delete;
constexpr unsigned EVERY = LIST | EXTRACT | ADD | MKDIR | DELETE;
constexpr unsigned CHANGES = ADD | MKDIR | DELETE;

// In the order of files_command: take_command casts an index found here to that enum, and the
// masks above shift by the same number, so "add" at index 2 is command_add and bit 4.
constexpr const char *COMMANDS[] = {"list", "extract", "add", "mkdir", "delete"};
constexpr std::size_t COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

// Each value is both a row of OPTIONS and an index into the arrays of taken_words. OPTION_COUNT
// stays last, as their size and as option_of's answer for no match.
enum option_id {
    option_recursive,
    option_directory,
    option_into,
    option_text,
    option_overwrite,
    option_salvage,
    option_attributes,
    option_output,
    option_as,
    option_json,
    option_from,
    option_order,
    OPTION_COUNT,
};

struct option_row {
    const char *name;
    const char *short_name; // or null
    const char *value;      // what it takes, or null for a switch
    unsigned commands;      // those it goes with
};

// Rows stand in the order of option_id. --help and --version have none, as take_words answers them
// itself.
constexpr option_row OPTIONS[OPTION_COUNT] = {
    {"--recursive", "-r", nullptr, LIST | EXTRACT | DELETE},
    {"--directory", "-C", "DIR", EXTRACT},
    {"--into", nullptr, "PATH", ADD},
    {"--text", nullptr, nullptr, EXTRACT | ADD},
    {"--overwrite", nullptr, nullptr, EXTRACT},
    {"--salvage", nullptr, nullptr, EXTRACT},
    {"--attributes", nullptr, "ATTRIBUTES", ADD},
    {"--output", nullptr, "NEW_IMAGE", CHANGES},
    {"--as", nullptr, "FORM", CHANGES},
    {"--json", nullptr, nullptr, LIST},
    {"--from", nullptr, "FORM", EVERY},
    {"--order", nullptr, "apple|rbf", EVERY},
};

// An argument as a complaint echoes it, made printable and cut short.
constexpr std::size_t SHOWN_BYTES = 64;
// Also the room name_commands writes in: its longest text, "list, extract, add, mkdir and delete",
// is 36 characters and a null.
constexpr std::size_t FORM_NAMES_BYTES = 64;

// NOLINTNEXTLINE(cert-dcl50-cpp): a parameter pack would lose printf's checks
[[gnu::format(printf, 2, 3)]] files_verdict complain(files_options &options, const char *format, ...)
{
    std::va_list arguments;
    // vsnprintf cuts a complaint that is too long for the buffer and still ends it with a null.
    va_start(arguments, format);
    (void)std::vsnprintf(options.complaint, sizeof options.complaint, format, arguments);
    va_end(arguments);
    // The one verdict it gives, so that a check can complain and leave in a single return.
    return files_misused;
}

// The option argument is, with the index of its row; OPTION_COUNT for none.
std::size_t option_of(const char *argument, const char *&value)
{
    // Stays null for a switch and for a value standing in the next word; take_words tells the two
    // apart by row.value.
    value = nullptr;
    for (std::size_t i = 0; i < OPTION_COUNT; ++i) {
        const option_row &row = OPTIONS[i];
        const std::size_t length = std::strlen(row.name);
        // A short name must be the whole word: "-C" matches and finds its DIR in the next word,
        // while "-Cout" matches no row.
        if (row.short_name != nullptr && std::strcmp(argument, row.short_name) == 0) {
            return i;
        }
        // The character after the name decides. "--orders" agrees with the 7 characters of
        // "--order" but goes on with an s, so it is no match. "--json=x" is none either, since a
        // switch takes no value.
        if (std::strncmp(argument, row.name, length) == 0 &&
            (argument[length] == '\0' || (argument[length] == '=' && row.value != nullptr))) {
            // "--from=po" gives "po". "--from=" gives an empty string and not null, so the next
            // word is not taken as its value.
            value = argument[length] == '=' ? argument + length + 1 : nullptr;
            return i;
        }
    }
    return OPTION_COUNT;
}

// The commands of a mask, as a sentence names them: "list, extract and delete".
void name_commands(unsigned commands, char (&text)[FORM_NAMES_BYTES])
{
    // Counted beforehand, because the word before the last name is "and" and the loop below must
    // know which name is the last.
    std::size_t count = 0;
    for (std::size_t c = 0; c < COMMAND_COUNT; ++c) {
        count += (commands >> c) & 1U;
    }
    text[0] = '\0';
    std::size_t named = 0;
    for (std::size_t c = 0; c < COMMAND_COUNT; ++c) {
        if (((commands >> c) & 1U) != 0) {
            // For --text the mask holds extract and add, so count is 2: "extract" has nothing
            // before it, and at named 1 "add" gets " and ".
            const char *between = named == 0 ? "" : named + 1 == count ? " and " : ", ";
            (void)std::strncat(text, between, sizeof text - std::strlen(text) - 1);
            (void)std::strncat(text, COMMANDS[c], sizeof text - std::strlen(text) - 1);
            ++named;
        }
    }
}

// --attributes: as the listing shows them, "----r-wr", or their names
// with commas between, "pr,w,r"; no letters at all is no attributes.
bool take_attributes(const char *text, unsigned char &attributes)
{
    // The index of a letter here, and of its name in NAMES, is how far DIRECTORY_ATTRIBUTE is
    // shifted right for its bit: d by 0, s by 1, the last r by 7. Both lists must keep the same
    // order. The first e, w and r are the pe, pw and pr of NAMES.
    constexpr char LETTERS[] = "dsewrewr";
    constexpr std::size_t COUNT = sizeof LETTERS - 1;
    constexpr const char *NAMES[] = {"d", "s", "pe", "pw", "pr", "e", "w", "r"};
    attributes = 0;
    // Length alone does not settle which way it is written: "pe,pw,pr" has 8 characters too, but p
    // is not among the listing's letters, so it goes on to the names below.
    if (std::strlen(text) == COUNT && std::strspn(text, "-dsewr") == COUNT) {
        for (std::size_t bit = 0; bit < COUNT; ++bit) {
            // A letter counts only in its own place: "----r-wr" sets shifts 4, 6 and 7, the same
            // as "pr,w,r", while "r-------" is refused.
            if (text[bit] == LETTERS[bit]) {
                attributes = static_cast<unsigned char>(attributes | (unsigned{DIRECTORY_ATTRIBUTE} >> bit));
            } else if (text[bit] != '-') {
                return false;
            }
        }
        return true;
    }
    // Empty text never enters the loop and leaves attributes 0.
    for (const char *at = text; *at != '\0';) {
        const std::size_t length = std::strcspn(at, ",");
        bool known = false;
        for (std::size_t bit = 0; bit < COUNT && !known; ++bit) {
            // The lengths are compared as well, or "p" would pass for "pe" on its first character.
            known = std::strlen(NAMES[bit]) == length && std::strncmp(at, NAMES[bit], length) == 0;
            if (known) {
                attributes = static_cast<unsigned char>(attributes | (unsigned{DIRECTORY_ATTRIBUTE} >> bit));
            }
        }
        // An empty name matches nothing, so "r,,w" is refused here.
        if (!known) {
            return false;
        }
        at += length;
        // Steps over the comma but never over the closing null, on which the loop ends.
        at += *at == ',' ? 1 : 0;
    }
    return true;
}

// The value of each option given, checked.
files_verdict take_values(const char *const (&values)[OPTION_COUNT], const bool (&given)[OPTION_COUNT],
                          files_options &options)
{
    char shown[SHOWN_BYTES];
    char forms[FORM_NAMES_BYTES];
    list_form_names(forms, "and");
    // Both options name a form and are checked alike; only the field that takes the result
    // differs.
    for (const option_id id : {option_from, option_as}) {
        disk_form &form = id == option_from ? options.from : options.as;
        if (given[id] && !form_named(values[id], form)) {
            (void)copy_printable(values[id], shown, sizeof shown);
            return complain(options, "Unknown form \"%s\" for %s: the forms are %s.", shown, OPTIONS[id].name, forms);
        }
    }
    options.from_given = given[option_from];
    options.as_given = given[option_as];
    // Without --order both fields stay false, so order_apple means something only when order_given
    // is set.
    if (given[option_order]) {
        options.order_given = true;
        options.order_apple = std::strcmp(values[option_order], "apple") == 0;
        if (!options.order_apple && std::strcmp(values[option_order], "rbf") != 0) {
            (void)copy_printable(values[option_order], shown, sizeof shown);
            return complain(options, "Unknown order \"%s\" for --order: it is apple or rbf.", shown);
        }
    }
    options.attributes_given = given[option_attributes];
    if (given[option_attributes] && !take_attributes(values[option_attributes], options.attributes)) {
        (void)copy_printable(values[option_attributes], shown, sizeof shown);
        return complain(options,
                        "--attributes \"%s\" is neither as the listing shows them (----r-wr) nor their names with "
                        "commas between (pr,w,r): s pe pw pr e w r.",
                        shown);
    }
    // take_attributes accepts d in either way of writing, so a well-formed request for a directory
    // gets this complaint and not the one about spelling.
    if (options.attributes_given && (options.attributes & DIRECTORY_ATTRIBUTE) != 0) {
        return complain(options, "--attributes may not make a file a directory: mkdir makes one.");
    }
    // Null where the option was not given, as taken_words starts out.
    options.directory = values[option_directory];
    options.into = values[option_into];
    options.output = values[option_output];
    options.recursive = given[option_recursive];
    options.json = given[option_json];
    options.text = given[option_text];
    options.overwrite = given[option_overwrite];
    options.salvage = given[option_salvage];
    return files_run;
}

// What each command takes after the image.
files_verdict check_operands(files_options &options)
{
    const int count = options.name_count;
    switch (options.command) {
    case command_list:
        return count <= 1 ? files_run : complain(options, "list takes one PATH at the most.");
    // Any number will do: without a PATH, the root is what is extracted.
    case command_extract:
        return files_run;
    case command_add:
        return count >= 1 ? files_run : complain(options, "add needs a HOST_FILE to add.");
    case command_mkdir:
    case command_delete:
        // The command indexes COMMANDS, so both cases share one message.
        return count == 1 ? files_run : complain(options, "%s takes one PATH.", COMMANDS[options.command]);
    }
    return files_run;
}

// The options given, and the operands moved to the front of argv.
struct taken_words {
    // A switch that was given has a null value like an option that was not, so given, not values,
    // tells whether an option was there.
    const char *values[OPTION_COUNT] = {};
    bool given[OPTION_COUNT] = {};
    // One past the last operand stored, argv[0] included: 1 means no operands, 2 a command alone.
    int operands = 1; // argv[1] on are the operands
};

// Takes each option and its value; files_run when every one was known.
files_verdict take_words(int argc, char *argv[], taken_words &taken, files_options &options)
{
    bool names_only = false;
    for (int i = 1; i < argc; ++i) {
        char *argument = argv[i];
        // Only the first "--" is dropped. After it names_only is set, so a second one is kept as
        // an operand.
        if (!names_only && std::strcmp(argument, "--") == 0) {
            names_only = true;
            continue;
        }
        // A lone "-" is an operand. The order of the tests keeps argument[1] from being read when
        // the argument is empty.
        if (names_only || argument[0] != '-' || argument[1] == '\0') {
            // operands never runs ahead of i, so no word still to be read is overwritten: in "-r
            // list disk", "list" moves from argv[2] to argv[1] and "disk" from argv[3] to argv[2].
            argv[taken.operands++] = argument;
            continue;
        }
        // Answered at once, before the command or any later word is checked; a wrong option
        // earlier on the line has already been complained of.
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            return files_help;
        }
        if (std::strcmp(argument, "--version") == 0) {
            return files_version;
        }
        const char *value = nullptr;
        const std::size_t id = option_of(argument, value);
        if (id == OPTION_COUNT) {
            char shown[SHOWN_BYTES];
            (void)copy_printable(argument, shown, sizeof shown);
            return complain(options, "Unknown option \"%s\".", shown);
        }
        const option_row &row = OPTIONS[id];
        // Both spellings share one row, so "-r --recursive" counts as twice.
        if (taken.given[id]) {
            return complain(options, "%s is given twice.", row.name);
        }
        if (row.value != nullptr && value == nullptr) {
            if (i + 1 >= argc) {
                return complain(options, "%s needs its %s.", row.name, row.value);
            }
            // The next word is the value whatever it looks like: "-C -r" names a directory "-r".
            // Moving i on keeps the loop from reading that word again.
            value = argv[++i];
        }
        taken.given[id] = true;
        taken.values[id] = value;
    }
    return files_run;
}

// The command, the image and the rest, and the options the command takes.
files_verdict take_command(char *argv[], const taken_words &taken, files_options &options)
{
    if (taken.operands == 1) {
        return complain(options, "No command: list, extract, add, mkdir or delete.");
    }
    std::size_t command = 0;
    while (command < COMMAND_COUNT && std::strcmp(argv[1], COMMANDS[command]) != 0) {
        ++command;
    }
    if (command == COMMAND_COUNT) {
        char shown[SHOWN_BYTES];
        (void)copy_printable(argv[1], shown, sizeof shown);
        return complain(options, "Unknown command \"%s\": the commands are list, extract, add, mkdir and delete.",
                        shown);
    }
    // The search above ended below COMMAND_COUNT, so the index is one of the enum's values.
    options.command = static_cast<files_command>(command);
    if (taken.operands == 2) {
        return complain(options, "%s needs an IMAGE.", COMMANDS[command]);
    }
    options.image = argv[2];
    // For "add disk a b" operands is 5, so name_count is 2 and names starts at "a". With nothing
    // after the image the count is 0 and names is not to be read.
    options.names = argv + 3;
    options.name_count = taken.operands - 3;
    // This waits until every word is taken, since options may stand before the command. With
    // extract the bit is 2 and --json's mask is 1, so --json is refused.
    for (std::size_t id = 0; id < OPTION_COUNT; ++id) {
        if (taken.given[id] && (OPTIONS[id].commands & (1U << command)) == 0) {
            char commands[FORM_NAMES_BYTES];
            name_commands(OPTIONS[id].commands, commands);
            return complain(options, "%s goes with %s, not with %s.", OPTIONS[id].name, commands, COMMANDS[command]);
        }
    }
    if (taken.given[option_as] && !taken.given[option_output]) {
        return complain(options, "--as names the form of the new file that --output names: give --output too.");
    }
    return files_run;
}

} // namespace

files_verdict parse_files_command_line(int argc, char *argv[], files_options &options)
{
    // Cleared first, so that whatever is not given reads as null, false or zero.
    options = files_options{};
    taken_words taken;
    // The order matters: take_command reads argv as rearranged here, and it refuses an option
    // foreign to the command before take_values judges its value.
    files_verdict verdict = take_words(argc, argv, taken, options);
    if (verdict == files_run) {
        verdict = take_command(argv, taken, options);
    }
    if (verdict == files_run) {
        verdict = take_values(taken.values, taken.given, options);
    }
    return verdict == files_run ? check_operands(options) : verdict;
}

// The commands, options and forms are written out again by hand, so a new row in OPTIONS or
// COMMANDS shows here only once it is added to this text too.
void show_files_usage(std::FILE *out)
{
    (void)std::fputs("Usage: skewdisk-files [OPTION]... COMMAND IMAGE [ARGUMENT]...\n"
                     "\n"
                     "Lists, extracts, adds and deletes the files of the OS-9 volume on IMAGE, in any\n"
                     "form and order that skewdisk reads (a bare image, 2MG, .nib or WOZ, in Apple or\n"
                     "RBF order). A change writes IMAGE back in its own form and order, whole or not\n"
                     "at all, only the changed tracks encoded again.\n"
                     "\n"
                     "Commands:\n"
                     "  list IMAGE [PATH]        the entries of the root directory, or of PATH\n"
                     "  extract IMAGE [PATH]...  the root's files, or those named, under DIR (-C)\n"
                     "  add IMAGE HOST_FILE...   copy each file onto the volume, into the root or PATH\n"
                     "  mkdir IMAGE PATH         make a directory\n"
                     "  delete IMAGE PATH        delete a file, or a directory (-r: and all below it)\n"
                     "\n"
                     "Options:\n"
                     "  -r, --recursive         list, extract or delete whole directories\n"
                     "  --json                  list: one JSON object a line for each entry\n"
                     "  -C, --directory DIR     extract: write under DIR (the current directory)\n"
                     "  --overwrite             extract: replace a file that is there already\n"
                     "  --salvage               extract: write a file hit by a lost sector, each lost\n"
                     "                          sector marked UNREADABLE, and end with status 2\n"
                     "  --text                  extract: carriage returns as the host's line ends;\n"
                     "                          add: the host's line ends as carriage returns\n"
                     "  --into PATH             add: into the directory PATH (the root)\n"
                     "  --attributes ATTRIBUTES add: as listed (----r-wr) or named (pr,w,r: s pe pw pr\n"
                     "                          e w r); pr,w,r unless given\n"
                     "  --output NEW_IMAGE      add, mkdir, delete: write the changed volume to\n"
                     "                          NEW_IMAGE, and leave IMAGE as it is\n"
                     "  --as FORM               with --output: NEW_IMAGE's form (IMAGE's own)\n"
                     "  --from FORM             IMAGE is FORM: dsk, po, 2mg, nib or woz\n"
                     "  --order apple|rbf       the volume's sectors are in this order in IMAGE\n"
                     "  -h, --help              show this help\n"
                     "  --version               show the version\n"
                     "\n"
                     "Exit status: 0 done; 1 IMAGE could not be read, holds no OS-9 volume, the\n"
                     "command line is wrong, or the change or a file was refused; 2 done, but\n"
                     "something was lost: an entry listed, or a file skipped or salvaged, hit by a\n"
                     "sector that could not be read or by a fault of the volume.\n",
                     out);
}
