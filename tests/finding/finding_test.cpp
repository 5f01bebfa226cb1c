// The light test that both programs ask, below the programs: that each
// order's sectors are read where the conversions put them, that the call
// skewdisk-identify prints is one skewdisk takes, and that the read-back
// knows a destination that does not hold the source's volume.
#include "finding/fitting_call.h"
#include "skewdisk/read_back.h"

#include "test_damage.h"
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "test_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

std::string noise()
{
    std::mt19937 random(2027);
    std::string noise(TOTAL_BYTES, '\0');
    for (char &byte : noise) {
        byte = static_cast<char>(random());
    }
    return noise;
}

// Every sector of a 40-track image in RBF order holds its own LSN in its
// first two bytes.
std::unique_ptr<image_40> numbered()
{
    auto numbered = std::make_unique<image_40>();
    for (unsigned n = 0; n < TOTAL_SECTORS_40; ++n) {
        put_big_endian(lsn(numbered->data, n), n, 2);
    }
    return numbered;
}

TEST(Finding, EachOrderReadsEverySectorWhereTheConversionsPutIt)
{
    const auto rbf = numbered();
    auto apple = std::make_unique<image_40>();
    auto other = std::make_unique<image_40>();
    convert_tracks_to_apple(rbf->data, apple->data, APPLE_INTERLEAVE_VALUES, TRACKS_40);
    const struct {
        sector_order order;
        std::size_t tracks;
        std::function<void(track_data *)> make; // the image in that order, into other
    } cases[] = {
        {sectors_RBF, TRACKS_40, [&](track_data *to) { std::memcpy(to, rbf->data, TOTAL_BYTES_40); }},
        {sectors_DOS, TRACKS_40, [&](track_data *to) { std::memcpy(to, apple->data, TOTAL_BYTES_40); }},
        {sectors_ProDOS, TRACKS, [&](track_data *to) { swap_prodos_DOS(apple->data, to); }},
        {sectors_RBF_twice, TRACKS_40,
         [&](track_data *to) { convert_tracks_to_OS9(rbf->data, to, APPLE_INTERLEAVE_VALUES, TRACKS_40); }},
        {sectors_DOS_twice, TRACKS_40,
         [&](track_data *to) { convert_tracks_to_apple(apple->data, to, APPLE_INTERLEAVE_VALUES, TRACKS_40); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(order_name(c.order));
        c.make(other->data);
        for (std::uint32_t lsn = 0; lsn < c.tracks * SECTORS; ++lsn) {
            const unsigned char *sector = placed_sector(other->data, places_of(c.order), lsn);
            ASSERT_EQ(sector[0] * 256U + sector[1], lsn);
        }
    }
}

// Every finding of a volume in one order: the call that fits it is one
// that call_fits takes, and a volume of another geometry, or larger than
// its source, fits no call; no volume, or several, fit every call.
TEST(Finding, TheCallThatFitsIsTakenAndNothingFitsAVolumeThatCannotBeConverted)
{
    const disk_form forms[] = {form_dsk, form_po, form_2mg, form_nib, form_woz};
    const sector_order orders[] = {sectors_RBF, sectors_DOS, sectors_ProDOS, sectors_RBF_twice, sectors_DOS_twice};
    std::vector<conversion_call> calls;
    for (const disk_form from : forms) {
        for (const disk_form to : forms) {
            for (const bool from_given : {false, true}) {
                calls.push_back({false, from, from_given, to});
            }
        }
        calls.push_back({true, from, false, form_dsk});
        calls.push_back({true, from, true, form_dsk});
    }
    std::size_t fitting = 0;
    for (const disk_form form : forms) {
        for (const bool nibbles : {false, true}) {
            for (const sector_order order : orders) {
                volume_finding found{};
                found.form = form;
                found.nibbles = nibbles && form == form_2mg;
                found.tracks = TRACKS;
                found.file_order = sectors_DOS;
                found.search = volume_present;
                found.order = order;
                SCOPED_TRACE(std::string(form_name(form)) + ", " + order_name(order));
                const fitting_call fits = call_that_fits(found);
                if (fits.kind != call_none) {
                    ++fitting;
                    EXPECT_TRUE(call_fits(found, fits.call));
                    EXPECT_EQ(fits.kind == call_undo, converted_twice(order));
                }
                for (const volume_search search : {volume_too_large, volume_foreign, volume_absent, volume_ambiguous}) {
                    found.search = search;
                    for (const conversion_call &call : calls) {
                        EXPECT_EQ(call_fits(found, call), search == volume_absent || search == volume_ambiguous);
                    }
                }
            }
        }
    }
    // Of the 50 findings, none fits where no call converts: an RBF image
    // given -o once too often in a form that -o never writes (6), and a form
    // of tracks whose sectors are in ProDOS order (5).
    EXPECT_EQ(fitting, 50U - 6U - 5U);
}

class ReadBack : public testing::Test {
  protected:
    void SetUp() override
    {
        auto rbf = new_image();
        build_test_tree(rbf->data);
        rbf_ = file_bytes(*rbf);
        dos_ = in_apple_order(rbf_);
    }

    static volume_finding finding_of(const std::string &bare)
    {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the file's bytes as an image
        const auto *sectors = reinterpret_cast<const track_data *>(bare.data());
        return find_volume_in({form_dsk, false, sectors, TRACKS, sectors_DOS, bare.size(), true});
    }

    static bool holds(const volume_finding &found, const conversion_call &call, const std::string &source_id,
                      const std::string &destination)
    {
        auto scratch = std::make_unique<image_40>();
        unsigned char id[BYTES_SECTOR];
        std::memcpy(id, source_id.data(), sizeof id);
        return destination_holds_volume(
            found, call, id, {reinterpret_cast<const unsigned char *>(destination.data()), destination.size()},
            scratch->data);
    }

    std::string rbf_;
    std::string dos_;
};

TEST_F(ReadBack, ADestinationThatDoesNotHoldTheSourcesVolumeWhereTheCallPutsItIsKnown)
{
    const volume_finding from_dos = finding_of(dos_);
    const volume_finding from_rbf = finding_of(rbf_);
    ASSERT_EQ(from_dos.order, sectors_DOS);
    ASSERT_EQ(from_rbf.order, sectors_RBF);
    const std::string id = rbf_.substr(0, BYTES_SECTOR);
    std::string renamed = rbf_;
    renamed[31] = 'X'; // another volume, as sound
    const conversion_call to_rbf{true, form_dsk, false, form_dsk};
    const struct {
        const char *name;
        volume_finding found;
        conversion_call call;
        std::string destination;
        bool holds;
    } cases[] = {
        {"-o", from_dos, to_rbf, rbf_, true},
        {"-o, the source unconverted", from_dos, to_rbf, dos_, false},
        {"-o, another volume", from_dos, to_rbf, renamed, false},
        {"-a", from_rbf, {false, form_dsk, false, form_dsk}, dos_, true},
        {"-a, converted twice", from_rbf, {false, form_dsk, false, form_dsk}, converted(dos_, false), false},
        {"-a --to po", from_rbf, {false, form_dsk, false, form_po}, in_prodos_order(dos_), true},
        {"-a --to po, a dsk written", from_rbf, {false, form_dsk, false, form_po}, dos_, false},
        {"-a --to 2mg", from_rbf, {false, form_dsk, false, form_2mg}, in_form(dos_, form_2mg), true},
        {"-a --to woz", from_rbf, {false, form_dsk, false, form_woz}, in_form(dos_, form_woz), true},
        {"-a --to woz, its RBF sectors", from_rbf, {false, form_dsk, false, form_woz}, in_form(rbf_, form_woz), false},
        {"-a --to woz, cut short",
         from_rbf,
         {false, form_dsk, false, form_woz},
         in_form(dos_, form_woz).substr(0, 100000),
         false},
        {"no volume in the source", finding_of(noise()), to_rbf, dos_, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(holds(c.found, c.call, id, c.destination), c.holds);
    }
}

// A form of tracks is read back as far as the test reads, and no further:
// the tracks of LSN 0 and the map, of the root's descriptor and of its
// first directory sector, however far apart they lie; a sector lost
// elsewhere is not read, one lost there is.
TEST_F(ReadBack, OnlyTheTracksThatTheTestReadsAreReadBack)
{
    test_volume_layout far;
    far.root_descriptor = 40; // track 2
    far.root_directory = 300; // track 18
    auto image = new_image();
    build_test_volume(image->data, "FAR", far);
    const std::string far_rbf = file_bytes(*image);
    const std::string far_dos = in_apple_order(far_rbf);
    const conversion_call to_woz{false, form_dsk, false, form_woz};
    const conversion_call to_nib{false, form_dsk, false, form_nib};
    const auto lost = [](std::string file, disk_form form, unsigned lsn) {
        if (form == form_woz) {
            spoil_woz(file, place_of_lsn(lsn), spoil_data);
        } else {
            spoil_nib(file, place_of_lsn(lsn), spoil_data);
        }
        return file;
    };
    const struct {
        const char *name;
        const std::string &rbf;
        const std::string &dos;
        conversion_call call;
        unsigned lost_lsn; // 0: none
        bool holds;
    } cases[] = {
        {"the tree, as written", rbf_, dos_, to_woz, 0, true},
        {"the tree, a sector of ed, on track 1, lost", rbf_, dos_, to_woz, TREE_ED + 2, true},
        {"the tree, a sector of README, on track 0, lost", rbf_, dos_, to_woz, TREE_README + 1, false},
        {"the tree, the map lost", rbf_, dos_, to_woz, 1, false},
        {"the root far from track 0, as written", far_rbf, far_dos, to_woz, 0, true},
        {"the root far from track 0, its descriptor lost", far_rbf, far_dos, to_woz, 40, false},
        {"the root far from track 0, its directory lost", far_rbf, far_dos, to_woz, 300, false},
        {"the root far from track 0, a sector beside its directory lost", far_rbf, far_dos, to_woz, 316, true},
        {".nib, the root far from track 0, its directory lost", far_rbf, far_dos, to_nib, 300, false},
        {".nib, the root far from track 0, a sector beside it lost", far_rbf, far_dos, to_nib, 316, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = in_form(c.dos, c.call.to);
        const std::string destination = c.lost_lsn == 0 ? written : lost(written, c.call.to, c.lost_lsn);
        EXPECT_EQ(holds(finding_of(c.rbf), c.call, c.rbf.substr(0, BYTES_SECTOR), destination), c.holds);
    }
}

} // namespace
