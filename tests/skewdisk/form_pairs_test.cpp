// End-to-end tests of every pair of forms: -o from each form to RBF order,
// -a with --from from each Apple-side form to each other (the sectors keep
// their order, and only the form changes), and the pairs that make no
// sense, each refused with a line that says why. MAME's floptool, where it
// is installed, reads back every WOZ and .nib that is written.
#include "forms/forms.h"
#include "messages.h"
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "test_image.h"
#include "tool_harness.h"

#include <cstdlib>
#include <optional>

namespace {

class FormPairs : public ScratchDirectory {
  protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        rbf_ = read_fixture("toolshed-tools.rbf");
        dos_ = in_apple_order(rbf_);
    }

    outcome run(const std::vector<std::string> &args) const { return run_program(skewdisk_program(), args); }

    // The disk in each form, as its users' programs hold it: a 2MG with a
    // comment and its creator's flags.
    bytes source_in(disk_form form) const
    {
        switch (form) {
        case form_dsk:
            return dos_;
        case form_po:
            return in_prodos_order(dos_);
        case form_2mg:
            return two_mg_with_comment(dos_, 0);
        case form_nib:
        case form_woz:
            break;
        }
        return in_form(dos_, form);
    }

    // The sectors of a WOZ, .nib or .po that skewdisk wrote, in DOS order,
    // as floptool reads them; without floptool, as skewdisk itself does.
    bytes read_back(disk_form form, const std::string &name) const
    {
        fs::remove(at("back.dsk"));
#ifdef FLOPTOOL
        const char *theirs = form == form_nib ? "a2_nib" : form == form_po ? "a2_16sect_prodos" : "woz";
        const std::string command = std::string("cd '") + dir_.string() + "' && " + FLOPTOOL + " flopconvert " +
                                    theirs + " a2_16sect_dos " + name + " back.dsk >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
#else
        EXPECT_EQ(run({"--from", form_name(form), "--to", "dsk", name, "back.dsk", "-a"}).status, 0);
#endif
        return read_file(at("back.dsk"));
    }

    bytes rbf_;
    bytes dos_;
};

const disk_form ALL_FORMS[] = {form_dsk, form_po, form_2mg, form_nib, form_woz};

// What -a writes of the disk in form to, where the bytes are known; empty
// where only reading it back tells (a WOZ names its writer, and a .nib is
// checked so too).
bytes written_in(disk_form to, const bytes &dos)
{
    switch (to) {
    case form_dsk:
        return dos;
    case form_po:
        return in_prodos_order(dos);
    case form_2mg:
        return two_mg(in_prodos_order(dos), 1);
    case form_nib:
    case form_woz:
        break;
    }
    return "";
}

TEST_F(FormPairs, MinusOFromEveryFormGivesTheRBFImage)
{
    for (const disk_form from : ALL_FORMS) {
        SCOPED_TRACE(form_name(from));
        write_file(at("source"), source_in(from));
        for (const bool named : {true, false}) {
            if (!named && from == form_po) {
                continue; // a bare image cannot tell its order
            }
            fs::remove(at("out.rbf"));
            std::vector<std::string> args = {"source", "out.rbf", "-o"};
            if (named) {
                args.insert(args.begin(), {"--from", form_name(from)});
            }
            const outcome result = run(args);
            EXPECT_EQ(result.status, 0) << named;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(read_file(at("out.rbf")), rbf_);
        }
    }
}

