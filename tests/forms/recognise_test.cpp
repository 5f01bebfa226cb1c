// Recognition asks every form's probe and takes the surest answer: a
// signature over a structure over a size, and a bare DOS-order image where
// no form bids; the table names every form once.
#include "forms/forms.h"
#include "test_forms.h"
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
    return recognise_form(reinterpret_cast<const unsigned char *>(file.data()), file.size(), true);
}

TEST(Recognise, TheSurestProbeWins)
{
    const std::string dos = volume_in_dos_order();
    const std::string nib = in_form(dos, form_nib);
    // A .nib whose first bytes happen to spell a magic: the magic is surer
    // than the structure, and the file is refused as that form, not read
    // as a .nib by luck.
    std::string nib_with_2mg_magic = nib;
    nib_with_2mg_magic.replace(0, 4, "2IMG");
    std::string nib_with_woz_magic = nib;
    nib_with_woz_magic.replace(0, 4, "WOZ2");
    std::string bare_like_nib = dos + std::string(NIB_BYTES - TOTAL_BYTES, '\xff');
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
        {"a 2MG", two_mg(dos, 0), form_2mg},
        {"a WOZ", in_form(dos, form_woz), form_woz},
        {"WOZ1 and nothing else", "WOZ1", form_woz},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(recognised(c.file), c.form) << c.name;
    }
    // Only a whole file is a .nib: the first 143,360 bytes of one are not.
    EXPECT_EQ(recognise_form(reinterpret_cast<const unsigned char *>(nib.data()), nib.size(), false), form_dsk);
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
    list_form_names(names, sizeof names, "or");
    EXPECT_STREQ(names, "dsk, po, 2mg, nib or woz");
}

} // namespace
