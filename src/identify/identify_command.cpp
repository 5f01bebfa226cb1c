// The command that skewdisk-identify ends a line with: the one sh command
// line that converts the image, undoes a conversion made once too often,
// or takes its sectors out of their form.
#include "identify/identify_command.h"

#include "finding/fitting_call.h"
#include "rbf/printable.h"

#include <cstdio>
#include <cstring>

namespace {

// The skewdisk that the commands name: "skewdisk" when sh finds one on PATH,
// else the one beside this program, by its path.
const char *skewdisk_command = "skewdisk";

// The file's name as one word for sh: in single quotes, each quote in it
// written as '\'', "./" before a name that would pass for an option, and
// each control character left outside the quotes as the pattern ?, which
// matches it and cannot break the line.
void print_quoted(const char *file_name)
{
    (void)std::fputs(file_name[0] == '-' ? "'./" : "'", stdout);
    for (const char *c = file_name; *c != '\0'; ++c) {
        if (*c == '\'') {
            (void)std::fputs("'\\''", stdout);
        } else if (printable(static_cast<unsigned char>(*c)) != *c) {
            (void)std::fputs("'?'", stdout);
        } else {
            (void)std::putchar(*c);
        }
    }
    (void)std::putchar('\'');
}

// A character that sh takes as itself, anywhere in a command's first word.
bool plain_in_sh(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("/._-+,:@%", c) != nullptr;
}

// The skewdisk to run, quoted for sh only where its path needs it.
void print_skewdisk()
{
    const char *c = skewdisk_command;
    while (*c != '\0' && plain_in_sh(*c)) {
        ++c;
    }
    if (*c == '\0') {
        (void)std::fputs(skewdisk_command, stdout);
    } else {
        print_quoted(skewdisk_command);
    }
}

} // namespace

void name_skewdisk(const char *command)
{
    skewdisk_command = command;
}

// The one command line that fits the image: the call that fits it
// (finding/fitting_call.h), as sh runs it.
void print_command(const char *file_name, const image_facts &facts)
{
    const fitting_call fits = call_that_fits(facts);
    switch (fits.kind) {
    case call_undo:
        (void)std::fputs("; undo it with: ", stdout);
        print_skewdisk();
        (void)std::putchar(' ');
        print_quoted(file_name);
        (void)std::fputs(fits.call.to_rbf ? " OUT.dsk -o" : " OUT.rbf -a", stdout);
        return;
    case call_take_out:
        // -a from a form named by --from keeps the sectors' order.
        (void)std::fputs("; take its sectors out with: ", stdout);
        print_skewdisk();
        (void)std::printf(" --from %s --to %s ", form_name(fits.call.from), form_name(fits.call.to));
        print_quoted(file_name);
        (void)std::fputs(" OUT.rbf -a", stdout);
        return;
    case call_convert:
        (void)std::fputs("; convert it with: ", stdout);
        print_skewdisk();
        (void)std::putchar(' ');
        if (fits.call.from == form_po) {
            (void)std::printf("--from %s ", form_name(form_po));
        }
        print_quoted(file_name);
        (void)std::fputs(fits.call.to_rbf ? " OUT.rbf -o" : " OUT.dsk -a", stdout);
        return;
    case call_none:
        break;
    }
    (void)std::fputs("; skewdisk reads its sectors as DOS order, so it cannot convert it", stdout);
}