TEST_F(FormPairs, MinusAFromEveryFormToEveryOtherKeepsTheSectors)
{
    for (const disk_form from : ALL_FORMS) {
        for (const disk_form to : ALL_FORMS) {
            const std::string pair = std::string(form_name(from)) + " to " + form_name(to);
            SCOPED_TRACE(pair);
            fs::remove_all(dir_);
            fs::create_directory(dir_);
            const bytes source = source_in(from);
            write_file(at("source"), source);
            const std::string name = std::string("out.") + form_name(to);
            const outcome result = run({"--from", form_name(from), "--to", form_name(to), "source", name, "-a"});
            EXPECT_EQ(result.err, "");
            if (from == to && bare_form(from)) {
                EXPECT_EQ(result.status, 1);
                EXPECT_EQ(result.out, printed(misused(std::string("-a with --from ") + form_name(from) +
                                                      " writes the same sectors in the form that --to names, and a " +
                                                      form_name(from) +
                                                      " is what the source is already: name another form, or copy "
                                                      "the file.")));
                EXPECT_EQ(listing(), std::vector<std::string>{"source"});
                continue;
            }
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, "");
            const bytes file = read_file(at(name));
            bytes expected = written_in(to, dos_);
            if (to == form_2mg) {
                expected.replace(4, 4, "SKEW");
            }
            // What a 2MG holds beside the disk goes with it to another:
            // its creator, its flags (those a 2MG defines) and its comment.
            if (from == form_2mg && to == form_2mg) {
                expected = two_mg_with_comment(in_prodos_order(dos_), 1);
                put_le(expected, 0x10, 4, 0x80000107U);
            }
            if (!expected.empty()) {
                EXPECT_EQ(file, expected);
            } else {
                EXPECT_EQ(read_back(to, name), dos_);
            }
            EXPECT_EQ(read_file(at("source")), source);
        }
    }
}

// A disk of 36 or 40 tracks goes whole into every form, and back.
// floptool 0.251 reads a .nib and a .po of 35 or 40 tracks, not 36, and no
// more than the first 36 tracks of a WOZ.
TEST_F(FormPairs, ADiskOfMoreTracksGoesWholeIntoEveryFormAndBack)
{
    for (const std::size_t tracks : {std::size_t{36}, TRACKS_40}) {
        const bytes rbf = forty_track_volume("FORTY", tracks);
        const bytes dos = converted_40(rbf, false);
        write_file(at("in.rbf"), rbf);
        for (const disk_form to : ALL_FORMS) {
            SCOPED_TRACE(std::string(form_name(to)) + ", " + std::to_string(tracks) + " tracks");
            const std::string name = std::string("out.") + form_name(to);
            const outcome written = run({"--to", form_name(to), "in.rbf", name, "-a"});
            EXPECT_EQ(written.status, 0);
            EXPECT_EQ(written.out, "");
            bytes expected = written_in(to, dos);
            if (to == form_2mg) {
                expected.replace(4, 4, "SKEW");
            }
            if (!expected.empty()) {
                EXPECT_EQ(read_file(at(name)), expected);
            }
            const outcome back = run({"--from", form_name(to), name, "back.rbf", "-o"});
            EXPECT_EQ(back.status, 0);
            EXPECT_EQ(back.out, "");
            EXPECT_EQ(read_file(at("back.rbf")), rbf);
#ifdef FLOPTOOL
            if (to == form_woz || ((to == form_nib || to == form_po) && tracks == TRACKS_40)) {
                EXPECT_EQ(read_back(to, name), dos.substr(0, to == form_woz ? 36 * BYTES_TRACK : dos.size()));
            }
#endif
        }
    }
}

TEST_F(FormPairs, PairsThatMakeNoSenseAreRefusedWithTheReason)
{
    const struct {
        const char *name;
        bytes source;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"--to with -o",
         rbf_,
         {"--to", "woz", "source", "out", "-o"},
         misused("--to goes with -a: -o always writes a bare RBF-order image.")},
        {"-a from a WOZ not named",
         in_form(dos_, form_woz),
         {"source", "out", "-a"},
         NO_READ + "the source is a WOZ file: -a reads a bare RBF-order image, and -o converts the other forms\n"},
        {"-a from a 2MG not named",
         two_mg(dos_, 0),
         {"--to", "woz", "source", "out", "-a"},
         NO_READ + "the source is a 2MG file: -a reads a bare RBF-order image, and -o converts the other forms\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write_file(at("source"), c.source);
        const outcome result = run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, printed(c.out));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(listing(), std::vector<std::string>{"source"});
    }
}

} // namespace
