/*
 * Writes what was found of one file as one JSON object on standard output. An image and a trouble
 * get the same keys in the same order, with null where there is nothing to tell. The findings come
 * after the fixed keys and are added one at a time, one that does not fit being taken back whole
 * and counted; room withheld from them beforehand is given back at the end for the closing keys.
 * The text is built in one static buffer, so a line must be written out before the next is
 * started.
 */
#include "identify/identify_json.h"

#include "identify/check_words.h"
#include "identify/fault_words.h"
#include "identify/file_sectors.h"
#include "identify/finding_kinds.h"
#include "identify/identify_command.h"
#include "identify/identify_map.h"
#include "identify/identify_report.h"
#include "identify/identify_status.h"
#include "identify/lost_sector_words.h"
#include "image_conversion/byte_fields.h"
#include "output/json_line.h"
#include "rbf/rbf_fields.h"
#include "rbf/sector_map.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Room for the longest names, and for findings whose paths are long; a
// finding, or a file of the map's, that does not fit is left out and
// counted, the findings first, and what follows them always fits in the
// room kept for it.
constexpr std::size_t LINE_BYTES = std::size_t{1} << 20U;
// What follows the findings: ],"findings_left_out":N,"map_files":[ and
// the map files' own room; then what follows them, ],"map_files_left_out":N}.
constexpr std::size_t AFTER_MAP_FILES_BYTES = 64;
// The map files' share is counted in because end_findings gives back the whole of this at once,
// and add_map_files then withholds its own part again.
constexpr std::size_t AFTER_FINDINGS_BYTES = 64 + AFTER_MAP_FILES_BYTES;
constexpr std::size_t FAULT_TEXT_BYTES = FAULT_LINE_BYTES + 64;

char line_text[LINE_BYTES];
finding_text finding_words;
// Handed to path_of for its text, so a path goes into the line before the next one is asked for.
path_text path;
char unreadable_words[UNREADABLE_TEXT_BYTES];
map_cells cells;
file_sectors sorted;

const unsigned char *bytes_of(const char *text)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, read unsigned
    return reinterpret_cast<const unsigned char *>(text);
}

// A null pointer becomes JSON's null, so callers can pass an optional name, or a key that
// order_key did not find, without a test of their own.
void json_name(json_line &line, const char *key, const char *text)
{
    if (text != nullptr) {
        json_text(line, key, bytes_of(text), std::strlen(text));
    } else {
        json_null(line, key);
    }
}

// The keys every object begins with: which file it is of.
void start_object(json_line &line, const report_name &name, int status)
{
    // This starts again at the front of line_text, over whatever the last line left there.
    json_start(line, line_text, sizeof line_text);
    json_number(line, "schema", IDENTIFY_JSON_SCHEMA);
    json_name(line, "path", name.path);
    json_name(line, "archive", name.archive);
    json_name(line, "member", name.member);
    json_name(line, "inner_member", name.inner_member);
    json_number(line, "status", static_cast<std::uint64_t>(status));
}

// Null for sectors_none, which json_name writes as null.
const char *order_key(sector_order order)
{
    switch (order) {
    case sectors_RBF:
        return "rbf";
    case sectors_DOS:
        return "dos";
    case sectors_ProDOS:
        return "prodos";
    case sectors_RBF_twice:
        return "rbf_converted_twice";
    case sectors_DOS_twice:
        return "dos_converted_twice";
    case sectors_none:
        break;
    }
    return nullptr;
}

const char *found_key(const image_facts &facts)
{
    switch (facts.search) {
    case volume_unread:
        return "unreadable_form";
    case volume_absent:
        // An absent volume is told in two ways: one whose remains the diagnosis recognised is
        // damaged_volume, anything else is none.
        return volume_ruined(facts) ? "damaged_volume" : "none";
    case volume_ambiguous:
        return "ambiguous";
    case volume_present:
        return "volume";
    case volume_too_large:
        return "too_large";
    case volume_foreign:
        return "other_geometry";
    }
    return "none";
}

// The volume's name and numbers, as its identification sector gives them.
const rbf_volume *volume_of(const image_facts &facts)
{
    switch (facts.search) {
    case volume_present:
    case volume_too_large:
    case volume_foreign:
        return &facts.volume;
    case volume_absent:
        // A ruined volume is described by the diagnosis, not by facts.volume.
        return volume_ruined(facts) ? &facts.diagnosis.volume : nullptr;
    default:
        return nullptr;
    }
}

