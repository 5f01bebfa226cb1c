// Recognition asks every form's probe and takes the surest answer: a
// signature over a structure over a size, and a bare DOS-order image where
// no form bids; of a bare image's size, a container only where its
// structure holds; the table names every form once.
#include "forms/forms.h"
#include "test_forms.h"
#include "test_forty_tracks.h"
#include "test_volume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string volume_in_dos_order()
{
    auto rbf = new_image();
    build_test_volume(rbf->data, "PROBES");
    return in_apple_order(file_bytes(*rbf));
}

disk_form recognised(const std::string &file)
{
    return recognise_form({reinterpret_cast<const unsigned char *>(file.data()), file.size()}, true);
}

TEST(Recognise, TheSurestProbeWins)
{
    const std::string dos = volume_in_dos_order();
    const std::string nib = in_form(dos, form_nib);
    const std::string woz = in_form(dos, form_woz);
    // A .nib whose first bytes happen to spell a magic: the magic is surer
    // than the structure, and the file is refused as that form, not read
    // as a .nib by luck.
    std::string nib_with_2mg_magic = nib;
    nib_with_2mg_magic.replace(0, 4, "2IMG");
    std::string nib_with_woz_magic = nib;
    nib_with_woz_magic.replace(0, 4, "WOZ2");
    std::string bare_like_nib = dos + std::string(NIB_BYTES - TOTAL_BYTES, '\xff');
    // Sectors that begin with a magic, as an image in Apple order does
    // whose LSN 15 begins so: of a bare image's size, a bare image.
    const auto beginning = [](std::string file, const char *magic) { return file.replace(0, 4, magic); };
    const std::string forty = converted_40(forty_track_volume("PROBES"), false);
    const struct {
        const char *name;
        std::string file;
        disk_form form;
    } cases[] = {
        {"a bare image", dos, form_dsk},
        {"a bare image in ProDOS order, never guessed", in_prodos_order(dos), form_dsk},
        {"zeros", std::string(TOTAL_BYTES, '\0'), form_dsk},
        {"a .nib", nib, form_nib},
        {"a .nib that begins 2IMG", nib_with_2mg_magic, form_2mg},
        {"a .nib that begins WOZ2", nib_with_woz_magic, form_woz},
        {"sectors the size of a .nib", bare_like_nib, form_dsk},
        {"a .nib cut short", nib.substr(0, 200000), form_nib},
        {"a .nib with bytes added", nib + "and more", form_nib},
        {"a .nib cut to 40 tracks of sectors", nib.substr(0, TOTAL_BYTES_40), form_nib},
        {"a .nib cut to a bare image's size", nib.substr(0, TOTAL_BYTES), form_dsk},
        {"a .nib cut shorter than a bare image", nib.substr(0, 100000), form_nib},
        {"a 2MG", two_mg(dos, 0), form_2mg},
        {"a WOZ", woz, form_woz},
        {"WOZ1 and nothing else", "WOZ1", form_woz},
        {"sectors that begin WOZ2", beginning(dos, "WOZ2"), form_dsk},
        {"sectors that begin 2IMG", beginning(dos, "2IMG"), form_dsk},
        {"2IMG and zeros", beginning(std::string(TOTAL_BYTES, '\0'), "2IMG"), form_dsk},
        {"40 tracks of sectors that begin WOZ1", beginning(forty, "WOZ1"), form_dsk},
        {"40 tracks of sectors that begin 2IMG", beginning(forty, "2IMG"), form_dsk},
        {"a WOZ cut to a bare image's size", woz.substr(0, TOTAL_BYTES), form_woz},
        {"a 2MG cut to a bare image's size", two_mg(dos, 0).substr(0, TOTAL_BYTES), form_2mg},
        {"sectors of another size that begin WOZ2", beginning(dos.substr(0, 100000), "WOZ2"), form_woz},
        {"sectors of another size that begin 2IMG", beginning(dos + "x", "2IMG"), form_2mg},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(recognised(c.file), c.form) << c.name;
    }
    // Until the file has been read to its end, what begins with a magic
    // may be its container, to be read whole to tell; what may be a .nib
    // is told once more than a bare image has been read.
    const auto unread_rest = [](const std::string &file, std::size_t read) {
        return recognise_form({reinterpret_cast<const unsigned char *>(file.data()), read}, false);
    };
    EXPECT_EQ(unread_rest(nib, TOTAL_BYTES), form_dsk);
    EXPECT_EQ(unread_rest(nib, TOTAL_BYTES + 1), form_nib);
    const std::string magic = beginning(dos, "WOZ2");
    EXPECT_EQ(unread_rest(magic, TOTAL_BYTES), form_woz);
    EXPECT_EQ(unread_rest(dos, TOTAL_BYTES), form_dsk);
}

TEST(Recognise, EveryFormHasOneRowAndItsNames)
{
    for (std::size_t i = 0; i < FORM_COUNT; ++i) {
        const form_row &row = FORMS[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<std::size_t>(row.form), i);
        disk_form named = form_dsk;
        ASSERT_TRUE(form_named(row.name, named));
        EXPECT_EQ(named, row.form);
        EXPECT_STREQ(form_name(row.form), row.name);
        EXPECT_EQ(bare_form(row.form), row.kind == nullptr);
        // A form that bids can be told from its bytes; a bare one never.
        EXPECT_EQ(row.probe == nullptr, row.bare);
    }
    // In any case, and by a common name; nothing less or more.
    const struct {
        const char *name;
        disk_form form;
    } others[] = {{"DSK", form_dsk}, {"Woz", form_woz}, {"DO", form_dsk}, {"2img", form_2mg}, {"Nibble", form_nib}};
    for (const auto &other : others) {
        disk_form named = form_po;
        EXPECT_TRUE(form_named(other.name, named)) << other.name;
        EXPECT_EQ(named, other.form) << other.name;
    }
    disk_form unchanged = form_woz;
    for (const char *unknown : {"", "ds", "dsk ", "dskk", "nibbles", "2im"}) {
        EXPECT_FALSE(form_named(unknown, unchanged)) << unknown;
    }
    EXPECT_EQ(unchanged, form_woz);
    char names[64];
    list_form_names(names, "or");
    EXPECT_STREQ(names, "dsk, po, 2mg, nib or woz");
}

} // namespace
