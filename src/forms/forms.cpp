// The table of forms, and what goes through it: recognising a file,
// reading it into DOS order and writing it back, each by its form's row.
#include "forms/forms.h"

#include "forms/nib.h"
#include "image_conversion/image_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>

namespace {

// Bytes of a file as the image they hold: a bare image's sectors are its
// file's bytes as they stand, read in place without a copy; both are
// arrays of unsigned char.
const track_data *as_image(std::span<const unsigned char> bytes)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    return reinterpret_cast<const track_data *>(bytes.data());
}

// The tracks of a disk whose file holds file_tracks: up to the last on
// which an address field names its track, and 35 at the least.
std::size_t disk_tracks(const disk_faults &faults, std::size_t file_tracks)
{
    std::size_t tracks = file_tracks;
    while (tracks > TRACKS && std::none_of(std::begin(faults[tracks - 1]), std::end(faults[tracks - 1]),
                                           [](sector_fault fault) { return sector_addressed(fault); })) {
        --tracks;
    }
    return tracks;
}

// Calls take(first, count) for each run of chosen tracks below tracks:
// once for a read of every track.
template <typename Take> void chosen_runs(track_set chosen, std::size_t tracks, Take take)
{
    std::size_t first = 0;
    while (first < tracks) {
        if (!holds_track(chosen, first)) {
            ++first;
            continue;
        }
        std::size_t end = first + 1;
        while (end < tracks && holds_track(chosen, end)) {
            ++end;
        }
        take(first, end - first);
        first = end;
    }
}

// The tracks that a salvage reads of a file cut short: those it holds
// whole, of track_bytes each, 40 at the most.
std::size_t held_tracks(std::size_t bytes, std::size_t track_bytes)
{
    return std::min(bytes / track_bytes, TRACKS_40);
}

// Tracks held to tracks of a disk: they lie past the end of the file.
// cppcheck-suppress constParameterReference ; std::fill writes each track's row
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the first track not held, then the disk's end
void cut_off(disk_faults &faults, std::size_t held, std::size_t tracks)
{
    for (std::size_t track = held; track < std::min(tracks, TRACKS_40); ++track) {
        std::fill(std::begin(faults[track]), std::end(faults[track]), sector_cut_off);
    }
}

// A file of sectors cut short, for a salvage: its whole tracks, held of
// the disk's tracks, are the image's already; the rest are lost.
const track_data *sectors_cut_off(std::size_t held, std::size_t tracks, form_fault set_aside, form_report &report)
{
    cut_off(report.sectors, held, tracks);
    report.set_aside = set_aside;
    report.tracks = tracks;
    report.unreadable = (tracks - held) * SECTORS;
    report.fault = form_sectors;
    return nullptr;
}

// The sectors of the chosen tracks of a nibble form of file_tracks tracks,
// read into dos in physical order as report.sectors tells, put in DOS
// order where they are; dos when every one that counts was read: of a read
// of every track, the disk's, up to its last addressed track; of a read of
// some, each chosen one's, which its caller needs, held by the file or not.
const track_data *nibble_sectors_read(track_set chosen, track_data *dos, std::size_t file_tracks, form_report &report)
{
    report.tracks = disk_tracks(report.sectors, file_tracks);
    report.unreadable = 0;
    chosen_runs(chosen, chosen == ALL_TRACKS ? report.tracks : TRACKS_40, [&](std::size_t first, std::size_t count) {
        const sector_fault *faults = &report.sectors[first][0];
        const std::size_t sectors = count * SECTORS;
        report.unreadable += sectors - static_cast<std::size_t>(std::count(faults, faults + sectors, sector_read));
        physical_to_DOS_in_place(dos + first, count);
    });
    report.fault = report.unreadable == 0 ? form_sound : form_sectors;
    return report.unreadable == 0 ? dos : nullptr;
}

const track_data *read_dsk(std::span<const unsigned char> file, track_set /*chosen*/, read_mode /*mode*/,
                           track_data * /*dos*/, form_report & /*report*/)
{
    return as_image(file);
}

std::size_t write_dsk(const track_data *dos, const write_facts &facts, track_data * /*scratch*/, unsigned char *file)
{
    std::memcpy(file, dos, facts.tracks * BYTES_TRACK);
    return facts.tracks * BYTES_TRACK;
}

