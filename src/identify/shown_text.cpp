/*
 * Prints text character by character, stepping by the length first_character gives, so a longer
 * control becomes one '?'.
 */
#include "identify/shown_text.h"

#include "rbf/printable.h"

void print_shown(std::FILE *out, const char *text)
{
    for (const char *c = text; *c != '\0';) {
        const shown_character next = first_character(c);
        if (next.control) {
            (void)std::fputc('?', out);
        } else {
            (void)std::fwrite(c, 1, next.length, out);
        }
        c += next.length;
    }
}
