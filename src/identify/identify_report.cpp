/*
 * Writes the text report of one image, in pieces that each leave the line open for the next.
 * report_form says what the file is, which volume it holds and the command to use or why there is
 * none; report_unreadable then lists the lost sectors, and report_check the findings, ending with
 * a verdict on the volume. word_diagnosis fills a buffer instead of printing, so its words can be
 * used apart from this text. The line and finding buffers are static and overwritten by each use,
 * so their text must be printed before the next call that fills them.
 */
#include "identify/identify_report.h"

#include "identify/check_words.h"
#include "identify/fault_words.h"
#include "identify/identify_command.h"
#include "identify/identify_status.h"
#include "identify/shown_text.h"
#include "rbf/sector_map.h"

#include <cstdio>
#include <cstring>

namespace {

// Lines that name the sectors that could not be read, before the rest are
// only counted.
constexpr std::size_t MOST_SECTOR_LINES = 64;

// One entry more than the limit, which leaves room for the line that only counts the rest.
// print_unread borrows the first entry for its single fault.
fault_line fault_lines[MOST_SECTOR_LINES + 1];
bool harmless_lines[MOST_SECTOR_LINES + 1];
// Holds the last checked volume's places until the next check replaces them, so it may be used
// only when the present image was checked.
disk_places harmless_places;
const disk_places UNCHECKED{}; // no place known harmless
finding_text finding_words;

// Writes no newline and no closing comma, because what follows the volume differs from caller to
// caller.
void print_volume(const rbf_volume &volume)
{
    (void)std::fputs("OS-9 volume \"", stdout);
    print_shown(stdout, volume.name);
    (void)std::printf("\", %u sectors", static_cast<unsigned>(volume.total_sectors));
}

// Something is said of the form before the order and the volume.
bool form_told(const image_facts &facts)
{
    return facts.form != form_dsk || facts.tracks != TRACKS;
}

// What the form is, before the volume: nothing for a bare image of 35
// tracks, and the tracks of a disk of more.
void print_form(const image_facts &facts)
{
    // Here the track count stands before the name of the form, as in "40-track WOZ 2 file". The
    // bare images have no such name and give their count in the switch below.
    if (facts.form != form_dsk && facts.form != form_po && facts.tracks != TRACKS) {
        (void)std::printf("%zu-track ", facts.tracks);
    }
    switch (facts.form) {
    case form_dsk:
    case form_po:
        if (facts.tracks != TRACKS) {
            (void)std::printf("%zu-track image", facts.tracks);
        }
        return;
    case form_2mg:
        // Nibbles carry their own sector numbers, so nothing is said of the order in the header.
        if (holds_nibbles(facts)) {
            (void)std::fputs("2MG file of nibbles", stdout);
            return;
        }
        (void)std::fputs("2MG file", stdout);
        // The header can be called wrong only against a volume that was found, whose own order is
        // the evidence.
        if (facts.search == volume_present && two_mg_header_wrong(facts)) {
            (void)std::printf(" whose header says %s, wrongly",
                              facts.file_order == sectors_ProDOS ? "ProDOS order" : "DOS order");
        }
        return;
    case form_nib:
        (void)std::fputs(".nib nibble image", stdout);
        return;
    case form_woz:
        (void)std::printf("WOZ %u file", facts.read.woz_fields.version);
        if (facts.read.woz_fields.title[0] != '\0') {
            (void)std::fputs(" \"", stdout);
            print_shown(stdout, facts.read.woz_fields.title);
            (void)std::putchar('"');
        }
        if (facts.read.woz_fields.flux_tracks > 0) {
            (void)std::printf(" with %u flux track%s", facts.read.woz_fields.flux_tracks,
                              facts.read.woz_fields.flux_tracks == 1 ? "" : "s");
        }
        return;
    }
}

// The order the volume was found in, where it tells the user something.
void print_order(const image_facts &facts)
{
    // The name of a twice converted order reads as a phrase of its own, so it takes no "in" before
    // it.
    const bool twice = converted_twice(facts.order);
    // For a file of sectors the order is named even when it is DOS order. For nibbles DOS order is
    // the expected one and goes unsaid, leaving just the comma before the volume.
    if (!holds_nibbles(facts)) {
        const char *before = facts.form == form_2mg ? (twice ? ", its data " : ", its data in ")
                             : form_told(facts)     ? ", "
                                                    : "";
        (void)std::printf("%s%s, ", before, order_name(facts.order));
    } else if (twice) {
        (void)std::printf(", its sectors %s, ", order_name(facts.order));
    } else if (facts.order != sectors_DOS) {
        (void)std::printf(", its sectors in %s, not DOS order, ", order_name(facts.order));
    } else {
        (void)std::fputs(", ", stdout);
    }
}

// With no single order the words already begin with "in", while order_name's do not. Callers that
// need the preposition must add it only in the second case.
const char *diagnosed_order(const image_facts &facts)
{
    return facts.order == sectors_none ? "in more than one order" : order_name(facts.order);
}

// Why no volume was found, where an identification sector says why.
void print_diagnosis(const image_facts &facts)
{
    diagnosis_text words;
    // The buffer is not initialised, and it holds words only when the call returns true.
    if (word_diagnosis(facts, words)) {
        (void)std::printf(": %s", words);
    }
}

// What the source holds, of sectors and of bytes beyond them.
void print_held(const image_facts &facts)
{
    // The part sector at the end is counted apart. With sectors of 256 bytes, 143,400 bytes are
    // 560 sectors and 40 bytes.
    const std::size_t bytes = facts.held_bytes % BYTES_SECTOR;
    (void)std::printf("%zu sectors", facts.held_bytes / BYTES_SECTOR);
    if (bytes > 0) {
        (void)std::printf(" and %zu byte%s", bytes, bytes == 1 ? "" : "s");
    }
    // Compares bytes and not whole sectors, so even one stray byte brings in the count that is
    // read: 35 tracks of 16 sectors give 560.
    if (facts.held_bytes != facts.tracks * BYTES_TRACK) {
        (void)std::printf(", of which skewdisk reads %zu", facts.tracks * SECTORS);
    }
}

// A volume that the source holds, or skewdisk reads, only in part.
void print_too_large(const image_facts &facts)
{
    // The order's text ends in a comma and a space, so the volume must follow it directly.
    print_form(facts);
    print_order(facts);
    print_volume(facts.volume);
    (void)std::fputs(" (DD.TOT), but the image holds ", stdout);
    print_held(facts);
    (void)std::fputs("; skewdisk cannot convert it whole", stdout);
}

// A volume of another geometry than an Apple disk's.
void print_foreign(const image_facts &facts)
{
    // The geometry comes from the volume and not from the file, and the form and order are left
    // out of this line.
    const volume_geometry &geometry = facts.geometry;
    (void)std::printf("an OS-9 volume of %u sectors a track, %u tracks, %u side%s, \"",
                      static_cast<unsigned>(geometry.track_sectors), static_cast<unsigned>(geometry.tracks),
                      static_cast<unsigned>(geometry.sides), geometry.sides == 1 ? "" : "s");
    print_shown(stdout, facts.volume.name);
    (void)std::printf("\", %u sectors; not an Apple disk of 16 sectors a track, so skewdisk cannot convert it",
                      static_cast<unsigned>(facts.volume.total_sectors));
}

void print_unread(const image_facts &facts)
{
    // Asks for one line at most, since the fault is joined to the file's own line. When none comes
    // back, the first entry may still hold another file's text and must not be printed.
    const std::size_t lines = describe_form_fault(facts.read, 1, fault_lines);
    if (facts.form == form_dsk) {
        (void)std::fputs("not recognised as an OS-9 disk", stdout);
    } else {
        print_form(facts);
        (void)std::fputs(", not readable", stdout);
    }
    if (lines > 0) {
        (void)std::printf(": %s", fault_lines[0]);
    }
}

} // namespace

