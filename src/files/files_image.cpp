/*
 * Opens a disk image in one of several forms and, after changes, makes a file of it again.
 * open_image reads the form, finds the OS-9 volume and copies its sectors from held, in whatever
 * order they lie there, into rbf, in order of LSN. put_back copies sectors changed in rbf to held,
 * and must come before make_image, which builds the new file from held. holds_same_volume opens
 * that result again and compares it with rbf. describe_refusal puts a verdict of open_image into
 * words.
 */
#include "files/files_image.h"

#include "forms/form_rewrite.h"
#include "forms/salvage_read.h"
#include "identify/fault_words.h"
#include "rbf/printable.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>

namespace {

// How skewdisk-files names itself where a form it writes has room.
constexpr char CREATOR[] = "skewdisk-files " SKEWDISK_VERSION;

// Lays the track array over the bytes without a copy, so a write through the result, as put_back
// makes, changes the file's own buffer.
track_data *held_in(std::span<unsigned char> bytes)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): both are arrays of unsigned char
    return reinterpret_cast<track_data *>(bytes.data());
}

// A 2MG may hold nibbles instead of sectors; one that does is not used in place but goes through
// decoded tracks.
bool two_mg_of_sectors(const opened_image &image)
{
    return image.form == form_2mg && image.report.two_mg_fields.format != two_mg_nibbles;
}

// The order --order names, as the file holds its sectors: Apple order is
// ProDOS order in a .po and in a 2MG whose header says its data are.
sector_order asked_order(const opened_image &image, const image_request &request)
{
    if (!request.order_apple) {
        return sectors_RBF;
    }
    const bool prodos =
        image.form == form_po || (two_mg_of_sectors(image) && image.report.two_mg_fields.format == two_mg_ProDOS);
    return prodos ? sectors_ProDOS : sectors_DOS;
}

image_verdict verdict_of(volume_search search)
{
    switch (search) {
    case volume_unread:
        return image_unread;
    case volume_absent:
        return image_no_volume;
    case volume_ambiguous:
        return image_ambiguous;
    case volume_too_large:
        return image_too_large;
    case volume_foreign:
        return image_foreign;
    case volume_present:
        break;
    }
    return image_open;
}

// The volume's sectors read out of held where order puts them.
// cppcheck-suppress constParameterReference ; memcpy writes each of its rows
void put_in_rbf_order(opened_image &image)
{
    const sector_places &places = places_of(image.order);
    // With 16 sectors a track, LSN 35 goes to row 3 of track 2 in rbf, while placed_sector finds
    // where the same sector lies in held.
    for (std::uint32_t lsn = 0; lsn < image.sectors; ++lsn) {
        std::memcpy(image.rbf[lsn / SECTORS][lsn % SECTORS], placed_sector(image.held, places, lsn), BYTES_SECTOR);
    }
}

// A text built of pieces, cut where it would not fit.
struct words {
    char *text;
    std::size_t size;
    std::size_t length;
};

