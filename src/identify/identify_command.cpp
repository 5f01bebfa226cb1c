// The command that skewdisk-identify ends a line with: the one command line
// that converts the image, undoes a conversion made once too often, or
// takes its sectors out of their form, for sh, or on Windows for cmd.exe.
#include "identify/identify_command.h"

#include "finding/fitting_call.h"
#include "platform/program_path.h"
#include "rbf/printable.h"

#include <cstdio>
#include <cstring>

namespace {

// The skewdisk that the commands name: "skewdisk" when the shell finds one
// on PATH, else the one beside this program, by its path.
const char *skewdisk_command = "skewdisk";

// The captures named with --also, which every command that reads the
// Apple side names too.
const char *const *capture_names = nullptr;
std::size_t capture_count = 0;

// The file's name as one word for sh: in single quotes, each quote in it
// written as '\'', "./" before a name that would pass for an option, and
// each control character left outside the quotes as the pattern ?, which
// matches it and cannot break the line.
void print_quoted_for_sh(const char *file_name)
{
    (void)std::fputs(file_name[0] == '-' ? "'./" : "'", stdout);
    for (const char *c = file_name; *c != '\0';) {
        const shown_character next = first_character(c);
        if (*c == '\'') {
            (void)std::fputs("'\\''", stdout);
        } else if (next.control) {
            (void)std::fputs("'?'", stdout);
        } else {
            (void)std::fwrite(c, 1, next.length, stdout);
        }
        c += next.length;
    }
    (void)std::putchar('\'');
}

// What cmd.exe acts on even inside double quotes (% and ! name variables),
// and PowerShell ($ and `), and the quote itself, which no Windows name
// holds.
constexpr char ACTED_ON_IN_QUOTES[] = "%!$`\"";

// Backslashes written just before a quote, doubled: the C runtime that
// splits a Windows command line reads a backslash before a quote as
// escaping it.
void print_before_quote(std::size_t backslashes)
{
    for (std::size_t i = 0; i < backslashes; ++i) {
        (void)std::putchar('\\');
    }
}

// The file's name as one word for cmd.exe: in double quotes, ".\" before a
// name that would pass for an option, and each character that the shell
// would act on inside the quotes, and each control character, left outside
// them as the pattern ?, which the program's C runtime matches against the
// files there, as it expands every wildcard outside quotes.
void print_quoted_for_cmd(const char *file_name)
{
    const bool dashed = file_name[0] == '-';
    (void)std::fputs(dashed ? "\".\\" : "\"", stdout);
    std::size_t backslashes = dashed ? 1 : 0; // written last, which a quote after them would escape
    for (const char *c = file_name; *c != '\0';) {
        const shown_character next = first_character(c);
        if (next.control || std::strchr(ACTED_ON_IN_QUOTES, *c) != nullptr) {
            print_before_quote(backslashes);
            (void)std::fputs("\"?\"", stdout);
        } else {
            (void)std::fwrite(c, 1, next.length, stdout);
        }
        backslashes = *c == '\\' ? backslashes + 1 : 0;
        c += next.length;
    }
    print_before_quote(backslashes);
    (void)std::putchar('"');
}

void print_quoted(const char *file_name, command_shell shell)
{
    if (shell == shell_cmd) {
        print_quoted_for_cmd(file_name);
    } else {
        print_quoted_for_sh(file_name);
    }
}

// A character that the shell takes as itself, anywhere in a command's
// first word.
bool plain(char c, command_shell shell)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr(shell == shell_cmd ? "\\:._-" : "/._-+,:@%", c) != nullptr;
}

// The skewdisk to run, quoted for the shell only where its path needs it.
void print_skewdisk(command_shell shell)
{
    const char *c = skewdisk_command;
    while (*c != '\0' && plain(*c, shell)) {
        ++c;
    }
    if (*c == '\0') {
        (void)std::fputs(skewdisk_command, stdout);
    } else {
        print_quoted(skewdisk_command, shell);
    }
}

} // namespace

void name_skewdisk(const char *command)
{
    skewdisk_command = command;
}

void name_captures(const char *const *names, std::size_t count)
{
    capture_names = names;
    capture_count = count;
}

// The call that fits the image (finding/fitting_call.h), word by word.
command_words fitting_command(const char *file_name, const image_facts &facts)
{
    const fitting_call fits = call_that_fits(facts);
    command_words told{};
    const auto say = [&told](const char *word, bool named = false) {
        told.named[told.count] = named;
        told.words[told.count++] = word;
    };
    // The captures, where the call reads the Apple side: -o, or -a with
    // --from.
    const auto captures = [&say, &fits] {
        if (!fits.call.to_rbf && !fits.call.from_given) {
            return;
        }
        for (std::size_t i = 0; i < capture_count; ++i) {
            say("--also");
            say(capture_names[i], true);
        }
    };
    say("skewdisk");
    switch (fits.kind) {
    case call_undo:
        told.lead = "undo it with";
        captures();
        say(file_name, true);
        say(fits.call.to_rbf ? "OUT.dsk" : "OUT.rbf");
        say(fits.call.to_rbf ? "-o" : "-a");
        return told;
    case call_take_out:
        // -a from a form named by --from keeps the sectors' order.
        told.lead = "take its sectors out with";
        say("--from");
        say(form_name(fits.call.from));
        say("--to");
        say(form_name(fits.call.to));
        captures();
        say(file_name, true);
        say("OUT.rbf");
        say("-a");
        return told;
    case call_convert:
        told.lead = "convert it with";
        captures();
        if (fits.call.from == form_po) {
            say("--from");
            say(form_name(form_po));
        }
        say(file_name, true);
        say(fits.call.to_rbf ? "OUT.rbf" : "OUT.dsk");
        say(fits.call.to_rbf ? "-o" : "-a");
        return told;
    case call_none:
        break;
    }
    return command_words{};
}

// The one command line that fits the image, in the words of the shell the
// user runs it in.
void print_command(const char *file_name, const image_facts &facts, bool member)
{
    const command_words told = fitting_command(file_name, facts);
    if (told.count == 0) {
        (void)std::fputs("; skewdisk reads its sectors as DOS order, so it cannot convert it", stdout);
        return;
    }
    const command_shell shell = users_shell();
    (void)std::printf(member ? "; taken out of the archive, %s: " : "; %s: ", told.lead);
    print_skewdisk(shell);
    for (std::size_t i = 1; i < told.count; ++i) {
        (void)std::putchar(' ');
        if (told.named[i]) {
            print_quoted(told.words[i], shell);
        } else {
            (void)std::fputs(told.words[i], stdout);
        }
    }
}
