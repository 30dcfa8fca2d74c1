// SPDX-License-Identifier: GPL-3.0-or-later
// The file types of the Add and watermark choosers: the text they have always had, and every
// extension the list accepts when files are dropped.
#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/filefn.h>

#include "core/format_table.h"
#include "ui/file_dialogs.h"

namespace {

// The chooser's text as it has always read; extensions known beyond it come after its parts.
const char* const kClassicSupport =
    "support files|*.bmp;*.jpg;*png;*tif;*tiff;*.pcx;*.tga;*.j2k;*.jp2;*.jpc;*.j2c;*.pnm";
const char* const kClassicEntries =
    "|\t\tbmp files|*.bmp|\t\tjpg files|*.jpg|\t\tpng files|*.png|\t\ttif files|*.tif;*.tiff|"
    "\t\tpcx files|*.pcx|\t\ttga files|*.tga|\t\tj2k files|*.j2k;*.jp2|"
    "\t\tjpc files|*.jpc;*.j2c|\t\tpnm files|*.pnm";

TEST(AddFilesWildcard, KeepsItsTextAndListsEveryExtensionTheListAccepts)
{
    const wxString wildcard = kAddFilesWildcard;
    const wxArrayString parts = wxSplit(wildcard, '|', '\0');
    ASSERT_GE(parts.size(), 2u);
    ASSERT_EQ(parts.size() % 2, 0u) << "a description without patterns";
    const wxString support = parts[0] + "|" + parts[1];
    EXPECT_TRUE(support == kClassicSupport || support.StartsWith(wxString(kClassicSupport) + ";"))
        << support;
    EXPECT_TRUE(wildcard.Mid(support.size()).StartsWith(kClassicEntries)) << wildcard;

    // A file of every accepted extension is shown under "support files", as it is accepted
    // when dropped.
    const wxArrayString patterns = wxSplit(parts[1], ';', '\0');
    for (const wxString& extension : GetKnownExtensions()) {
        SCOPED_TRACE(extension);
        ASSERT_NE(GetImageType(extension), ImageType::None);
        bool shown = false;
        for (const wxString& pattern : patterns)
            shown = shown || wxMatchWild(pattern, "photo." + extension);
        EXPECT_TRUE(shown);
    }
    for (const char* dropped : {"jpeg", "pgm", "ppm"})
        EXPECT_NE(patterns.Index(wxString("*.") + dropped), wxNOT_FOUND) << dropped;
}

// The formats added after the classic ones have entries of their own, those we only read too.
TEST(AddFilesWildcard, GivesEachLaterFormatAnEntry)
{
    const wxString wildcard = kAddFilesWildcard;
    for (const char* entry : {"|\t\twebp files|*.webp", "|\t\tavif files|*.avif",
                              "|\t\tjxl files|*.jxl", "|\t\theic files|*.heic;*.heif",
                              "|\t\tgif files|*.gif", "|\t\tcamera raw files|*.dng;*.cr2;"}) {
        SCOPED_TRACE(entry);
        EXPECT_NE(wildcard.Find(entry), wxNOT_FOUND) << wildcard;
    }
}

TEST(AddFilesWildcard, IsTheWatermarkChoosersListWithTabs)
{
    wxString withoutTabs = kAddFilesWildcard;
    withoutTabs.Replace("\t", "");
    EXPECT_EQ(kWatermarkImageWildcard, withoutTabs);
    EXPECT_EQ(kWatermarkImageWildcard.Find('\t'), wxNOT_FOUND);
}

}  // namespace
