// The forms a whole disk reaches a user in, known by name: all that a
// command line needs of them. forms.h recognises, reads and writes them,
// from one table with a row for each.
#ifndef SKEWDISK_FORMS_FORM_H
#define SKEWDISK_FORMS_FORM_H

#include <cstddef>
#include <cstdint>
#include <span>

enum disk_form : std::uint8_t {
    form_dsk, // a bare image in DOS order, which is Apple ][ "The Mill" order
    form_po,  // a bare image in ProDOS order: never guessed, only named
    form_2mg,
    form_nib,
    form_woz,
};

constexpr std::size_t FORM_COUNT = 5;

// The form's name for --from and --to: "dsk", "po", "2mg", "nib", "woz".
const char *form_name(disk_form form);

// The form called name, in any case, by its name or one of its common
// aliases ("do" for dsk, "2img" for 2mg, "nibble" for nib); false when
// there is none of that name.
bool form_named(const char *name, disk_form &form);

// Every form's name in the table's order, as a list a sentence can end
// with: "dsk, po, 2mg, nib or woz" when last_word is "or". Cut to fit text.
void list_form_names(std::span<char> text, const char *last_word);

// A bare image: sectors alone, no header, no tracks.
bool bare_form(disk_form form);

// The tracks a bare image holds, of which size bytes were read, whole when
// the file's end was reached: all of a file of 35 to 40 whole tracks of
// 4,096 bytes (163,840 bytes for 40, as 40-track drives made them), and 35
// for any other (of a longer file only the first 143,360 bytes are an
// image, as ever); 35 for a form that is not bare.
std::size_t bare_tracks(disk_form form, std::size_t size, bool whole);

#endif