const track_data *read_po(std::span<const unsigned char> file, track_set chosen, read_mode /*mode*/, track_data *dos,
                          // cppcheck-suppress constParameterCallback ; as every row's reader, which fills the report
                          form_report &report)
{
    const track_data *prodos = as_image(file);
    chosen_runs(chosen, report.tracks,
                [&](std::size_t first, std::size_t count) { swap_prodos_DOS(prodos + first, dos + first, count); });
    return dos;
}

std::size_t write_po(const track_data *dos, const write_facts &facts, track_data *scratch, unsigned char *file)
{
    swap_prodos_DOS(dos, scratch, facts.tracks);
    std::memcpy(file, scratch, facts.tracks * BYTES_TRACK);
    return facts.tracks * BYTES_TRACK;
}

// A file of a bare image's size is a container only where its structure
// holds: an image of sectors may begin with a magic by chance, as one
// whose LSN 15 holds one does in Apple order. A file of any other size
// that begins with one is that container, damaged or not, and is judged
// as one. A file not read whole may be either, and is read whole.
bool bare_size(std::size_t size, bool whole)
{
    return whole && whole_tracks(size, BYTES_TRACK) != 0;
}

probe_grade probe_2mg(std::span<const unsigned char> file, bool whole)
{
    return two_mg_recognised(file) && (!bare_size(file.size(), whole) || two_mg_structure(file)) ? probe_signature
                                                                                                 : probe_no;
}

// The tracks of a .nib of file_tracks tracks, or of a salvage's, cut
// short, those it holds whole.
const track_data *read_nib_data(std::span<const unsigned char> nib, track_set chosen, std::size_t file_tracks,
                                track_data *dos, form_report &report)
{
    (void)decode_nib(nib, chosen, dos, report.sectors);
    cut_off(report.sectors, held_tracks(nib.size(), NIB_TRACK_BYTES), file_tracks);
    return nibble_sectors_read(chosen, dos, file_tracks, report);
}

// A 2MG whose data run past the end of the file, for a salvage: the whole
// tracks that it holds of them.
const track_data *read_2mg_cut_short(std::span<const unsigned char> file, track_set chosen, track_data *dos,
                                     form_report &report)
{
    const two_mg_header &header = report.two_mg_fields;
    const std::span<const unsigned char> data = file.subspan(std::min<std::size_t>(header.data_offset, file.size()));
    const bool nibbles = header.format == two_mg_nibbles;
    const std::size_t held = std::min(held_tracks(data.size(), nibbles ? NIB_TRACK_BYTES : BYTES_TRACK), header.tracks);
    if (held == 0) {
        report.fault = form_2mg_header;
        return nullptr;
    }
    if (nibbles) {
        report.set_aside = form_2mg_header;
        return read_nib_data(data.first(held * NIB_TRACK_BYTES), chosen, header.tracks, dos, report);
    }
    if (header.format == two_mg_DOS) {
        std::memcpy(dos, data.data(), held * BYTES_TRACK);
    } else {
        swap_prodos_DOS(as_image(data), dos, held);
    }
    return sectors_cut_off(held, header.tracks, form_2mg_header, report);
}

const track_data *read_2mg(std::span<const unsigned char> file, track_set chosen, read_mode mode, track_data *dos,
                           form_report &report)
{
    if (!two_mg_recognised(file)) {
        report.fault = form_not_2mg;
        return nullptr;
    }
    report.magic = true;
    two_mg_header &header = report.two_mg_fields;
    report.two_mg = read_two_mg_header(file, header);
    if (report.two_mg == two_mg_cut_short && mode == read_salvage) {
        return read_2mg_cut_short(file, chosen, dos, report);
    }
    if (report.two_mg != two_mg_sound) {
        report.fault = form_2mg_header;
        return nullptr;
    }
    const std::span<const unsigned char> data = file.subspan(header.data_offset);
    report.tracks = header.tracks;
    const track_data *sectors = as_image(data);
    switch (header.format) {
    case two_mg_DOS:
        chosen_runs(chosen, header.tracks, [&](std::size_t first, std::size_t count) {
            std::memcpy(dos + first, sectors + first, count * BYTES_TRACK);
        });
        return dos;
    case two_mg_ProDOS:
        chosen_runs(chosen, header.tracks, [&](std::size_t first, std::size_t count) {
            swap_prodos_DOS(sectors + first, dos + first, count);
        });
        return dos;
    default:
        return read_nib_data(data.first(header.tracks * NIB_TRACK_BYTES), chosen, header.tracks, dos, report);
    }
}

