// SPDX-License-Identifier: GPL-3.0-or-later
// Every page of the window as it was left comes back after a restart.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/app_settings.h"
#include "support/window_test.h"
#include "ui/main_frame.h"
#include "ui/settings_panel.h"

namespace {

using RememberedPages = testsupport::WindowTest;

}  // namespace

// Fills the pages, restarts, and compares everything read back; then puts the start values in
// again and checks what is left in the settings file. A restart here means closing the window and
// deleting the settings object, so that the values have to come from disk.
TEST_F(RememberedPages, EveryPageSurvivesARestart)
{
    OpenWindow();
    const SettingsTexts start = m_frame->GetSettings().GetTexts();
    EditSettings([&](SettingsTexts& t) {
        t.format = "png";
        t.outputFolder = (m_folder / "out").string();
        t.useFactor = false;
        // Also set for fields that are not in use, like this factor and the watermark text below:
        // what was typed there must come back too.
        t.factor = "2.5";
        t.width = "640";
        t.height = "480";
        t.keepAspect = true;
        t.textWatermark = false;
        // Characters outside ASCII show that the text's encoding survives writing and reading.
        t.text = "© {n} ünïcode";
        t.imagePath = (m_folder / "mark.png").string();
        t.font = wxFont(wxFontInfo(17).Family(wxFONTFAMILY_SWISS).Bold());
        t.colour = wxColour(0x12, 0x34, 0x56);
        t.align = 3;
        t.x = "-7";
        t.y = "12";
        t.output.metadata = MetadataChoice::RemoveAll;
        t.output.quality = 80;
        t.size.shrinkOnly = true;
        t.mark.opacity = "40";
        t.mark.tile = MarkTile::Diagonal;
    });
    // Read back from the pages and not taken from the values above, since a control may hold a
    // value, a font above all, in its own form.
    const SettingsTexts chosen = m_frame->GetSettings().GetTexts();
    // Had the font stayed the same, its comparison after the restart would prove nothing.
    ASSERT_NE(chosen.font.GetNativeFontInfoDesc(), start.font.GetNativeFontInfoDesc());
    CloseWindow();
    AppSettings::DeleteInstance();

    OpenWindow();
    const SettingsTexts read = m_frame->GetSettings().GetTexts();
    EXPECT_EQ(read.format, chosen.format);
    EXPECT_EQ(read.outputFolder, chosen.outputFolder);
    EXPECT_EQ(read.useFactor, chosen.useFactor);
    EXPECT_EQ(read.factor, chosen.factor);
    EXPECT_EQ(read.width, chosen.width);
    EXPECT_EQ(read.height, chosen.height);
    EXPECT_EQ(read.keepAspect, chosen.keepAspect);
    EXPECT_EQ(read.textWatermark, chosen.textWatermark);
    EXPECT_EQ(read.text, chosen.text);
    EXPECT_EQ(read.imagePath, chosen.imagePath);
    EXPECT_EQ(read.font.GetNativeFontInfoDesc(), chosen.font.GetNativeFontInfoDesc());
    EXPECT_EQ(read.colour, chosen.colour);
    EXPECT_EQ(read.align, chosen.align);
    EXPECT_EQ(read.x, chosen.x);
    EXPECT_EQ(read.y, chosen.y);
    EXPECT_TRUE(read.output == chosen.output);
    EXPECT_TRUE(read.size == chosen.size);
    EXPECT_TRUE(read.mark == chosen.mark);
    // The fields follow the radio buttons as if they had been clicked.
    EXPECT_FALSE(m_frame->GetSettings().IsFieldEnabled(SettingsField::SizeFactor));
    // With useFactor false the width is open and the factor closed; with textWatermark false the
    // image is open and the text closed.
    EXPECT_TRUE(m_frame->GetSettings().IsFieldEnabled(SettingsField::Width));
    EXPECT_FALSE(m_frame->GetSettings().IsFieldEnabled(SettingsField::WatermarkText));
    EXPECT_TRUE(m_frame->GetSettings().IsFieldEnabled(SettingsField::WatermarkImage));

    // Put back to the start values, the pages' first fields write nothing.
    EditSettings([&](SettingsTexts& t) {
        // Everything returns to its start value first, and then two fields are set again, so the
        // order of these assignments matters.
        t = start;
        t.format = chosen.format;
        t.outputFolder = chosen.outputFolder;
    });
    CloseWindow();
    AppSettings::DeleteInstance();
    // Read only after the window and the settings object are gone, when the file has been written.
    std::ifstream in(m_folder / "setting.ini");
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // Two lines are all that may remain: settings at their start values leave no line in the file.
    EXPECT_EQ(written, "OUTPUT=" + chosen.outputFolder.ToStdString() +
                           "\nFORMAT=" + chosen.format.ToStdString() + "\n");
}

// The factor is in use here, so width and height are the idle fields, the reverse of the test
// above.
TEST_F(RememberedPages, WidthAndHeightTypedUnderAFactorSurviveARestart)
{
    OpenWindow();
    EditSettings([](SettingsTexts& t) {
        t.useFactor = true;
        t.factor = "0.5";
        t.width = "640";
        t.height = "480";
    });
    CloseWindow();
    AppSettings::DeleteInstance();
    OpenWindow();
    const SettingsTexts read = m_frame->GetSettings().GetTexts();
    EXPECT_TRUE(read.useFactor);
    EXPECT_EQ(read.factor, "0.5");
    EXPECT_EQ(read.width, "640");
    EXPECT_EQ(read.height, "480");
}