// The object has the same six keys whether or not sector 0 is at hand; without it the four that
// are worked out from its bytes are null. With no volume at all, the whole object is null.
void add_volume(json_line &line, const image_told &told)
{
    const image_facts &facts = *told.facts;
    const rbf_volume *volume = volume_of(facts);
    if (volume == nullptr) {
        json_null(line, "volume");
        return;
    }
    json_open_object(line, "volume");
    json_text(line, "name", bytes_of(volume->name), std::strlen(volume->name));
    json_number(line, "total_sectors", volume->total_sectors);
    const unsigned char *lsn0 = told.lsn0;
    if (lsn0 == nullptr) {
        // Of a damaged volume found alike in two orders, no one sector 0.
        for (const char *key : {"sectors_per_track", "sides", "tracks", "cluster_sectors"}) {
            json_null(line, key);
        }
        json_close(line);
        return;
    }
    const std::uint32_t track_sectors = lsn0[DD_TKS];
    const std::uint32_t sides = (lsn0[DD_FMT] & TWO_SIDES) != 0 ? 2 : 1;
    const std::uint32_t per_cluster = big_endian(lsn0 + DD_BIT, 2);
    const std::uint32_t per_cylinder = track_sectors * sides;
    json_number(line, "sectors_per_track", track_sectors);
    json_number(line, "sides", sides);
    // The division rounds up, so a last cylinder only partly used still counts: with 18 sectors a
    // track and 2 sides a cylinder has 36, and 1,440 sectors make 40 tracks, 1,441 make 41. Both
    // sides of a cylinder count as one track here. A sector 0 that gives no sectors per track
    // yields 0, not a division by zero.
    json_number(line, "tracks", per_cylinder == 0 ? 0 : (volume->total_sectors + per_cylinder - 1) / per_cylinder);
    // A cluster size of 0 is told as 1.
    json_number(line, "cluster_sectors", per_cluster == 0 ? 1 : per_cluster);
    json_close(line);
}

// Null unless a volume was found, no sector is unreadable and some call fits. The words are those
// of the printed command, but unquoted, since each is an array element of its own, and the first
// is plain "skewdisk" even where name_skewdisk gave a path.
void add_command(json_line &line, const report_name &name, const image_facts &facts)
{
    if (facts.search != volume_present || facts.read.unreadable > 0) {
        json_null(line, "convert");
        return;
    }
    // A member is named as it is once taken out of its archive.
    const char *file = name.inner_member != nullptr ? name.inner_member
                       : name.member != nullptr     ? name.member
                                                    : name.path;
    const command_words command = fitting_command(file, facts);
    if (command.count == 0) {
        json_null(line, "convert");
        return;
    }
    json_open_array(line, "convert");
    for (std::size_t i = 0; i < command.count; ++i) {
        json_text(line, nullptr, bytes_of(command.words[i]), std::strlen(command.words[i]));
    }
    json_close(line);
}

// Null where no check was asked for or none was made, which a reader can tell from a check that
// found nothing.
void add_check(json_line &line, const image_told &told)
{
    if (!told.check || told.checked == nullptr) {
        json_null(line, "check");
        return;
    }
    const check_result &checked = *told.checked;
    // Sectors the form could not read add to the damage that the check itself counted, so a volume
    // is sound only when both are zero; harmless findings and notes do not count against it.
    const std::size_t damage = checked.damage + unreadable_damage(*told.facts, checked);
    json_open_object(line, "check");
    json_bool(line, "sound", damage == 0);
    json_number(line, "directories", checked.directories);
    json_number(line, "files", checked.files);
    json_number(line, "damage", damage);
    json_number(line, "harmless", checked.harmless);
    json_number(line, "notes", checked.notes);
    // Takes checked.damage, not the sum above, because unreadable sectors are listed from the
    // sector table and not from the kept findings. With 250 of damage, 10 notes and 200 kept, this
    // is 60. It is apart from findings_left_out, which counts those that did not fit in the line.
    json_number(line, "findings_not_kept", checked.damage + checked.notes - checked.kept);
    json_close(line);
}

