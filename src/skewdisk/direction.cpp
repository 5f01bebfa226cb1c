/*
 * Words the refusals, and the 2MG header warning, for a source whose OS-9 volume does not suit the
 * call. The options are first reduced to a conversion_call; a refusal then picks its wording from
 * found.search. The sentence about order is pieced together by print_where, print_name and
 * print_fitting, which write fragments without a newline, so their sequence is the sentence.
 */
#include "skewdisk/direction.h"

#include "forms/byte_count.h"
#include "rbf/printable.h"
#include "skewdisk/say_why.h"

#include <cstdio>

namespace {

// With "ProDOS" in both places, the fixed words of the header warning take 102 characters, which
// leaves 57 for the order's name before snprintf cuts the text short.
constexpr std::size_t REASON_BYTES = 160;

void print_name(const rbf_volume &volume)
{
    (void)std::putchar('"');
    // The name must end in a null byte. The cast keeps bytes above 127 from turning negative where
    // char is signed.
    for (const char *c = volume.name; *c != '\0'; ++c) {
        (void)std::putchar(printable(static_cast<unsigned char>(*c)));
    }
    (void)std::putchar('"');
}

const char *option_of(const conversion_call &call)
{
    return call.to_rbf ? "-o" : "-a";
}

// Where the volume is: its order, in a form of tracks or a 2MG what its
// sectors are; "already" in the order the call would write.
void print_where(const volume_finding &found, const conversion_call &call)
{
    if (!bare_form(found.form)) {
        (void)std::printf("a %s file whose sectors are ", FORMS[found.form].kind);
    }
    if (converted_twice(found.order)) {
        (void)std::fputs(order_name(found.order), stdout);
        return;
    }
    // -a on a source found in sectors_DOS prints "already in"; -a on one found in sectors_RBF
    // prints just "in".
    const bool already = (call.to_rbf && found.order == sectors_RBF) || (!call.to_rbf && found.order == sectors_DOS);
    (void)std::printf("%sin %s", already ? "already " : "", order_name(found.order));
}

// What the call that fits does, as a clause: "-a converts it to ...".
void print_fitting(const volume_finding &found)
{
    // --from is spelled out for a po because a bare image is otherwise taken as a dsk, and its
    // sectors would be read in the wrong order.
    const fitting_call fits = call_that_fits(found);
    switch (fits.kind) {
    case call_convert:
        if (fits.call.from == form_po) {
            (void)std::printf("--from %s with ", form_name(form_po));
        }
        (void)std::printf("%s converts it to %s", option_of(fits.call),
                          fits.call.to_rbf ? "RBF order" : "Apple ][ \"The Mill\" order");
        return;
    case call_undo:
        (void)std::printf("%s undoes it", option_of(fits.call));
        return;
    case call_take_out:
        (void)std::printf("--from %s --to %s with -a takes them out as they are", form_name(fits.call.from),
                          form_name(fits.call.to));
        return;
    case call_none:
        break;
    }
    (void)std::fputs("skewdisk cannot convert it", stdout);
}

void print_too_large(const volume_finding &found, const conversion_call &call)
{
    const std::size_t bytes = found.held_bytes % BYTES_SECTOR;
    // A file of 640 sectors and 1 byte, with 35 tracks to convert, gives 35 * 16 = 560: "holds 640
    // sectors and 1 byte, of which skewdisk converts 560". A file of exactly the converted tracks
    // leaves that last clause out.
    const std::size_t converted = found.tracks * SECTORS;
    (void)std::printf("\nERROR! Source File holds %zu sectors", found.held_bytes / BYTES_SECTOR);
    if (bytes > 0) {
        (void)std::printf(" and %zu byte%s", bytes, bytes == 1 ? "" : "s");
    }
    if (found.held_bytes != found.tracks * BYTES_TRACK) {
        (void)std::printf(", of which skewdisk converts %zu", converted);
    }
    (void)std::fputs(", but its OS-9 volume ", stdout);
    print_name(found.volume);
    (void)std::printf(", in %s, has %u sectors (DD.TOT): --force converts the %zu with %s all the same.\n",
                      order_name(found.order), static_cast<unsigned>(found.volume.total_sectors), converted,
                      option_of(call));
}

void print_foreign(const volume_finding &found, const conversion_call &call)
{
    const volume_geometry &geometry = found.geometry;
    byte_count_text image;
    (void)std::printf("\nERROR! Source File is an OS-9 volume of %u sectors a track, %u tracks, %u side%s, ",
                      static_cast<unsigned>(geometry.track_sectors), static_cast<unsigned>(geometry.tracks),
                      static_cast<unsigned>(geometry.sides), geometry.sides == 1 ? "" : "s");
    print_name(found.volume);
    (void)std::printf(": not an Apple disk of 16 sectors a track; --force converts its first %s bytes with %s all "
                      "the same.\n",
                      write_byte_count(image, TOTAL_BYTES), option_of(call));
}

} // namespace

conversion_call call_of(const run_options &options, disk_form form)
{
    // The form comes from the caller because options.from means something only when --from was
    // given. -o has no choice of form, so its destination is set to form_dsk.
    return {options.convert == toOS9, form, options.from_given, options.convert == toOS9 ? form_dsk : options.to};
}

void print_direction_refusal(const volume_finding &found, const conversion_call &call)
{
    // The too-large and foreign cases print whole messages of their own and return, as the
    // sentence below goes on to what call_that_fits offers.
    if (found.search == volume_too_large) {
        print_too_large(found, call);
        return;
    }
    if (found.search == volume_foreign) {
        print_foreign(found, call);
        return;
    }
    (void)std::fputs("\nERROR! Source File is ", stdout);
    print_where(found, call);
    (void)std::fputs(", with the OS-9 volume ", stdout);
    print_name(found.volume);
    (void)std::fputs(": ", stdout);
    print_fitting(found);
    (void)std::printf("; --force converts it with %s all the same.\n", option_of(call));
}

// The message says nothing was written, so it must come before the destination is replaced.
void print_read_back_refusal(const volume_finding &found)
{
    (void)std::fputs("\nERROR! Destination File would not hold the OS-9 volume ", stdout);
    print_name(found.volume);
    (void)std::puts(" of the Source File sound, so nothing was written.");
}

void say_header_wrong(const char *file_name, const volume_finding &found)
{
    char reason[REASON_BYTES];
    // Three orders can differ here: the one the header names, the one the volume was found in, and
    // the one the data are read in, which two_mg_data_order gives.
    const bool prodos = two_mg_data_order(found) == sectors_ProDOS;
    (void)std::snprintf(reason, sizeof reason,
                        "its 2MG header says %s order, but its data hold the OS-9 volume in %s: they are read in %s "
                        "order",
                        found.file_order == sectors_ProDOS ? "ProDOS" : "DOS",
                        found.order == sectors_DOS ? "DOS order" : order_name(found.order), prodos ? "ProDOS" : "DOS");
    say_why_text(file_name, reason);
}
