// What skewdisk-files refuses, each saying why, and what it keeps: an
// image it cannot read or that holds no OS-9 volume of an Apple disk; a
// change that does not fit, a name that cannot be, a disk with sectors
// lost, a WOZ of flux; and a volume hit by lost sectors, listed, skipped
// or salvaged. A change it makes keeps a WOZ's other tracks and META byte
// for byte, and is dated by SOURCE_DATE_EPOCH where that is set.
// Before the harness, whose name "bytes" its track helpers would shadow.
#include "test_damage.h"

#include "files_cli.h"
#include "rbf_tool.h"
#include "test_flux.h"
#include "test_tree.h"

#include <gtest/gtest.h>

namespace {

class FilesRefusals : public ScratchDirectory {
  protected:
    outcome files(const std::vector<std::string> &args, const run_options &options = {}) const
    {
        return as_read(run_program(files_program(), args, options));
    }

    // A refusal: status 1, one line on standard error, nothing on standard
    // output, and the image as it was.
    void expect_refused(const std::vector<std::string> &args, const std::string &line, const char *image = "disk")
    {
        // The image may be missing, as for the "nothing" case below. Then there is nothing to
        // compare, and the check at the end is passed over.
        const bytes before = fs::exists(at(image)) ? read_file(at(image)) : "";
        const outcome result = files(args);
        EXPECT_EQ(result.status, 1) << args[0];
        // The whole of standard error is compared, with the program's name and the line end added
        // here, so callers give the bare message and a second line would fail.
        EXPECT_EQ(result.err, "skewdisk-files: " + line + "\n");
        EXPECT_EQ(result.out, "");
        if (fs::exists(at(image))) {
            // Compared inside EXPECT_TRUE so that a failure does not print two whole disk images.
            EXPECT_TRUE(read_file(at(image)) == before) << "the image changed";
        }
    }
};

TEST_F(FilesRefusals, AnImageWithoutAVolumeOfAnAppleDiskIsRefusedInIdentifysWords)
{
    auto tree = new_image();
    build_test_tree(tree->data);
    const std::string rbf = file_bytes(*tree);
    std::string large = rbf;
    // The volume's total of sectors is the first three bytes of LSN 0, high byte first. 640 is
    // written as 00 02 80, more than the 560 sectors the image has.
    put_big_endian(reinterpret_cast<unsigned char *>(large.data()), 640, 3);
    std::string ruined = rbf;
    // Sector 2 holds the root directory's descriptor. The rest of the volume is left whole, so its
    // name and size can still be told in the message.
    std::memset(ruined.data() + 2 * BYTES_SECTOR, 0, BYTES_SECTOR);
    auto coco = std::make_unique<image_40>();
    std::memset(coco->data, 0, sizeof coco->data);
    test_volume_layout layout;
    // 35 tracks of 18 sectors make 630, and the image is cut to 630 * 256 = 161280 bytes in the
    // table below, so size and volume agree and the sectors a track are what is refused.
    layout.total_sectors = 630;
    layout.track_sectors = 18;
    build_test_volume(coco->data, "COCO", layout);
    std::string woz = in_form(in_apple_order(rbf), form_woz);
    // One flipped bit is enough for the file's CRC-32 no longer to match.
    woz[2000] = static_cast<char>(woz[2000] ^ 1);
    const struct {
        const char *name;
        std::string file;
        const char *line;
    } cases[] = {
        {"noise", random_bytes(TOTAL_BYTES, 1), "disk: not recognised as an OS-9 disk"},
        {"short", "short", "disk: not a 143,360-byte image"},
        {"ruined", ruined,
         "disk: RBF order, damaged OS-9 volume \"TREE\", 560 sectors: the root directory's "
         "descriptor, sector 2, is all zeros"},
        {"large", large,
         "disk: RBF order, OS-9 volume \"TREE\", 640 sectors (DD.TOT), but the image holds 560 "
         "sectors"},
        {"coco", file_bytes(*coco, 40).substr(0, 161280),
         "disk: an OS-9 volume of 18 sectors a track, 35 tracks, 1 side, \"COCO\", 630 sectors; not an Apple disk "
         "of 16 sectors a track"},
        {"woz", woz, "disk: WOZ file, not readable: the WOZ file is damaged: its CRC-32 is "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(at("disk"), c.file);
        const outcome result = files({"list", "disk"});
        EXPECT_EQ(result.status, 1);
        // Only the beginning is compared, since the WOZ message goes on with the checksums
        // themselves.
        EXPECT_EQ(result.err.rfind(std::string("skewdisk-files: ") + c.line, 0), 0U) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line";
    }
    expect_refused({"list", "nothing"}, "nothing: cannot be read: No such file or directory", "nothing");
    write_file(at("disk"), in_apple_order(rbf));
    expect_refused({"list", "--order", "rbf", "disk"},
                   "disk: its OS-9 volume lies in Apple ][ \"The Mill\" order, not in RBF order (--order rbf)");
    // The same image with the right order is listed, so the refusal above came from the order
    // asked for and nothing else.
    EXPECT_EQ(files({"list", "--order", "apple", "disk"}).status, 0);
}

TEST_F(FilesRefusals, AChangeThatCannotBeMadeWholeIsNotMadeAtAll)
{
    write_file(at("disk"), in_apple_order(tree_volume()));
    // 150000 bytes fill 586 sectors, and the descriptor makes 587. The message counts 402 free,
    // not 404, because "fits", named before it, has been counted already; yet the image must come
    // out unchanged, so the adds are made together or not at all.
    write_file(at("huge"), random_bytes(150000, 2));
    // The volume holds README, and this name differs from it in case alone.
    write_file(at("readme"), "another");
    // Thirty characters, one more than a name may have: the nearest length that must be refused.
    write_file(at("a-name-of-thirty-characters-xy"), "x");
    // The accented letter is two bytes in UTF-8. The first of them, after "caf", is the character
    // 4 that the message names.
    write_file(at("caf\xc3\xa9"), "x");
    write_file(at("fits"), "x");
    // The tree takes 156 sectors of the 560 (files_cli.h), and "fits" would take 2 more.
    expect_refused({"add", "disk", "fits", "huge"},
                   "huge: not added: the volume is full: this takes 587 sectors, and 402 are free");
    expect_refused({"add", "disk", "readme"}, "readme: not added: the directory holds that name already (OS-9 names "
                                              "match in any case), its descriptor at LSN 143");
    expect_refused({"add", "disk", "a-name-of-thirty-characters-xy"},
                   "a-name-of-thirty-characters-xy: not added: the name is 30 characters long, and an OS-9 name "
                   "holds 29 at the most");
    expect_refused({"add", "disk", "caf\xc3\xa9"}, "caf\xc3\xa9: not added: character 4 of the name is not one an "
                                                   "OS-9 name holds: printable ASCII, and no '/'");
    expect_refused({"add", "disk", "fits", "--into", "README"}, "disk: README: not a directory");
    expect_refused({"add", "disk", "missing"}, "missing: No such file or directory");
    expect_refused({"delete", "disk", "CMDS"}, "disk: CMDS: the directory holds 2 entries: -r deletes it with "
                                               "everything below it");
    expect_refused({"delete", "disk", "/"}, "disk: /: the root directory is no entry of a directory, to be deleted");
    expect_refused({"mkdir", "disk", "cmds"}, "disk: cmds: the directory holds that name already (OS-9 names match "
                                              "in any case), its descriptor at LSN 11");
    expect_refused({"delete", "disk", "CMDS/nope"}, "disk: CMDS/nope: no such file or directory on the volume");
    // expect_refused does not fit here, as the usage text runs over several lines. The start of
    // the message is enough.
    const outcome usage = files({"add", "disk"});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.err.rfind("skewdisk-files: add needs a HOST_FILE to add.\n\nUsage: skewdisk-files ", 0), 0U);
}

// A path as the user gave it is told back made printable, whatever the
// command: a control in it reaches no terminal.
TEST_F(FilesRefusals, APathThatIsNotThereIsShownWithEachControlAsAQuestionMark)
{
    write_file(at("disk"), in_apple_order(tree_volume()));
    write_file(at("host"), "x");
    // The escape followed by "[2J" would clear a terminal's screen. Taking the escape away is
    // enough to disarm it, so the rest is shown as it was given.
    const std::string path = "CMDS/no\x1b[2Jthing";
    const std::string shown = "CMDS/no?[2Jthing";
    const std::string why = ": no such file or directory on the volume";
    expect_refused({"list", "disk", path}, "disk: cannot list " + shown + why);
    expect_refused({"extract", "disk", path}, "disk: " + shown + why);
    expect_refused({"delete", "disk", path}, "disk: " + shown + why);
    // What is missing here is the parent, but the message gives the whole path asked for.
    expect_refused({"mkdir", "disk", path + "/new"}, "disk: " + shown + "/new" + why);
    expect_refused({"add", "disk", "host", "--into", path}, "disk: " + shown + why);
}

TEST_F(FilesRefusals, SectorsLostAreFlaggedSkippedOrSalvagedAndNoChangeIsMade)
{
    auto tree = new_image();
    build_test_tree(tree->data);
    // CMDS/ed's data, bytes 256 to 511, lie in LSN 18.
    for (unsigned n = 17; n <= 19; ++n) {
        // The three sectors get 'a', 'b' and 'c', so the salvaged file shows which sector each
        // part came from, and any 'b' in it would be data that should have been lost.
        std::memset(lsn(tree->data, n), static_cast<int>('a' + n - 17), BYTES_SECTOR);
    }
    std::string nib = in_form(in_apple_order(file_bytes(*tree)), form_nib);
    // The damage is made in nibble form, where a sector carries a checksum and can be found bad.
    // place_of_lsn turns the volume's sector number into its place on the disk.
    spoil_nib(nib, place_of_lsn(18), spoil_data);
    write_file(at("disk"), nib);

    const outcome listed = files({"list", "-r", "disk"});
    // Status 2 goes with a listing that is still given in full: the sector lost is in a file's
    // data, so the directories can be read.
    EXPECT_EQ(listed.status, 2);
    EXPECT_NE(listed.out.find("/CMDS/ed  [lost: LSN 18]\n"), std::string::npos) << listed.out;
    EXPECT_NE(files({"list", "--json", "disk", "CMDS"}).out.find(R"("lost":[18],)"), std::string::npos);

    fs::create_directory(at("out"));
    const outcome skipped = files({"extract", "-r", "disk", "-C", "out"});
    EXPECT_EQ(skipped.status, 2);
    EXPECT_EQ(skipped.err, "skewdisk-files: disk: /CMDS/ed: not written: LSN 18 could not be read (--salvage writes "
                           "it, each lost sector marked)\n");
    EXPECT_FALSE(fs::exists(at("out/CMDS/ed")));
    // One file passed over does not stop the others from being written.
    EXPECT_TRUE(fs::exists(at("out/README")));

    const outcome salvaged = files({"extract", "disk", "CMDS/ed", "-C", "out", "--salvage"});
    EXPECT_EQ(salvaged.status, 2);
    EXPECT_EQ(salvaged.err, "skewdisk-files: disk: /CMDS/ed: written with LSN 18 marked UNREADABLE: it could not be "
                            "read\n");
    // The file is 700 bytes: 256 of 'a', then the marker in place of the lost sector, then the 700
    // - 512 = 188 bytes the file uses of its third sector.
    EXPECT_EQ(read_file(at("out/CMDS/ed")),
              std::string(256, 'a') + marker_text(place_of_lsn(18)) + std::string(700 - 512, 'c'));

    // One byte would fit easily, so it is the lost sector alone that stops the change.
    write_file(at("x"), "x");
    expect_refused({"add", "disk", "x"}, "disk: not changed: 1 sector could not be read, and only a whole disk is "
                                         "changed (skewdisk-identify --check names them)");
}

TEST_F(FilesRefusals, AWozOfFluxIsWrittenOnlyToANewFileAndNeverAsFlux)
{
    const std::string rbf = tree_volume();
    write_file(at("disk"), flux_woz_of(in_apple_order(rbf)));
    write_file(at("x"), "some bytes");
    expect_refused({"add", "disk", "x"}, "disk: not changed: it holds flux tracks, which are never written: --output "
                                         "NEW_IMAGE writes the changed volume to a new file");
    const bytes before = read_file(at("disk"));
    for (const char *as : {"woz", "nib", "dsk"}) {
        SCOPED_TRACE(as);
        const std::string out = std::string("new.") + as;
        const outcome result = files({"add", "disk", "x", "--output", out, "--as", as});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(read_file(at("disk")) == before);
        // The form is picked by the first letter of the name, with dsk for what is neither 'w' nor
        // 'n'.
        const image_kind kind{as, *as == 'w' ? form_woz : *as == 'n' ? form_nib : form_dsk, false, nullptr};
        tree_contents expected = contents_of(rbf);
        expected["/x"] = "some bytes";
        // The new file is read in its own form and must hold the old tree and the added file,
        // whichever form was asked for.
        EXPECT_EQ(contents_of(rbf_of(read_file(at(out)), kind)), expected);
    }
    // Each round wrote to a name of its own, so new.woz is still there after the loop.
    EXPECT_EQ(read_as(form_woz, read_file(at("new.woz"))).report.woz_fields.flux_tracks, 0U);
}

// The bits of each track of a WOZ 2 by its TRKS entry.
std::vector<std::string> track_bits(const std::string &woz)
{
    std::vector<std::string> tracks;
    for (std::size_t t = 0; t < TRACKS; ++t) {
        // In a WOZ 2 file the TRKS entries start at byte 256 and take 8 bytes each: the first
        // 512-byte block in two, the number of blocks in two, the number of bits in four. Track
        // 2's entry is at 272, and a first block of 3 means bytes from 1536 on. The bits are
        // rounded up to whole bytes, so 51201 bits give 6401.
        const std::size_t entry = 256 + 8 * t;
        tracks.push_back(woz.substr(le(woz, entry, 2) * 512, (le(woz, entry + 4, 4) + 7) / 8));
    }
    return tracks;
}

TEST_F(FilesRefusals, AWozChangedKeepsEveryOtherTracksBitsAndItsMeta)
{
    const std::string rbf = tree_volume();
    const std::string before = woz_capture(in_apple_order(rbf));
    write_file(at("disk.woz"), before);
    write_file(at("x"), random_bytes(600, 3));
    ASSERT_EQ(files({"add", "disk.woz", "x", "--into", "SRC"}).status, 0);
    const std::string after = read_file(at("disk.woz"));
    const std::string changed_rbf = rbf_of(after, {"woz", form_woz, false, nullptr});
    std::vector<bool> changed(TRACKS, false);
    for (std::size_t n = 0; n < TOTAL_SECTORS; ++n) {
        // The tracks that ought to change are found from the volume, not from the WOZ. This counts
        // on LSN n lying in track n / SECTORS in either order; LSN 143 is in track 8.
        if (changed_rbf.compare(n * BYTES_SECTOR, BYTES_SECTOR, rbf, n * BYTES_SECTOR, BYTES_SECTOR) != 0) {
            changed[n / SECTORS] = true;
        }
    }
    const std::vector<std::string> old_bits = track_bits(before);
    const std::vector<std::string> new_bits = track_bits(after);
    for (std::size_t t = 0; t < TRACKS; ++t) {
        // This checks both ways: a track whose sectors are the same must keep its bits exactly,
        // and one with a changed sector must not.
        EXPECT_EQ(new_bits[t] == old_bits[t], !changed[t]) << "track " << t;
    }
    EXPECT_EQ(after.substr(after.size() - WOZ_META.size()), WOZ_META);
    // The first 12 bytes are left out because the header's CRC-32 is in them, and that has to
    // change with the tracks.
    EXPECT_EQ(after.substr(12, 256 - 12), before.substr(12, 256 - 12)) << "INFO and TMAP";
    // skewdisk reads every sector of it as it now is.
    ASSERT_EQ(run_program(skewdisk_program(), {"disk.woz", "skewdisk.rbf", "-o"}).status, 0);
    EXPECT_TRUE(read_file(at("skewdisk.rbf")) == changed_rbf) << "skewdisk reads another volume";
#ifdef FLOPTOOL
    const std::string command = std::string(FLOPTOOL) + " flopconvert woz a2_16sect_dos '" + at("disk.woz").string() +
                                "' '" + at("floptool.dsk").string() + "' >/dev/null 2>&1";
    // The command's output is thrown away, so its exit status is all there is to go by before the
    // file is compared.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(read_file(at("floptool.dsk")) == in_apple_order(changed_rbf)) << "floptool reads another disk";
#endif
}

TEST_F(FilesRefusals, SourceDateEpochDatesAChangeInUtc)
{
    write_file(at("disk"), tree_volume());
    write_file(at("x"), "x");
    run_options options;
    // 1800000000 is 08:00 UTC on 15 January 2027, which is 03:00 in New York. With that time zone
    // set, the 08:00 expected below can come only from UTC.
    options.environment = {"SOURCE_DATE_EPOCH=1800000000", "TZ=America/New_York"};
    ASSERT_EQ(files({"add", "disk", "x"}, options).status, 0);
    const outcome listed = files({"list", "--json", "disk", "x"});
    EXPECT_NE(listed.out.find(R"("modified":"2027-01-15T08:00","created":"2027-01-15",)"), std::string::npos)
        << listed.out;
    // This replaces the whole list, the time zone too. expect_refused takes no environment, so the
    // refusal is checked by hand.
    options.environment = {"SOURCE_DATE_EPOCH=soon"};
    const outcome refused = files({"mkdir", "disk", "D"}, options);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "skewdisk-files: disk: not changed: SOURCE_DATE_EPOCH is set, but not to a count of "
                           "seconds\n");
}