void add_map(json_line &line, const image_told &told)
{
    if (!told.map || told.checked == nullptr) {
        json_null(line, "map");
        return;
    }
    draw_sector_map(*told.checked, cells, &told.facts->read.sectors);
    json_open_array(line, "map");
    // One string for each track, its length given as SECTORS, so the cells need no terminator. The
    // map goes in ahead of the findings, while nearly all of the buffer is still free.
    for (std::size_t track = 0; track < told.checked->image_sectors / SECTORS; ++track) {
        json_text(line, nullptr, bytes_of(cells[track]), SECTORS);
    }
    json_close(line);
}

// Each file and directory that the check reached, and the sectors it
// holds; one that does not fit in the line is left out, and counted.
std::size_t add_map_files(json_line &line, const image_told &told)
{
    if (!told.map || told.checked == nullptr) {
        json_null(line, "map_files");
        return 0;
    }
    const check_result &checked = *told.checked;
    // Fills sorted, whose start gives, for each owner, where its sectors begin; the runs below are
    // read from it.
    sort_file_sectors(checked, sorted);
    std::size_t left_out = 0;
    // Withheld before the array is opened, so that however many files are added, the closing keys
    // still fit.
    line.capacity -= AFTER_MAP_FILES_BYTES;
    json_open_array(line, "map_files");
    for (std::int16_t who = 0; who < checked.owner_count; ++who) {
        const owner &holder = checked.owners[who];
        if (holder.role != owner_file) {
            continue;
        }
        // The copy is a mark to go back to: it holds the state of the line, not its text. Putting
        // it back drops the half-written entry and clears full, so a shorter file later on may
        // still fit.
        const json_line before = line;
        json_open_object(line, nullptr);
        const char *named = path_of(checked, holder.descriptor, path);
        json_text(line, "path", bytes_of(named), std::strlen(named));
        json_open_array(line, "sectors");
        lsn_run run{};
        // A run is written as a pair, first and last, so sectors 10 to 12 that follow on in the
        // file's list become [10,12], and not three numbers.
        for (std::uint32_t at = sorted.start[who]; next_run(sorted, who, at, run);) {
            json_open_array(line, nullptr);
            json_number(line, nullptr, run.first);
            json_number(line, nullptr, run.last);
            json_close(line);
        }
        json_close(line);
        json_close(line);
        if (line.full) {
            line = before;
            ++left_out;
        }
    }
    // Given back before the array is closed, since the bracket itself may need the room.
    line.capacity += AFTER_MAP_FILES_BYTES;
    json_close(line);
    return left_out;
}

// A finding's place: its sectors, and where it lay on the disk.
struct finding_place {
    // The two flags are set apart from each other, and where one is false its numbers are ignored
    // and written as null; {} is therefore a finding with no place. Callers fill this by position,
    // so the order of the fields must not change without them.
    bool lsns = false;
    std::uint32_t first = 0, last = 0;
    bool disk = false;
    std::size_t track = 0, sector = 0;
    sector_fault fault = sector_read; // why the form could not read it, if it could not
};

// Leaves the object open: the caller adds the paths next, then close_finding adds the text and
// closes it. That order keeps the keys alike from finding to finding.
void open_finding(json_line &line, const char *kind, finding_severity severity, const finding_place &place)
{
    json_open_object(line, nullptr);
    json_string(line, "kind", kind);
    json_string(line, "severity", finding_severity_name(severity));
    if (place.lsns) {
        json_number(line, "first_lsn", place.first);
        json_number(line, "last_lsn", place.last);
    } else {
        json_null(line, "first_lsn");
        json_null(line, "last_lsn");
    }
    if (place.disk) {
        json_number(line, "track", place.track);
        json_number(line, "sector", place.sector);
    } else {
        json_null(line, "track");
        json_null(line, "sector");
    }
    if (place.fault != sector_read) {
        json_string(line, "read_fault", sector_fault_text(place.fault));
    } else {
        json_null(line, "read_fault");
    }
}

void close_finding(json_line &line, const char *text)
{
    json_name(line, "text", text);
    json_close(line);
}