// Returns true only when text has been written; on false the caller must not read it. The first
// two verdicts are worded whether or not volume_ruined holds, and the others only when it does.
// Each text is cut to DIAGNOSIS_TEXT_BYTES by snprintf.
bool word_diagnosis(const image_facts &facts, diagnosis_text &text)
{
    const volume_diagnosis &told = facts.diagnosis;
    // With one order known this reads "LSN 0 in" and the order's name; with none, diagnosed_order
    // supplies the "in" itself, so it is not written twice.
    if (told.verdict == volume_id_unreadable) {
        (void)std::snprintf(text, DIAGNOSIS_TEXT_BYTES, "its identification sector, LSN 0 %s%s, could not be read",
                            facts.order == sectors_none ? "" : "in ", diagnosed_order(facts));
        return true;
    }
    if (told.verdict == volume_total_wrong) {
        (void)std::snprintf(text, DIAGNOSIS_TEXT_BYTES,
                            "its identification sector, %s%s, claims %u sectors, but the image holds %u",
                            facts.order == sectors_none ? "" : "in ", diagnosed_order(facts),
                            static_cast<unsigned>(told.claimed_sectors), static_cast<unsigned>(told.image_sectors));
        return true;
    }
    // Beyond this point the image must hold a volume recognised as damaged, or there is nothing to
    // explain.
    if (!volume_ruined(facts)) {
        return false;
    }
    const unsigned descriptor = told.root_descriptor;
    switch (told.verdict) {
    case volume_root_outside:
        (void)std::snprintf(text, DIAGNOSIS_TEXT_BYTES,
                            "its identification sector puts the root directory's descriptor at sector %u, outside "
                            "the volume of %u sectors",
                            descriptor, static_cast<unsigned>(told.claimed_sectors));
        break;
    case volume_root_zeros:
        (void)std::snprintf(text, DIAGNOSIS_TEXT_BYTES, "the root directory's descriptor, sector %u, is all zeros",
                            descriptor);
        break;
    case volume_root_not_directory:
        (void)std::snprintf(text, DIAGNOSIS_TEXT_BYTES, "the root directory's descriptor, sector %u, is no directory's",
                            descriptor);
        break;
    case volume_root_no_segment:
        (void)std::snprintf(text, DIAGNOSIS_TEXT_BYTES,
                            "the root directory's descriptor, sector %u, gives it no sectors on the volume",
                            descriptor);
        break;
    // Names the directory's own sector, where the cases before it name the descriptor that leads
    // there.
    case volume_root_entries:
        (void)std::snprintf(text, DIAGNOSIS_TEXT_BYTES,
                            R"(the root directory, at sector %u, does not begin with ".." and ".")",
                            static_cast<unsigned>(told.root_directory));
        break;
    case volume_root_names:
        (void)std::snprintf(text, DIAGNOSIS_TEXT_BYTES,
                            R"(the root directory's ".." and ".", at sector %u, do not both lead to its descriptor, )"
                            "sector %u",
                            static_cast<unsigned>(told.root_directory), descriptor);
        break;
    // system_sectors is a count and the text gives the last sector, so a count of 2 is told as
    // sectors 0 to 1.
    case volume_map_unmarked:
        (void)std::snprintf(text, DIAGNOSIS_TEXT_BYTES,
                            "its allocation map holds free what it must hold in use, the identification sector and "
                            "the map itself, sectors 0 to %u",
                            static_cast<unsigned>(told.system_sectors - 1));
        break;
    // One verdict covers two sectors. The number of the one that failed tells them apart: if it is
    // not the descriptor, it is the directory's first sector.
    case volume_root_unreadable:
        (void)std::snprintf(text, DIAGNOSIS_TEXT_BYTES, "the root directory's %s, sector %u, could not be read",
                            told.unreadable_sector == descriptor ? "descriptor" : "first sector",
                            static_cast<unsigned>(told.unreadable_sector));
        break;
    // A verdict without words here leaves text untouched, so the caller must be told there is
    // none.
    default:
        return false;
    }
    return true;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the name, then why
void print_cannot_read(const char *file_name, const char *reason)
{
    (void)std::fflush(stdout);
    // Standard output is flushed before this, so that the lines of earlier files come out ahead of
    // the error when both streams go to the same place.
    print_shown(stderr, file_name);
    (void)std::fprintf(stderr, ": cannot be read: %s\n", reason);
}

// Prints exactly one line, ended after the switch whatever the case. member, where given, replaces
// the file name in the command only; the line still begins with file_name.
void report_form(const char *file_name, const image_facts &facts, const char *member)
{
    print_shown(stdout, file_name);
    (void)std::fputs(": ", stdout);
    switch (facts.search) {
    case volume_unread:
        print_unread(facts);
        break;
    case volume_absent:
    case volume_ambiguous:
        // The size is considered only once the search has failed to settle on a volume, so an
        // image of that size in which one was found is reported by its volume. It also takes the
        // place of the ambiguous answer.
        if (facts.nb2_size) {
            (void)std::fputs("the size of a .nb2 nibble image, which skewdisk does not read", stdout);
            break;
        }
        print_form(facts);
        if (form_told(facts)) {
            (void)std::fputs(", ", stdout);
        }
        if (facts.search == volume_ambiguous) {
            (void)std::fputs("ambiguous, an OS-9 volume in more than one order", stdout);
        } else if (volume_ruined(facts)) {
            (void)std::printf("%s, damaged ", diagnosed_order(facts));
            // A ruined volume is described from the diagnosis, since the search did not accept it
            // as present; facts.volume serves the cases where it did.
            print_volume(facts.diagnosis.volume);
            print_diagnosis(facts);
        } else {
            (void)std::fputs("not recognised as an OS-9 disk", stdout);
            print_diagnosis(facts);
        }
        break;
    case volume_too_large:
        print_too_large(facts);
        break;
    case volume_foreign:
        print_foreign(facts);
        break;
    case volume_present:
        print_form(facts);
        print_order(facts);
        print_volume(facts.volume);
        // A command is offered only for an image read whole. With any sector unreadable, the
        // refusal after the switch ends the line instead.
        if (facts.read.unreadable == 0) {
            print_command(member != nullptr ? member : file_name, facts, member != nullptr);
        }
        break;
    }
    // Stands outside the switch so that it is added to whichever description was printed.
    if (facts.read.unreadable > 0) {
        (void)std::printf("; %zu sector%s cannot be read, so skewdisk refuses it", facts.read.unreadable,
                          facts.read.unreadable == 1 ? "" : "s");
    }
    (void)std::putchar('\n');
}

// checked may be null, when the volume was not walked. Lost sectors are then still listed, but
// none can be shown to have held nothing.
void report_unreadable(const char *file_name, const image_facts &facts, const check_result *checked)
{
    // Only a fault of single sectors has places to list; a fault of the whole form has none.
    if (facts.read.fault != form_sectors) {
        return;
    }
    // Must come before the lines are made, which take their severity from these places.
    if (checked != nullptr) {
        find_harmless_places(*checked, harmless_places);
    }
    // An image that was not checked gets the empty table, not harmless_places, which could still
    // describe the file before it.
    const std::size_t lines = describe_lost_sectors(facts.read, checked != nullptr ? harmless_places : UNCHECKED,
                                                    MOST_SECTOR_LINES, fault_lines, harmless_lines);
    for (std::size_t i = 0; i < lines; ++i) {
        print_shown(stdout, file_name);
        (void)std::printf(": %s: %s\n", severity_word(harmless_lines[i] ? severity_harmless : severity_damage),
                          fault_lines[i]);
    }
}

// Prints the kept findings, then how many were not kept, then one verdict. The verdict rests on
// the full counts, so findings left out of the list still weigh in it.
void report_check(const char *file_name, const image_facts &facts, const check_result &result)
{
    for (std::size_t i = 0; i < result.kept; ++i) {
        const finding &found = result.findings[i];
        // Rewrites the one shared buffer on every pass, so each finding is printed before the next
        // is worded.
        word_finding(result, found, finding_words);
        print_shown(stdout, file_name);
        (void)std::printf(": %s: %s\n", severity_word(found.severity), finding_words);
    }
    // Damage and notes share the list's limit. With 90 of damage, 30 notes and 100 kept, the line
    // says 20 more findings.
    const std::size_t all = result.damage + result.notes;
    if (all > result.kept) {
        print_shown(stdout, file_name);
        (void)std::printf(": and %zu more finding%s\n", all - result.kept, all - result.kept == 1 ? "" : "s");
    }
    // Adds the damage from sectors that could not be read, which the check's own count leaves out.
    // A volume with no finding of damage from the walk can therefore still be called damaged.
    const std::size_t damage = result.damage + unreadable_damage(facts, result);
    print_shown(stdout, file_name);
    // Any damage settles the verdict, and the line then gives no count of directories and files.
    if (damage > 0) {
        (void)std::printf(": volume damaged, %zu finding%s of damage\n", damage, damage == 1 ? "" : "s");
        return;
    }
    // By whether there are lost clusters, then sectors lost harmlessly.
    constexpr const char *BUT_FOR[2][2] = {
        {"", " but for harmless damage"},
        {" but for its lost clusters", " but for its lost clusters and harmless damage"}};
    // Reached only without damage, so what remains merely qualifies "sound". Two notes and no
    // harmless loss pick row 1, column 0: "but for its lost clusters".
    const char *but_for = BUT_FOR[result.notes > 0 ? 1 : 0][result.harmless > 0 ? 1 : 0];
    (void)std::printf(": volume sound%s, %zu director%s and %zu file%s\n", but_for, result.directories,
                      result.directories == 1 ? "y" : "ies", result.files, result.files == 1 ? "" : "s");
}