// The segments of the descriptor of path, on a volume in RBF order.
std::size_t segments_of(const std::string &rbf, const char *path)
{
    const auto volume = volume_from(rbf);
    std::uint32_t descriptor = 0;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(find_path(open_volume(*volume), path, descriptor).kind, files_ok) << path;
    file_segments segments{};
    read_segments(lsn(volume->data, descriptor), segments);
    return segments.count;
}

TEST_F(FilesRefusals, AFileOfManySegmentsAndADirectoryThatMustGrow)
{
    // Holes of 5 sectors where every other file was deleted, 100 sectors in
    // all, and 40 free past a file that fills the rest.
    made_volume v;
    ASSERT_EQ(v.mkdir("/", "HOLES").kind, files_ok);
    for (unsigned i = 0; i < 40; ++i) {
        // 1000 bytes take 4 sectors and the descriptor a fifth. Deleting 20 of the 40 files below
        // therefore opens 20 holes of 5.
        ASSERT_EQ(v.add("/HOLES", "f" + std::to_string(i), random_bytes(1000, 40 + i)).kind, files_ok);
    }
    for (unsigned i = 0; i < 40; i += 2) {
        ASSERT_EQ(v.remove("/HOLES", "f" + std::to_string(i)).kind, files_ok);
    }
    // 299 sectors of data and a descriptor take 300, which leaves no long free run.
    ASSERT_EQ(v.add("/", "filler", random_bytes(299 * 256, 5)).kind, files_ok);
    const struct {
        const char *name;
        std::string rbf;
        std::vector<std::string> files;
        const char *grown; // the path that takes more than one segment
    } cases[] = {
        {"a file in the holes", v.rbf(), {"big"}, "/HOLES/big"},
        {"the root grown", tree_volume(), {}, "/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(at("disk.nib"), in_form(in_apple_order(c.rbf), form_nib));
        std::vector<std::string> args = {"add", "disk.nib"};
        tree_contents expected = contents_of(c.rbf);
        // An empty list of files marks the case of the root, which gets its 70 small files in the
        // loop below instead.
        if (!c.files.empty()) {
            args.insert(args.end(), {"--into", "HOLES"});
            // 20000 bytes need 79 sectors of data. Neither a hole of 5 nor the 40 at the end can
            // hold them in one piece, so the file has to be split.
            const std::string big = random_bytes(20000, 4); // 80 sectors
            write_file(at("big"), big);
            args.emplace_back("big");
            expected["/HOLES/big"] = big;
        }
        // An entry takes 32 bytes, 8 to a sector, so 70 more need nearly 9 sectors and the root
        // must grow. Each file holds its own name, so a mix-up of two would show in the
        // comparison.
        for (int i = 0; c.files.empty() && i < 70; ++i) {
            const std::string name = "n" + std::to_string(i);
            write_file(at(name), name);
            args.push_back(name);
            expected["/" + name] = name;
        }
        const outcome result = files(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string rbf = rbf_of(read_file(at("disk.nib")), {"nib", form_nib, false, nullptr});
        EXPECT_EQ(contents_of(rbf), expected);
        // Proof that the case did what it was made for: in a single segment the contents could be
        // right without the splitting having been tried.
        EXPECT_GT(segments_of(rbf, c.grown), 1U);
        EXPECT_NE(run_program(identify_program(), {"--check", "disk.nib"}).out.find("volume sound"), std::string::npos);
        if (!rbf_tool().empty()) {
            expect_tool_agrees(*volume_from(rbf));
        }
    }
    // The skip waits until both cases are done, since GTEST_SKIP returns from the test and inside
    // the loop would leave out the second.
    if (rbf_tool().empty()) {
        GTEST_SKIP() << no_rbf_tool();
    }
}

} // namespace