// Writes the array even when it stays empty, so the key is there in each finding. A null checked,
// for findings made without a walked volume, gives an empty array and must be tested before
// path_of is called with it.
void add_paths(json_line &line, const check_result *checked, std::initializer_list<std::uint32_t> owners)
{
    json_open_array(line, "paths");
    for (const std::uint32_t owner : owners) {
        if (checked == nullptr || owner == NO_OWNER) {
            continue;
        }
        // The identification sector and the allocation map are named in
        // the text, but they are no files: a path begins at the root.
        const char *named = path_of(*checked, owner, path);
        if (named[0] == '/') {
            json_text(line, nullptr, bytes_of(named), std::strlen(named));
        }
    }
    json_close(line);
}

// The findings, each left out whole where it does not fit: a line is
// kept back to what it was before it.
struct findings_out {
    // A reference, so the caller's line and this one are the same object: a change of capacity, or
    // a line put back, is seen through both.
    json_line &line;
    std::size_t left_out;
};

// before must be copied just ahead of open_finding. Putting it back also clears full, so one long
// finding does not shut out the shorter ones after it.
void keep_or_drop(findings_out &out, const json_line &before)
{
    if (out.line.full) {
        out.line = before;
        ++out.left_out;
    }
}

// Tells what went wrong without a walk of the volume: a form that could not be read, a diagnosis
// where no volume was found, or the sectors lost, one finding each. The first two cannot both
// occur, as they need different outcomes of the search.
void add_form_findings(findings_out &out, const image_told &told)
{
    const image_facts &facts = *told.facts;
    const form_report &read = facts.read;
    // A form that failed only in some of its sectors is not told as unreadable here; those sectors
    // are listed one by one below.
    if (facts.search == volume_unread && read.fault != form_sectors) {
        const json_line before = out.line;
        fault_line lines[2];
        const std::size_t count = describe_form_fault(read, 1, lines);
        open_finding(out.line, "unreadable_form", told.status == STATUS_DAMAGED ? severity_damage : severity_note, {});
        add_paths(out.line, nullptr, {});
        close_finding(out.line, count > 0 ? lines[0] : nullptr);
        keep_or_drop(out, before);
    }
    diagnosis_text words;
    if (facts.search == volume_absent && word_diagnosis(facts, words)) {
        const json_line before = out.line;
        // The status already settled for the file decides both kind and severity, so that a line
        // cannot call damaged what its status does not.
        const bool damage = told.status == STATUS_DAMAGED;
        open_finding(out.line, damage ? "damaged_volume" : "no_volume", damage ? severity_damage : severity_note, {});
        add_paths(out.line, nullptr, {});
        close_finding(out.line, words);
        keep_or_drop(out, before);
    }
    if (read.fault != form_sectors || (told.check && told.checked != nullptr)) {
        return; // a walked volume's lost sectors are named by the check, with what they held
    }
    char text[FAULT_TEXT_BYTES];
    for (std::size_t track = 0; track < facts.tracks; ++track) {
        for (std::size_t sector = 0; sector < SECTORS; ++sector) {
            const sector_fault fault = read.sectors[track][sector];
            if (fault == sector_read) {
                continue;
            }
            const json_line kept = out.line;
            (void)std::snprintf(text, sizeof text, "track %zu, sector %zu: %s", track, sector,
                                sector_fault_text(fault));
            // A doubtful sector has a kind of its own. No sector number of the volume is given,
            // only track and sector, as no check is there to tie the two together.
            open_finding(out.line,
                         fault == sector_doubtful ? DOUBTFUL_SECTOR_KIND : finding_kind_name(finding_unreadable_sector),
                         severity_damage, {false, 0, 0, true, track, sector, fault});
            add_paths(out.line, nullptr, {});
            close_finding(out.line, text);
            keep_or_drop(out, kept);
        }
    }
}