std::size_t write_2mg(const track_data *dos, const write_facts &facts, track_data *scratch, unsigned char *file)
{
    swap_prodos_DOS(dos, scratch, facts.tracks);
    const bool kept = facts.source != nullptr && facts.source->form == form_2mg;
    return encode_two_mg(scratch, facts.tracks, kept ? &facts.source->two_mg_fields : nullptr, file);
}

// A .nib of its size, or by its content a .nib cut short or padded, to be
// refused as such (or salvaged), when it is of any size but a bare
// image's: one of 143,360 bytes is any image at all, and a file read no
// further than that is a bare image until more of it is read. A bare image
// of sectors never passes for nibbles (nib_content).
probe_grade probe_nib(std::span<const unsigned char> file, bool whole)
{
    if (whole && nib_recognised(file)) {
        return probe_structure;
    }
    const bool other_size = file.size() > TOTAL_BYTES || (whole && file.size() < TOTAL_BYTES);
    return other_size && nib_content(file) ? probe_structure : probe_no;
}

const track_data *read_nib(std::span<const unsigned char> file, track_set chosen, read_mode mode, track_data *dos,
                           form_report &report)
{
    const std::size_t tracks = nib_tracks(file.size());
    if (tracks != 0) {
        return read_nib_data(file, chosen, tracks, dos, report);
    }
    report.fault = nib_content(file) ? form_nib_size : form_not_nib;
    const std::size_t held = held_tracks(file.size(), NIB_TRACK_BYTES);
    if (mode != read_salvage || report.fault != form_nib_size || held == 0) {
        return nullptr;
    }
    report.set_aside = form_nib_size;
    return read_nib_data(file.first(held * NIB_TRACK_BYTES), chosen, std::max(held, TRACKS), dos, report);
}

std::size_t write_nib(const track_data *dos, const write_facts &facts, track_data *scratch, unsigned char *file)
{
    DOS_to_physical(dos, scratch, facts.tracks);
    encode_nib(scratch, facts.tracks, file);
    return facts.tracks * NIB_TRACK_BYTES;
}

// Of any size but a bare image's, the magic alone: a WOZ damaged in its
// header is still a WOZ, to be refused as one rather than read as a bare
// image.
probe_grade probe_woz(std::span<const unsigned char> file, bool whole)
{
    return woz_magic(file) && (!bare_size(file.size(), whole) || woz_structure(file)) ? probe_signature : probe_no;
}

const track_data *read_woz(std::span<const unsigned char> file, track_set chosen, read_mode mode, track_data *dos,
                           form_report &report)
{
    report.magic = woz_magic(file);
    const bool salvage = mode == read_salvage;
    report.woz = decode_woz(file, {chosen, salvage ? ways_every : ways_while_lost, salvage}, dos, report.sectors,
                            report.woz_fields);
    if (report.woz != woz_sound) {
        report.fault = form_woz_file;
        return nullptr;
    }
    if (report.woz_fields.cut != woz_sound) {
        report.set_aside = form_woz_file;
        report.woz = report.woz_fields.cut;
    }
    return nibble_sectors_read(chosen, dos, TRACKS_40, report);
}

std::size_t write_woz(const track_data *dos, const write_facts &facts, track_data *scratch, unsigned char *file)
{
    DOS_to_physical(dos, scratch, facts.tracks);
    const bool kept = facts.source != nullptr && facts.source->form == form_woz;
    return encode_woz(scratch, facts.tracks, kept ? &facts.source->woz_fields : nullptr, facts.creator, file);
}

const form_row &row_of(disk_form form)
{
    return FORMS[form];
}

// A bare image cut short, for a salvage: the whole tracks that it holds.
const track_data *read_bare_cut_short(disk_form form, std::span<const unsigned char> file, track_data *dos,
                                      form_report &report)
{
    const std::size_t held = file.size() / BYTES_TRACK;
    if (form == form_po) {
        swap_prodos_DOS(as_image(file), dos, held);
    } else {
        std::memcpy(dos, file.data(), held * BYTES_TRACK);
    }
    return sectors_cut_off(held, TRACKS, form_short, report);
}