// NOLINTNEXTLINE(cert-dcl50-cpp): a parameter pack would lose printf's checks
[[gnu::format(printf, 2, 3)]] void say(words &out, const char *format, ...)
{
    // One byte must stay for the ending null. Once only that is left, later pieces are dropped
    // whole.
    if (out.length + 1 >= out.size) {
        return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    const int wrote = std::vsnprintf(out.text + out.length, out.size - out.length, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the whole piece needed, not what fitted. With size 512, length
    // 500 and a piece of 40, the sum of 540 is held to 511, the text's real end. A negative
    // return, a failure, leaves length as it was.
    if (wrote > 0) {
        out.length = std::min(out.size - 1, out.length + static_cast<std::size_t>(wrote));
    }
}

void say_volume(words &out, const rbf_volume &volume)
{
    char name[VOLUME_NAME_BYTES + 1];
    (void)copy_printable(volume.name, name, sizeof name);
    say(out, "OS-9 volume \"%s\", %u sectors", name, static_cast<unsigned>(volume.total_sectors));
}

const char *order_of(const volume_finding &found)
{
    return found.order == sectors_none ? "in more than one order" : order_name(found.order);
}

// Why no volume was found, where the identification sector says why.
void say_diagnosis(words &out, const volume_finding &found)
{
    const volume_diagnosis &told = found.diagnosis;
    const unsigned descriptor = told.root_descriptor;
    switch (told.verdict) {
    case volume_id_unreadable:
        say(out, ": its identification sector, LSN 0 %s%s, could not be read", found.order == sectors_none ? "" : "in ",
            order_of(found));
        break;
    case volume_total_wrong:
        say(out, ": its identification sector, %s%s, claims %u sectors, but the image holds %u",
            found.order == sectors_none ? "" : "in ", order_of(found), static_cast<unsigned>(told.claimed_sectors),
            static_cast<unsigned>(told.image_sectors));
        break;
    case volume_root_outside:
        say(out,
            ": its identification sector puts the root directory's descriptor at sector %u, outside the volume of %u "
            "sectors",
            descriptor, static_cast<unsigned>(told.claimed_sectors));
        break;
    case volume_root_zeros:
        say(out, ": the root directory's descriptor, sector %u, is all zeros", descriptor);
        break;
    case volume_root_not_directory:
        say(out, ": the root directory's descriptor, sector %u, is no directory's", descriptor);
        break;
    case volume_root_no_segment:
        say(out, ": the root directory's descriptor, sector %u, gives it no sectors on the volume", descriptor);
        break;
    case volume_root_entries:
        say(out, R"(: the root directory, at sector %u, does not begin with ".." and ".")",
            static_cast<unsigned>(told.root_directory));
        break;
    case volume_root_names:
        say(out, R"(: the root directory's ".." and ".", at sector %u, do not both lead to its descriptor, sector %u)",
            static_cast<unsigned>(told.root_directory), descriptor);
        break;
    // system_sectors is a count that takes in sector 0, so a count of 10 is told as sectors 0 to
    // 9.
    case volume_map_unmarked:
        say(out,
            ": its allocation map holds free what it must hold in use, the identification sector and the map itself, "
            "sectors 0 to %u",
            static_cast<unsigned>(told.system_sectors - 1));
        break;
    case volume_root_unreadable:
        say(out, ": the root directory's %s, sector %u, could not be read",
            told.unreadable_sector == descriptor ? "descriptor" : "first sector",
            static_cast<unsigned>(told.unreadable_sector));
        break;
    default:
        break;
    }
}

} // namespace

image_verdict open_image(std::span<unsigned char> file, const image_request &request, image_work &work,
                         opened_image &image)
{
    image = opened_image{};
    image.form = request.from_given ? request.from : recognise_form(file, true);
    image.held = work.held;
    image.rbf = work.rbf;
    const track_data *read = read_form(image.form, file, true, work.held, image.report);
    // A sector that could not be read is taken as the marker a salvage
    // writes, so that the volume's files name it; nothing is changed then.
    const bool lost = image.report.fault == form_sectors;
    // A null from read_form is final unless the fault is form_sectors: a disk with lost sectors
    // still goes on to the search, and the fault stays in image.report for the caller.
    if (read == nullptr && !lost) {
        return image_unread;
    }
    image.tracks = image.report.tracks;
    image.sectors = static_cast<std::uint32_t>(image.tracks * SECTORS);
    // Set up first for sectors in work.held in DOS order; the branches below change what differs
    // for each kind of form.
    source_sectors source{image.form, false, work.held, image.tracks, sectors_DOS, file.size(), true};
    if (bare_form(image.form)) {
        // Searched where the file's bytes lie, all of them: a volume of
        // another geometry may fill more than 40 tracks.
        image.held = held_in(file);
        source.sectors = image.held;
    } else if (two_mg_of_sectors(image)) {
        // Searched as the data lie in the file, whatever the header says.
        image.held = held_in(file.subspan(image.report.two_mg_fields.data_offset));
        source.sectors = image.held;
        source.file_order = image.report.two_mg_fields.format == two_mg_ProDOS ? sectors_ProDOS : sectors_DOS;
    } else {
        source.nibbles = true;
        // Only the decoded copy gets markers. In the other two branches held is the file's buffer,
        // and a marker there would change the file's bytes.
        if (lost) {
            mark_unread_sectors(work.held, image.report.sectors, image.tracks);
        }
    }
    image.found = find_volume_in(source);
    image.order = image.found.search == volume_present ? image.found.order : sectors_none;
    if (request.order_given) {
        const sector_order wanted = asked_order(image, request);
        // An order asked for is tested by itself when the search did not settle on it. This is how
        // an ambiguous image can open: image.order is then sectors_none, so wanted differs from it
        // and holds_volume decides.
        if (image.order != wanted) {
            if (!holds_volume(image.held, image.tracks, wanted, placed_sector(image.held, places_of(wanted), 0))) {
                return image.found.search == volume_present ? image_not_there : verdict_of(image.found.search);
            }
            image.order = wanted;
        }
    } else if (image.found.search != volume_present) {
        return verdict_of(image.found.search);
    }
    // Comes last because it depends on the final image.order; a refused image returns before rbf
    // is filled.
    put_in_rbf_order(image);
    return image_open;
}

void describe_refusal(image_verdict verdict, const opened_image &image, const image_request &request,
                      char (&text)[REFUSAL_BYTES])
{
    words out{text, sizeof text, 0};
    text[0] = '\0';
    const volume_finding &found = image.found;
    switch (verdict) {
    case image_open:
        break;
    case image_unread: {
        if (image.report.fault == form_short) {
            say(out, "not a 143,360-byte image");
            break;
        }
        fault_line lines[2];
        const std::size_t count = describe_form_fault(image.report, 1, lines);
        const char *kind = FORMS[image.form].kind;
        say(out, "%s file, not readable%s%s", kind != nullptr ? kind : "image", count > 0 ? ": " : "",
            count > 0 ? lines[0] : "");
        break;
    }
    case image_no_volume:
        // The comparison rests on the order of the verdicts in their enum: those from
        // volume_root_outside on, except volume_larger, are told with the volume's name and size.
        // A verdict added to the enum falls on one side or the other by its place.
        if (found.diagnosis.verdict >= volume_root_outside && found.diagnosis.verdict != volume_larger) {
            say(out, "%s, damaged ", order_of(found));
            say_volume(out, found.diagnosis.volume);
        } else {
            say(out, "not recognised as an OS-9 disk");
        }
        say_diagnosis(out, found);
        break;
    case image_ambiguous:
        say(out, "ambiguous, an OS-9 volume in more than one order: --order apple or --order rbf says which");
        break;
    case image_too_large: {
        say(out, "%s, ", order_name(found.order));
        say_volume(out, found.volume);
        // 143,361 bytes held are told as 560 sectors and 1 byte; 143,360 as 560 sectors alone.
        const std::size_t held = found.held_bytes;
        say(out, " (DD.TOT), but the image holds %u sectors", static_cast<unsigned>(held / BYTES_SECTOR));
        if (held % BYTES_SECTOR != 0) {
            say(out, " and %u byte%s", static_cast<unsigned>(held % BYTES_SECTOR), held % BYTES_SECTOR == 1 ? "" : "s");
        }
        break;
    }
    case image_foreign: {
        const volume_geometry &g = found.geometry;
        say(out, "an OS-9 volume of %u sectors a track, %u tracks, %u side%s, \"",
            static_cast<unsigned>(g.track_sectors), static_cast<unsigned>(g.tracks), static_cast<unsigned>(g.sides),
            g.sides == 1 ? "" : "s");
        char name[VOLUME_NAME_BYTES + 1];
        (void)copy_printable(found.volume.name, name, sizeof name);
        say(out, "%s\", %u sectors; not an Apple disk of 16 sectors a track", name,
            static_cast<unsigned>(found.volume.total_sectors));
        break;
    }
    case image_not_there:
        say(out, "its OS-9 volume lies in %s, not in %s order (--order %s)", order_name(found.order),
            request.order_apple ? "Apple" : "RBF", request.order_apple ? "apple" : "rbf");
        break;
    }
}

// Undoes put_in_rbf_order for the sectors in written alone; the others in held keep their bytes.
// It must use the image.order that filled rbf, or sectors would land in one another's places.
track_set put_back(const opened_image &image, const sector_set &written)
{
    track_set changed = 0;
    const sector_places &places = places_of(image.order);
    for (std::uint32_t lsn = 0; lsn < image.sectors; ++lsn) {
        if (!holds_sector(written, lsn)) {
            continue;
        }
        // Every order keeps a track's sectors on their track.
        const std::size_t track = lsn / SECTORS;
        const std::uint8_t *place = track == 0 ? places.track_zero : places.other_tracks;
        std::memcpy(image.held[track][place[lsn % SECTORS]], image.rbf[track][lsn % SECTORS], BYTES_SECTOR);
        changed |= one_track(track);
    }
    return changed;
}

made_file make_image(std::span<const unsigned char> file, const opened_image &image, track_set changed,
                     new_file_form to, track_data *scratch, unsigned char *out)
{
    const bool flux = image.form == form_woz && image.report.woz_fields.flux_tracks > 0;
    // rewrite_form serves the file's own replacement, flux or not, and a new file of the same form
    // without flux tracks. It is told which tracks changed; the writer below is given the whole
    // disk and has no use for changed.
    if (!to.other_file || (to.form == image.form && !flux)) {
        const rewrite_result made = rewrite_form(file, image.report, image.held, changed, out);
        return {made.fault, made.track, made.size};
    }
    // Another form: the disk's sectors in DOS order, kept in the order
    // they lie in, for its writer, which keeps what the source's container
    // holds beside them where the two are of a kind.
    const track_data *dos = image.held;
    // For a 2MG the order is taken from image.found, the search's result. The swapped sectors go
    // to scratch, and dos must follow them there.
    if (image.form == form_po || (two_mg_of_sectors(image) && two_mg_data_order(image.found) == sectors_ProDOS)) {
        swap_prodos_DOS(image.held, scratch, image.tracks);
        dos = scratch;
    }
    // Static because its 40 tracks, 163,840 bytes, are large for a stack; calls share it, so two
    // must not run at once.
    static disk_image_40 writer_scratch;
    const std::size_t made = write_form(to.form, dos, {image.tracks, CREATOR, &image.report}, writer_scratch, out);
    return {rewrite_done, 0, made};
}

// work must not be the one image was opened with: open_image fills work.rbf, and image.rbf would
// then be overwritten and compared with itself.
bool holds_same_volume(std::span<unsigned char> made, disk_form form, const opened_image &image, image_work &work)
{
    opened_image again{};
    // The sector counts are compared before the bytes, so memcmp runs only over a length both
    // volumes have: 560 sectors are 143,360 bytes.
    return open_image(made, image_request{true, form, false, false}, work, again) == image_open &&
           again.sectors == image.sectors &&
           std::memcmp(again.rbf, image.rbf, std::size_t{image.sectors} * BYTES_SECTOR) == 0;
}
