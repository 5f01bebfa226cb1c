// End-to-end tests of the rule that no call takes a wrong turn: where the
// source holds a sound OS-9 volume in another order, form or geometry than
// the call reads, or one larger than the source holds, skewdisk refuses,
// naming what it found and the option that fits, and skewdisk-identify
// says the same of the source; --force converts it as asked; and a source
// with no volume converts as it always did.
#include "messages.h"
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "test_image.h"
#include "tool_harness.h"

#include <cstring>
#include <optional>

namespace {

// An RBF-order volume of another geometry, as a Color Computer's disk
// holds it: the tests' small volume over tracks of track_sectors sectors.
bytes geometry_volume(unsigned track_sectors, unsigned tracks, unsigned sides, const char *name)
{
    // The total is the product of the three arguments, so it agrees with the geometry written
    // beside it: 18 sectors by 35 tracks by 1 side gives 630, and 18 by 80 by 2 gives 2880. The
    // expected messages repeat these figures, so a change here must be matched in the table of
    // cases.
    test_volume_layout layout;
    layout.total_sectors = track_sectors * tracks * sides;
    layout.track_sectors = track_sectors;
    // Two sides or one is all the layout can record, so sides must be 1 or 2; another value would
    // still multiply the total but be written as one side.
    layout.two_sides = sides == 2;
    // At one bit a sector, 2880 sectors need 360 bytes of map, more than one 256-byte sector.
    // Leaving sectors 1 and 2 to the map lets one layout serve the smallest and the largest
    // geometry used here.
    layout.root_descriptor = 3; // after a map of up to two sectors
    layout.root_directory = 4;
    // The buffer is the size of one Apple disk, whatever the geometry, so everything the volume
    // needs to be recognised must lie in its first 560 sectors; what follows is only padding.
    auto first = new_image();
    build_test_volume(first->data, name, layout);
    // Zeros bring the file to the full size the volume claims: for 630 sectors, 161,280 bytes less
    // 143,360 leaves 17,920 to add. The volume must have at least 560 sectors, since a smaller one
    // would turn the difference into a huge count.
    return file_bytes(*first) + bytes(layout.total_sectors * BYTES_SECTOR - TOTAL_BYTES, '\0');
}

// The tests' small volume, claiming total sectors, in RBF order, padded to
// size bytes.
bytes claiming(unsigned total, std::size_t size)
{
    // Only the total changes; the other layout fields keep their defaults. The claim and the
    // file's real length are independent, which is how a volume larger than its source is made.
    test_volume_layout layout;
    layout.total_sectors = total;
    auto first = new_image();
    build_test_volume(first->data, "LARGER", layout);
    // Size must be at least TOTAL_BYTES, for which nothing is added. With 200,000 bytes, 56,640
    // zeros follow, and the file holds 781 sectors and 64 bytes against a claim of 1280 sectors.
    return file_bytes(*first) + bytes(size - TOTAL_BYTES, '\0');
}

// An Apple-order image of zeros but for an identification sector that
// claims 720 sectors, whose root no order puts anywhere but on zeros.
bytes unvouched_claim()
{
    auto rbf = new_image();
    build_test_volume(rbf->data, "CLAIM");
    // The total is the first three bytes of the identification sector, high byte first, so 720 is
    // stored as 00 02 D0. It is overwritten after the build so that the rest of that sector stays
    // as the builder made it.
    put_big_endian(lsn(rbf->data, 0), 720, 3);
    // Every sector but the first is cleared, 559 of them, which removes the root that would
    // confirm the claim. This must come after the build, which writes those sectors.
    std::memset(lsn(rbf->data, 1), 0, (TOTAL_SECTORS - 1) * BYTES_SECTOR);
    // Passing false converts to Apple order, as -a does; true converts to RBF order, as -o does.
    // The table's expected results rely on the same meaning.
    return converted(file_bytes(*rbf), false);
}

// The first 35 tracks of a 40-track image.
bytes first_35(const bytes &forty)
{
    // TOTAL_BYTES is 35 tracks of 16 sectors of 256 bytes, so the cut falls on a track boundary:
    // 560 of the 640 sectors remain, while the identification sector still claims 640.
    return forty.substr(0, TOTAL_BYTES);
}

// Builds the whole message for a volume in an order or form the call does not read. The found text
// follows "is", so it brings its own "in" or "a"; fits names the options that suit the source;
// option is the one the call was given, which --force would go on to use.
std::string refusal(const std::string &found, const std::string &fits, const char *option)
{
    return "\nERROR! Source File is " + found + ": " + fits + "; --force converts it with " + option +
           " all the same.\n";
}

// The refusal for a volume that is not of 16 sectors a track. It offers no fitting option, because
// none converts such a disk; only --force is named.
std::string foreign(const std::string &geometry, const char *name, const char *option)
{
    // The 143,360 bytes are fixed, whatever the volume's size: a forced call converts the first
    // 560 sectors and drops the rest.
    return "\nERROR! Source File is an OS-9 volume of " + geometry + ", \"" + name +
           "\": not an Apple disk of 16 sectors a track; --force converts its first 143,360 bytes with " + option +
           " all the same.\n";
}

// The refusal for a volume whose own total exceeds the sectors in the source. The held text is
// free because a raw file longer than 560 sectors also has to say how many of them are converted,
// while a WOZ or 2MG source just holds 560.
std::string too_large(const std::string &held, const char *name, const std::string &order, unsigned total,
                      const char *option)
{
    return "\nERROR! Source File holds " + held + ", but its OS-9 volume \"" + name + "\", in " + order + ", has " +
           std::to_string(total) + " sectors (DD.TOT): --force converts the 560 with " + option + " all the same.\n";
}

// Kept in one place because both skewdisk's refusals and skewdisk-identify's lines must use the
// same wording for this order.
const std::string DOS = "Apple ][ \"The Mill\" order";
// Must agree with the fixture read in the first test: its volume name and its total, which equals
// a full 35-track disk.
const std::string TOOLS = "OS-9 volume \"TOOLS\", 560 sectors";
// This ending and the next begin with a semicolon because they are joined straight onto a
// description. They stand where a convertible source would have the command to run, and go with
// exit status 3.
const std::string FOREIGN_LINE = "; not an Apple disk of 16 sectors a track, so skewdisk cannot convert it";
const std::string WHOLE = "; skewdisk cannot convert it whole";

// Each test works in a scratch directory, where it writes its sources and looks for what the
// programs leave behind.
class Rule : public ScratchDirectory {
  protected:
    outcome run(const program_under_test &program, const std::vector<std::string> &args) const
    {
        // Both programs run with the environment that skewdisk_on_path() supplies; the other run
        // options keep their defaults.
        return run_program(program, args, {.environment = skewdisk_on_path()});
    }
};

// Each case runs skewdisk and then skewdisk-identify on one source, so that the refusal of the
// first and the advice of the second are held to the same facts. Adding a case means working out
// both answers, even where only the skewdisk options are new.
TEST_F(Rule, AVolumeTheCallDoesNotFitIsRefusedAndSkewdiskIdentifySaysWhatFits)
{
    // The one real volume in the table. Its Apple and ProDOS forms are derived from it, so a
    // conversion that succeeds can be checked against these bytes exactly.
    const bytes rbf = read_fixture("toolshed-tools.rbf");
    const bytes dos = in_apple_order(rbf);
    // The same helper is used in the other direction for the 2MG of noise, to bring data declared
    // as ProDOS back to DOS order. That works because the exchange of sectors between the two
    // orders undoes itself.
    const bytes po = in_prodos_order(dos);
    // Exactly one disk long, with no volume in it. Held in a constant because the same bytes are
    // both the source and the basis of the expected result.
    const bytes noise = random_bytes(TOTAL_BYTES, 261);
    // Longer than a disk, so that only its first 143,360 bytes should be converted. It also serves
    // as the tail after a sound volume, which must still be recognised in the longer file.
    const bytes longer = random_bytes(200000, 262);
    const bytes forty = forty_track_volume("FORTY");
    // The same 640 sectors in Apple order. The raw cases append one byte to these images, making
    // 163,841, so that the length is no longer that of a 40-track image and the volume counts as
    // larger than what can be converted.
    const bytes forty_dos = converted_40(forty, false);
    // Used in three ways: whole, it is refused for its geometry; with --force, its first 560
    // sectors are converted; cut short by 100 bytes, it is reported as too large instead. The cut
    // leaves 737,180 bytes, which is 2879 sectors and 156 bytes.
    const bytes coco_80 = geometry_volume(18, 80, 2, "COCO");
    // Claims 16 sectors more than the 560 it holds, the smallest excess in the table and just one
    // track. It is in Apple order because it goes into a 2MG whose header says DOS order.
    const bytes at_576 = converted(claiming(576, TOTAL_BYTES), false);
    // "Already" appears where the call uses -o, whose result would be RBF order. The case with
    // --to po and -a expects the sentence without that word, so it spells out its own text.
    const std::string woz_of_rbf = "WOZ file whose sectors are already in RBF order, with the OS-9 volume \"TOOLS\"";
    const std::string none = ""; // no line: the source holds no volume
    const struct {
        const char *name;
        const char *file; // the source's name
        // The exact bytes of the file, wrapper included. For a 2MG, the second argument of two_mg
        // sets the order its header declares, 0 for DOS and 1 for ProDOS, without rearranging the
        // data; that is how a header and its data are made to disagree.
        bytes source;
        std::vector<std::string> args; // after -v, before the source; the destination is out
        // Goes last on the command line, after the destination, and is the option a refusal must
        // repeat as the one --force would apply.
        const char *option;
        // Refusals are expected on standard output, while the note that a 2MG header is wrong goes
        // to standard error. A conversion that needs no remark leaves both empty, even with -v.
        std::string out;
        std::string err;
        // Also decides the exit status and which check is made of the directory, so an empty value
        // means a refusal, not a conversion with an empty result.
        std::optional<bytes> written; // what out holds, or none: nothing written
        // 0 for a volume that skewdisk can convert or take out, 2 where no OS-9 disk is
        // recognised, and 3 where a volume is found but cannot be converted whole.
        int identify_status;
        // Depends on the source alone, so cases that differ only in skewdisk's options repeat the
        // same line.
        std::string identify_line; // after "FILE: "
    } cases[] = {
        // A ProDOS-order image, the commonest Apple II form.
        {"a po given -o",
         "in.po",
         po,
         {},
         "-o",
         refusal("in ProDOS order, with the OS-9 volume \"TOOLS\"", "--from po with -o converts it to RBF order", "-o"),
         "",
         std::nullopt,
         0,
         "ProDOS order, " + TOOLS + "; convert it with: skewdisk --from po " + quoted_name("in.po") + " OUT.rbf -o"},
        {"a po given -a",
         "in.po",
         po,
         {},
         "-a",
         refusal("in ProDOS order, with the OS-9 volume \"TOOLS\"", "--from po with -o converts it to RBF order", "-a"),
         "",
         std::nullopt,
         0,
         "ProDOS order, " + TOOLS + "; convert it with: skewdisk --from po " + quoted_name("in.po") + " OUT.rbf -o"},
        {"a po given --from po -o",
         "in.po",
         po,
         {"--from", "po"},
         "-o",
         "",
         "",
         rbf,
         0,
         "ProDOS order, " + TOOLS + "; convert it with: skewdisk --from po " + quoted_name("in.po") + " OUT.rbf -o"},
        {"a po given --force -o",
         "in.po",
         po,
         {"--force"},
         "-o",
         "",
         "",
         converted(po, true),
         0,
         "ProDOS order, " + TOOLS + "; convert it with: skewdisk --from po " + quoted_name("in.po") + " OUT.rbf -o"},
        {"a dsk given --from po -o",
         "in.dsk",
         dos,
         {"--from", "po"},
         "-o",
         refusal("in " + DOS + ", with the OS-9 volume \"TOOLS\"", "-o converts it to RBF order", "-o"),
         "",
         std::nullopt,
         0,
         DOS + ", " + TOOLS + "; convert it with: skewdisk " + quoted_name("in.dsk") + " OUT.rbf -o"},
        // A 2MG whose header names the wrong order: the data win.
        {"a 2MG that says DOS of ProDOS data",
         "in.2mg",
         two_mg(po, 0),
         {},
         "-o",
         "",
         "skewdisk: in.2mg: its 2MG header says DOS order, but its data hold the OS-9 volume in ProDOS order: "
         "they are read in ProDOS order\n",
         rbf,
         0,
         "2MG file whose header says DOS order, wrongly, its data in ProDOS order, " + TOOLS +
             "; convert it with: skewdisk " + quoted_name("in.2mg") + " OUT.rbf -o"},
        {"a 2MG that says ProDOS of DOS data",
         "in.2mg",
         two_mg(dos, 1),
         {},
         "-o",
         "",
         "skewdisk: in.2mg: its 2MG header says ProDOS order, but its data hold the OS-9 volume in DOS order: "
         "they are read in DOS order\n",
         rbf,
         0,
         "2MG file whose header says ProDOS order, wrongly, its data in " + DOS + ", " + TOOLS +
             "; convert it with: skewdisk " + quoted_name("in.2mg") + " OUT.rbf -o"},
        {"a lying 2MG given --from 2mg --to dsk -a",
         "in.2mg",
         two_mg(po, 0),
         {"--from", "2mg", "--to", "dsk"},
         "-a",
         "",
         "skewdisk: in.2mg: its 2MG header says DOS order, but its data hold the OS-9 volume in ProDOS order: "
         "they are read in ProDOS order\n",
         dos,
         0,
         "2MG file whose header says DOS order, wrongly, its data in ProDOS order, " + TOOLS +
             "; convert it with: skewdisk " + quoted_name("in.2mg") + " OUT.rbf -o"},
        {"a 2MG of noise keeps its header's order",
         "in.2mg",
         two_mg(noise, 1),
         {},
         "-o",
         "",
         "",
         converted(in_prodos_order(noise), true),
         2,
         "2MG file, not recognised as an OS-9 disk"},
        // Other geometries, the Color Computer's.
        {"18 sectors, 35 tracks, 1 side",
         "in.dsk",
         geometry_volume(18, 35, 1, "COCO"),
         {},
         "-o",
         foreign("18 sectors a track, 35 tracks, 1 side", "COCO", "-o"),
         "",
         std::nullopt,
         3,
         "an OS-9 volume of 18 sectors a track, 35 tracks, 1 side, \"COCO\", 630 sectors" + FOREIGN_LINE},
        {"18 sectors, 40 tracks, 1 side",
         "in.dsk",
         geometry_volume(18, 40, 1, "COCO"),
         {},
         "-a",
         foreign("18 sectors a track, 40 tracks, 1 side", "COCO", "-a"),
         "",
         std::nullopt,
         3,
         "an OS-9 volume of 18 sectors a track, 40 tracks, 1 side, \"COCO\", 720 sectors" + FOREIGN_LINE},
        {"18 sectors, 35 tracks, 2 sides",
         "in.dsk",
         geometry_volume(18, 35, 2, "COCO"),
         {},
         "-o",
         foreign("18 sectors a track, 35 tracks, 2 sides", "COCO", "-o"),
         "",
         std::nullopt,
         3,
         "an OS-9 volume of 18 sectors a track, 35 tracks, 2 sides, \"COCO\", 1260 sectors" + FOREIGN_LINE},
        {"18 sectors, 40 tracks, 2 sides",
         "in.dsk",
         geometry_volume(18, 40, 2, "COCO"),
         {},
         "-o",
         foreign("18 sectors a track, 40 tracks, 2 sides", "COCO", "-o"),
         "",
         std::nullopt,
         3,
         "an OS-9 volume of 18 sectors a track, 40 tracks, 2 sides, \"COCO\", 1440 sectors" + FOREIGN_LINE},
        {"18 sectors, 80 tracks, 2 sides, read on past a .nib's size",
         "in.dsk",
         coco_80,
         {},
         "-o",
         foreign("18 sectors a track, 80 tracks, 2 sides", "COCO", "-o"),
         "",
         std::nullopt,
         3,
         "an OS-9 volume of 18 sectors a track, 80 tracks, 2 sides, \"COCO\", 2880 sectors" + FOREIGN_LINE},
        {"another geometry given --force",
         "in.dsk",
         coco_80,
         {"--force"},
         "-o",
         "",
         "",
         converted(coco_80.substr(0, TOTAL_BYTES), true),
         3,
         "an OS-9 volume of 18 sectors a track, 80 tracks, 2 sides, \"COCO\", 2880 sectors" + FOREIGN_LINE},
        // Forms whose sectors are in RBF order already.
        {"a WOZ of RBF sectors",
         "in.woz",
         in_form(rbf, form_woz),
         {},
         "-o",
         refusal("a " + woz_of_rbf, "--from woz --to dsk with -a takes them out as they are", "-o"),
         "",
         std::nullopt,
         0,
         "WOZ 2 file, its sectors in RBF order, not DOS order, " + TOOLS +
             "; take its sectors out with: skewdisk --from woz --to dsk " + quoted_name("in.woz") + " OUT.rbf -a"},
        {"a WOZ of RBF sectors taken out",
         "in.woz",
         in_form(rbf, form_woz),
         {"--from", "woz", "--to", "dsk"},
         "-a",
         "",
         "",
         rbf,
         0,
         "WOZ 2 file, its sectors in RBF order, not DOS order, " + TOOLS +
             "; take its sectors out with: skewdisk --from woz --to dsk " + quoted_name("in.woz") + " OUT.rbf -a"},
        {"a WOZ of RBF sectors given --from woz --to po",
         "in.woz",
         in_form(rbf, form_woz),
         {"--from", "woz", "--to", "po"},
         "-a",
         refusal("a WOZ file whose sectors are in RBF order, with the OS-9 volume \"TOOLS\"",
                 "--from woz --to dsk with -a takes them out as they are", "-a"),
         "",
         std::nullopt,
         0,
         "WOZ 2 file, its sectors in RBF order, not DOS order, " + TOOLS +
             "; take its sectors out with: skewdisk --from woz --to dsk " + quoted_name("in.woz") + " OUT.rbf -a"},
        {"a .nib of RBF sectors",
         "in.nib",
         in_form(rbf, form_nib),
         {},
         "-o",
         refusal("a .nib file whose sectors are already in RBF order, with the OS-9 volume \"TOOLS\"",
                 "--from nib --to dsk with -a takes them out as they are", "-o"),
         "",
         std::nullopt,
         0,
         ".nib nibble image, its sectors in RBF order, not DOS order, " + TOOLS +
             "; take its sectors out with: skewdisk --from nib --to dsk " + quoted_name("in.nib") + " OUT.rbf -a"},
        {"a 2MG of RBF data",
         "in.2mg",
         two_mg(rbf, 1),
         {},
         "-o",
         refusal("a 2MG file whose sectors are already in RBF order, with the OS-9 volume \"TOOLS\"",
                 "--from 2mg --to dsk with -a takes them out as they are", "-o"),
         "",
         std::nullopt,
         0,
         "2MG file whose header says ProDOS order, wrongly, its data in RBF order, " + TOOLS +
             "; take its sectors out with: skewdisk --from 2mg --to dsk " + quoted_name("in.2mg") + " OUT.rbf -a"},
        {"a WOZ of RBF sectors given --force",
         "in.woz",
         in_form(rbf, form_woz),
         {"--force"},
         "-o",
         "",
         "",
         converted(rbf, true),
         0,
         "WOZ 2 file, its sectors in RBF order, not DOS order, " + TOOLS +
             "; take its sectors out with: skewdisk --from woz --to dsk " + quoted_name("in.woz") + " OUT.rbf -a"},
        // Volumes larger than the source holds.
        {"a 40-track volume with a byte added",
         "in.dsk",
         forty + '\x01',
         {},
         "-a",
         too_large("640 sectors and 1 byte, of which skewdisk converts 560", "FORTY", "RBF order", 640, "-a"),
         "",
         std::nullopt,
         3,
         "RBF order, OS-9 volume \"FORTY\", 640 sectors (DD.TOT), but the image holds 640 sectors and 1 byte, of "
         "which skewdisk reads 560" +
             WHOLE},
        {"a 40-track Apple volume with a byte added",
         "in.dsk",
         forty_dos + '\x01',
         {},
         "-o",
         too_large("640 sectors and 1 byte, of which skewdisk converts 560", "FORTY", DOS, 640, "-o"),
         "",
         std::nullopt,
         3,
         DOS +
             ", OS-9 volume \"FORTY\", 640 sectors (DD.TOT), but the image holds 640 sectors and 1 byte, of which "
             "skewdisk reads 560" +
             WHOLE},
        {"an 80-track volume in 200,000 bytes",
         "in.dsk",
         claiming(1280, 200000),
         {},
         "-a",
         too_large("781 sectors and 64 bytes, of which skewdisk converts 560", "LARGER", "RBF order", 1280, "-a"),
         "",
         std::nullopt,
         3,
         "RBF order, OS-9 volume \"LARGER\", 1280 sectors (DD.TOT), but the image holds 781 sectors and 64 bytes, "
         "of which skewdisk reads 560" +
             WHOLE},
        {"an 80-track volume of 18 sectors cut short",
         "in.dsk",
         coco_80.substr(0, coco_80.size() - 100),
         {},
         "-a",
         too_large("2879 sectors and 156 bytes, of which skewdisk converts 560", "COCO", "RBF order", 2880, "-a"),
         "",
         std::nullopt,
         3,
         "RBF order, OS-9 volume \"COCO\", 2880 sectors (DD.TOT), but the image holds 2879 sectors and 156 bytes, "
         "of which skewdisk reads 560" +
             WHOLE},
        {"a WOZ of 35 tracks of a 40-track volume",
         "in.woz",
         in_form(first_35(forty_dos), form_woz),
         {},
         "-o",
         too_large("560 sectors", "FORTY", DOS, 640, "-o"),
         "",
         std::nullopt,
         3,
         "WOZ 2 file, OS-9 volume \"FORTY\", 640 sectors (DD.TOT), but the image holds 560 sectors" + WHOLE},
        {"a 2MG of a 576-sector volume",
         "in.2mg",
         two_mg(at_576, 0),
         {},
         "-o",
         too_large("560 sectors", "LARGER", DOS, 576, "-o"),
         "",
         std::nullopt,
         3,
         "2MG file, its data in " + DOS +
             ", OS-9 volume \"LARGER\", 576 sectors (DD.TOT), but the image holds 560 sectors" + WHOLE},
        {"a larger volume given --force",
         "in.dsk",
         forty_dos + '\x01',
         {"--force"},
         "-o",
         "",
         "",
         converted(forty_dos.substr(0, TOTAL_BYTES), true),
         3,
         DOS +
             ", OS-9 volume \"FORTY\", 640 sectors (DD.TOT), but the image holds 640 sectors and 1 byte, of which "
             "skewdisk reads 560" +
             WHOLE},
        // What converted before converts as it did.
        {"a claim that no root vouches for",
         "in.dsk",
         unvouched_claim(),
         {},
         "-o",
         "",
         "",
         converted(unvouched_claim(), true),
         2,
         "not recognised as an OS-9 disk: its identification sector, in more than one order, claims 720 sectors, "
         "but the image holds 560"},
        {"noise", "in.dsk", noise, {}, "-o", "", "", converted(noise, true), 2, "not recognised as an OS-9 disk"},
        {"noise, longer",
         "in.dsk",
         longer,
         {},
         "-a",
         "",
         "",
         converted(longer.substr(0, TOTAL_BYTES), false),
         2,
         "not recognised as an OS-9 disk"},
        {"an Apple-order volume",
         "in.dsk",
         dos,
         {},
         "-o",
         "",
         "",
         rbf,
         0,
         DOS + ", " + TOOLS + "; convert it with: skewdisk " + quoted_name("in.dsk") + " OUT.rbf -o"},
        {"an RBF-order volume into a 2MG",
         "in.dsk",
         rbf,
         {"--to", "2mg"},
         "-a",
         "",
         "",
         in_form(dos, form_2mg),
         0,
         "RBF order, " + TOOLS + "; convert it with: skewdisk " + quoted_name("in.dsk") + " OUT.dsk -a"},
        {"a volume in a longer file",
         "in.dsk",
         dos + longer,
         {},
         "-o",
         "",
         "",
         rbf,
         0,
         DOS + ", " + TOOLS + "; convert it with: skewdisk " + quoted_name("in.dsk") + " OUT.rbf -o"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is emptied for each case, since an "out" left by an earlier conversion
        // would make a later refusal look as if it had written something.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write_file(at(c.file), c.source);
        std::vector<std::string> args{"-v"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The order is fixed: source, destination, then -o or -a, after any options of the case.
        args.insert(args.end(), {c.file, "out", c.option});
        const outcome result = run(skewdisk_program(), args);
        // A refusal exits with 1, and a conversion with 0 even when it had to warn about a wrong
        // 2MG header.
        EXPECT_EQ(result.status, c.written ? 0 : 1);
        EXPECT_EQ(result.out, printed(c.out));
        EXPECT_EQ(result.err, printed(c.err));
        // Checked for conversions and refusals alike: the source must keep every byte.
        EXPECT_EQ(read_file(at(c.file)), c.source);
        if (c.written) {
            EXPECT_EQ(read_file(at("out")), *c.written);
        } else {
            // Comparing the whole listing catches more than a missing "out" would: a partial or
            // temporary file left by a refused call fails here too.
            EXPECT_EQ(listing(), std::vector<std::string>{c.file});
        }
        // Given only the file's name and none of the case's options, so the advice must come from
        // the source itself, including for calls that --force let through.
        const outcome told = run(identify_program(), {c.file});
        EXPECT_EQ(told.status, c.identify_status);
        EXPECT_EQ(told.out, printed(std::string(c.file) + ": " + c.identify_line + "\n"));
        EXPECT_EQ(told.err, "");
    }
}

// A volume that a map of 16 sectors a track cannot draw whole is named
// where the map would stand, not taken for no volume at all.
TEST_F(Rule, AVolumeNoMapCanDrawSaysWhyThereIsNone)
{
    // The file holds all 630 sectors it claims, so the geometry is the only reason a map cannot be
    // drawn.
    write_file(at("coco.dsk"), geometry_volume(18, 35, 1, "COCO"));
    // Here the claim is 1280 sectors in a file of 560, with the default layout, so size is the
    // only obstacle.
    write_file(at("larger.dsk"), claiming(1280, TOTAL_BYTES));
    const struct {
        const char *file;
        const char *why;
    } cases[] = {
        {"coco.dsk", "the volume is of another geometry than an Apple disk's"},
        {"larger.dsk", "the volume is larger than the image holds"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const outcome told = run(identify_program(), {"--map", c.file});
        // The same status these kinds of volume give without --map: a volume was found, but it is
        // not one that can be handled whole.
        EXPECT_EQ(told.status, 3);
        // The reason follows the file's name on a line of its own, and must be the last thing
        // printed.
        const std::string last = std::string(c.file) + ": no map: " + c.why + "\n";
        // Stops the test if the output is shorter than the expected line; otherwise the
        // subtraction below would wrap round and substr would throw instead of reporting a plain
        // failure.
        ASSERT_GE(told.out.size(), printed(last).size());
        // Only the end of the output is compared, so whatever precedes the reason is left to the
        // other test's checks of the identifying line.
        EXPECT_EQ(told.out.substr(told.out.size() - printed(last).size()), printed(last));
        EXPECT_EQ(told.err, "");
    }
}

} // namespace
