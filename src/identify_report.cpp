/*
 * Prints the report on one image and turns it into an exit status. report_form words the form and,
 * where a volume was found, its name and size; report_check lists a check's findings and then the
 * verdict. Each returns a status for its own part alone, and graver picks the one that counts when
 * two are combined. Everything goes to standard output, and a report line is put together from
 * several prints, so their order is the order of the words.
 */
#include "identify_report.h"

#include "rbf_fields.h"

#include <cstdio>
#include <cstring>

namespace {

const char *order_name(sector_order order)
{
    // There is no default: sectors_none, like a value outside the enumeration, ends at the return
    // below the switch.
    switch (order) {
    case sectors_RBF:
        return "RBF order";
    case sectors_DOS:
        return "Apple ][ \"The Mill\" order";
    case sectors_ProDOS:
        return "ProDOS order";
    case sectors_none:
        break;
    }
    return "no known order";
}

// The name comes from the image, and is shown made printable.
void print_volume(const rbf_volume &volume)
{
    char name[sizeof volume.name];
    // The volume is const, so the name is made printable in a copy; the loop stops only at a null,
    // which the name must therefore contain.
    std::memcpy(name, volume.name, sizeof name);
    for (char *c = name; *c != '\0'; ++c) {
        *c = printable(static_cast<unsigned char>(*c));
    }
    (void)std::printf("OS-9 volume \"%s\", %u sectors", name, static_cast<unsigned>(volume.total_sectors));
}

// The file's name as one word for a shell: in single quotes, each quote
// in it written as '\''.
void print_quoted(const char *file_name)
{
    (void)std::putchar('\'');
    for (const char *c = file_name; *c != '\0'; ++c) {
        // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
        // quote added and the word reopened: it's becomes 'it'\''s'.
        if (*c == '\'') {
            (void)std::fputs("'\\''", stdout);
        } else {
            (void)std::putchar(*c);
        }
    }
    (void)std::putchar('\'');
}

// How to take the bare image out of a 2MG file, as a command to copy.
void print_extraction(const char *file_name, const image_facts &facts)
{
    // An order other than RBF or ProDOS gets "dsk". In the command below, tail counts bytes from
    // 1, hence the + 1: data at offset 64 is taken with +65.
    const char *extension = facts.order == sectors_RBF ? "rbf" : facts.order == sectors_ProDOS ? "po" : "dsk";
    (void)std::printf("; take the bare image out with: tail -c +%u ", static_cast<unsigned>(facts.data_offset + 1));
    print_quoted(file_name);
    // Where something follows the data, head cuts the output off after the image; otherwise tail
    // alone ends in the right place.
    if (!facts.data_at_end) {
        (void)std::printf(" | head -c %u", static_cast<unsigned>(TOTAL_BYTES));
    }
    (void)std::printf(" > OUT.%s", extension);
    if (facts.order == sectors_ProDOS) {
        (void)std::fputs(", then reorder it to DOS order", stdout);
    }
}

} // namespace

int graver(int a, int b)
{
    // The status is the index, so both must lie from 0 to 4. For 3 and 4 the ranks are 1 and 3, so
    // 4 wins; for 1 and 4 they are 4 and 3, so 1 wins.
    constexpr int RANK[] = {0, 4, 2, 1, 3}; // by status: 0, 1, 2, 3, 4
    return RANK[a] >= RANK[b] ? a : b;
}

int report_form(const char *file_name, const image_facts &facts)
{
    (void)std::printf("%s: ", file_name);
    // Cases that find no single volume leave this as it is; only form_bare and form_2mg change it.
    int status = STATUS_UNRECOGNISED;
    switch (facts.form) {
    case form_bare:
        (void)std::printf("%s, ", order_name(facts.order));
        print_volume(facts.volume);
        status = STATUS_CONVERTIBLE;
        // The volume is known but its order is not one skewdisk takes, so the status set just
        // above is replaced.
        if (facts.order == sectors_ProDOS) {
            (void)std::fputs("; skewdisk converts only the DOS-order (Apple ][ \"The Mill\") file: reorder it to DOS "
                             "order first",
                             stdout);
            status = STATUS_OTHER_FORM;
        }
        break;
    case form_2mg:
        (void)std::fputs("2MG file", stdout);
        // The order named afterwards is facts.order; the header's claim is mentioned only where it
        // disagrees.
        if (facts.header_order != facts.order) {
            (void)std::printf(" whose header says %s, wrongly", facts.header_order == sectors_DOS ? "DOS order"
                                                                : facts.header_order == sectors_ProDOS
                                                                    ? "ProDOS order"
                                                                    : "no sector order");
        }
        (void)std::printf(", its data in %s, ", order_name(facts.order));
        print_volume(facts.volume);
        print_extraction(file_name, facts);
        // Holds even for data in DOS order, since the image has to be taken out of the 2MG file
        // first.
        status = STATUS_OTHER_FORM;
        break;
    case form_2mg_other:
        (void)std::fputs("2MG file, not recognised as an OS-9 disk of 143,360 bytes", stdout);
        break;
    // Only the size is reported here, and any size but NIB_BYTES is called .nb2.
    case form_nibbles:
        (void)std::printf("the size of a %s nibble image: raw disk bytes, not sectors; make a DOS-order .dsk "
                          "of it first",
                          facts.size == NIB_BYTES ? ".nib" : ".nb2");
        break;
    case form_ambiguous:
        (void)std::fputs("ambiguous, an OS-9 volume in more than one order", stdout);
        break;
    case form_unknown:
    case form_short:
        (void)std::fputs("not recognised as an OS-9 disk", stdout);
        break;
    }
    (void)std::putchar('\n');
    return status;
}

int report_check(const char *file_name, const check_result &result)
{
    for (std::size_t i = 0; i < result.kept; ++i) {
        const finding &found = result.findings[i];
        (void)std::printf("%s: %s: %s\n", file_name, found.kind == finding_damage ? "damage" : "warning", found.text);
    }
    // The counts cover all findings, while only the first result.kept have their text. With 30 of
    // damage, 5 warnings and 32 kept, the line says "and 3 more findings".
    const std::size_t all = result.damage + result.warnings;
    if (all > result.kept) {
        (void)std::printf("%s: and %u more finding%s\n", file_name, static_cast<unsigned>(all - result.kept),
                          all - result.kept == 1 ? "" : "s");
    }
    // Damage alone decides the verdict; warnings change its wording but not the status.
    if (result.damage > 0) {
        (void)std::printf("%s: volume damaged, %u finding%s of damage\n", file_name,
                          static_cast<unsigned>(result.damage), result.damage == 1 ? "" : "s");
        return STATUS_DAMAGED;
    }
    (void)std::printf("%s: volume sound%s, %u directories and %u files\n", file_name,
                      result.warnings > 0 ? " but for its lost clusters" : "",
                      static_cast<unsigned>(result.directories), static_cast<unsigned>(result.files));
    // This speaks of the volume only, not of its form: graver of this 0 and a 3 from report_form
    // is still 3.
    return STATUS_CONVERTIBLE;
}