const track_data *read_chosen(disk_form form, std::span<const unsigned char> file, bool whole, track_set chosen,
                              read_mode mode, track_data *dos, form_report &report)
{
    report = form_report{};
    report.form = form;
    report.size = file.size();
    report.tracks = bare_tracks(form, file.size(), whole);
    const form_row &row = row_of(form);
    if (row.bare && file.size() < TOTAL_BYTES) {
        report.fault = form_short;
        const bool salvaged = mode == read_salvage && whole && file.size() >= BYTES_TRACK;
        return salvaged ? read_bare_cut_short(form, file, dos, report) : nullptr;
    }
    if (!row.bare && (!whole || file.size() > MOST_SOURCE_BYTES)) {
        report.fault = form_too_large;
        return nullptr;
    }
    return row.read(file, chosen, mode, dos, report);
}

// name is word, in any case: the table's names are in lower case.
bool same_name(const char *name, const char *word)
{
    constexpr char TO_LOWER = 'a' - 'A';
    for (; *word != '\0'; ++name, ++word) {
        const char c = *name >= 'A' && *name <= 'Z' ? static_cast<char>(*name + TO_LOWER) : *name;
        if (c != *word) {
            return false;
        }
    }
    return *name == '\0';
}

} // namespace

// Adding a form is adding its row here (forms/README.md).
const form_row FORMS[FORM_COUNT] = {
    {form_dsk, true, "dsk", "do", ".dsk .do", "bare image in DOS order, which is Apple ][ \"The Mill\" order", nullptr,
     nullptr, read_dsk, write_dsk},
    {form_po, true, "po", nullptr, ".po", "bare image in ProDOS order", nullptr, nullptr, read_po, write_po},
    {form_2mg, false, "2mg", "2img", ".2mg .2img", "2MG file (DOS order, ProDOS order or nibbles)", "2MG", probe_2mg,
     read_2mg, write_2mg},
    {form_nib, false, "nib", "nibble", ".nib", ".nib nibble image, 35 to 40 tracks of 6,656 bytes", ".nib", probe_nib,
     read_nib, write_nib},
    {form_woz, false, "woz", nullptr, ".woz", "WOZ 1 or 2 disk image (skewdisk writes WOZ 2)", "WOZ", probe_woz,
     read_woz, write_woz},
};

const char *form_name(disk_form form)
{
    return row_of(form).name;
}

bool form_named(const char *name, disk_form &form)
{
    for (const form_row &row : FORMS) {
        // cppcheck-suppress useStlAlgorithm ; a search with a side effect reads plainest as a loop
        if (same_name(name, row.name) || (row.alias != nullptr && same_name(name, row.alias))) {
            form = row.form;
            return true;
        }
    }
    return false;
}

void list_form_names(std::span<char> text, const char *last_word)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < FORM_COUNT && at < text.size(); ++i) {
        const char *between = i == 0 ? "" : i + 1 < FORM_COUNT ? ", " : " ";
        const int wrote =
            std::snprintf(text.data() + at, text.size() - at, "%s%s%s%s", between, i + 1 == FORM_COUNT ? last_word : "",
                          i + 1 == FORM_COUNT ? " " : "", FORMS[i].name);
        at += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
    }
}

bool bare_form(disk_form form)
{
    return row_of(form).bare;
}

std::size_t bare_tracks(disk_form form, std::size_t size, bool whole)
{
    const std::size_t tracks = bare_form(form) && whole ? whole_tracks(size, BYTES_TRACK) : 0;
    return tracks != 0 ? tracks : TRACKS;
}

disk_form recognise_form(std::span<const unsigned char> file, bool whole)
{
    disk_form best = form_dsk;
    probe_grade surest = probe_no;
    for (const form_row &row : FORMS) {
        const probe_grade grade = row.probe != nullptr ? row.probe(file, whole) : probe_no;
        if (grade > surest) {
            best = row.form;
            surest = grade;
        }
    }
    return best;
}

const track_data *read_form(disk_form form, std::span<const unsigned char> file, bool whole, track_data *dos,
                            form_report &report)
{
    return read_chosen(form, file, whole, ALL_TRACKS, read_plain, dos, report);
}

const track_data *read_form_as(disk_form form, std::span<const unsigned char> file, bool whole, read_mode mode,
                               track_data *dos, form_report &report)
{
    return read_chosen(form, file, whole, ALL_TRACKS, mode, dos, report);
}

const track_data *read_form_tracks(disk_form form, std::span<const unsigned char> file, track_set chosen,
                                   track_data *dos, form_report &report)
{
    return read_chosen(form, file, true, chosen, read_plain, dos, report);
}

std::size_t write_form(disk_form form, const track_data *dos, const write_facts &facts, track_data *scratch,
                       unsigned char *file)
{
    return row_of(form).write(dos, facts, scratch, file);
}