// Lists the unreadable sectors first, in order of LSN, then the findings the check kept, in the
// order it kept them. Only the first sort carries a track and sector; the others may span several
// sectors, from first to last.
void add_check_findings(findings_out &out, const check_result &checked, const disk_faults &read)
{
    for (std::uint32_t lsn = 0; lsn < checked.image_sectors; ++lsn) {
        const sector_facts &facts = checked.sectors[lsn];
        if (!facts.unreadable) {
            continue;
        }
        const json_line before = out.line;
        const lost_sector lost = what_was_lost(checked, lsn);
        describe_unreadable(checked, lsn, unreadable_words, &read);
        // The form's faults are indexed by place on the disk, not by LSN, so the check's own
        // record of where this LSN lay is needed to look one up.
        const sector_fault fault = read[facts.track][facts.sector];
        open_finding(out.line,
                     fault == sector_doubtful ? DOUBTFUL_SECTOR_KIND : finding_kind_name(finding_unreadable_sector),
                     lost.severity, {true, lsn, lsn, true, facts.track, facts.sector, fault});
        add_paths(out.line, &checked, {lost.owner});
        close_finding(out.line, unreadable_words);
        keep_or_drop(out, before);
    }
    for (std::size_t i = 0; i < checked.kept; ++i) {
        const finding &found = checked.findings[i];
        const json_line before = out.line;
        word_finding(checked, found, finding_words);
        open_finding(out.line, finding_kind_name(found.kind), found.severity,
                     {true, found.first, found.last, false, 0, 0});
        add_paths(out.line, &checked, {found.owner, found.other});
        close_finding(out.line, finding_words);
        keep_or_drop(out, before);
    }
}

// Ends the findings, adds the map's files where told asks for them, and
// ends the line, and writes it.
bool end_findings(findings_out &out, const image_told *told)
{
    // The room that begin_findings withheld comes back before anything is closed. The count
    // follows the array because it is not known until the last finding has been tried.
    out.line.capacity += AFTER_FINDINGS_BYTES;
    json_close(out.line);
    json_number(out.line, "findings_left_out", out.left_out);
    std::size_t files_left_out = 0;
    // Null comes from print_trouble_json, which has no image to tell of.
    if (told != nullptr) {
        files_left_out = add_map_files(out.line, *told);
    } else {
        json_null(out.line, "map_files");
    }
    json_number(out.line, "map_files_left_out", files_left_out);
    return json_write(out.line, stdout);
}

// Must be paired with end_findings, which gives back the same number of bytes that is taken off
// here.
findings_out begin_findings(json_line &line)
{
    json_open_array(line, "findings");
    line.capacity -= AFTER_FINDINGS_BYTES;
    return findings_out{line, 0};
}

} // namespace

bool print_image_json(const report_name &name, const image_told &told)
{
    const image_facts &facts = *told.facts;
    json_line line;
    start_object(line, name, told.status);
    json_string(line, "form", form_name(facts.form));
    json_name(line, "found", found_key(facts));
    // An order is told only where there is a volume, sound or ruined, for it to belong to; for an
    // ambiguous search, or none found, the key is null.
    const bool ordered = facts.search == volume_present || facts.search == volume_too_large ||
                         facts.search == volume_foreign || volume_ruined(facts);
    json_name(line, "order", ordered ? order_key(facts.order) : nullptr);
    if (facts.tracks > 0) {
        json_number(line, "tracks", facts.tracks);
        json_number(line, "sectors", facts.tracks * SECTORS);
    } else {
        json_null(line, "tracks");
        json_null(line, "sectors");
    }
    json_number(line, "unreadable_sectors", facts.read.unreadable);
    add_volume(line, told);
    add_command(line, name, facts);
    add_check(line, told);
    add_map(line, told);
    findings_out out = begin_findings(line);
    add_form_findings(out, told);
    // The same test that makes add_form_findings stop before its list of lost sectors, so a lost
    // sector is listed by one of the two and not by both.
    if (told.check && told.checked != nullptr) {
        add_check_findings(out, *told.checked, told.facts->read.sectors);
    }
    return end_findings(out, &told);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the kind, then its words
bool print_trouble_json(const report_name &name, int status, const char *kind, const char *text)
{
    json_line line;
    start_object(line, name, status);
    // These stand in the order in which print_image_json writes them; a key added there has to be
    // added here too, or the two kinds of line no longer match.
    for (const char *key :
         {"form", "found", "order", "tracks", "sectors", "unreadable_sectors", "volume", "convert", "check", "map"}) {
        json_null(line, key);
    }
    findings_out out = begin_findings(line);
    // A file that is merely not recognised gets a note; trouble of any other status counts as
    // damage.
    open_finding(line, kind, status == STATUS_UNRECOGNISED ? severity_note : severity_damage, {});
    add_paths(line, nullptr, {});
    close_finding(line, text);
    return end_findings(out, nullptr);
}
