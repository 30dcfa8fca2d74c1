// SPDX-License-Identifier: GPL-3.0-or-later
// The Watermark page's further choices: their defaults, each on its way into the conversion
// settings, the refused numbers, the enabling of the edge, and their survival of a restart.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/app_settings.h"
#include "core/convert/convert_params.h"
#include "support/test_data.h"
#include "support/window_test.h"
#include "ui/main_frame.h"
#include "ui/settings_panel.h"

namespace {

// Follows the watermark's further choices from the page's texts through ReadParams into
// ConvertParams, and through setting.ini into a second window. The tests set texts with
// EditSettings and then either read the parameters, checking the returned status first, or close
// the window and delete the AppSettings instance so that the ini is written. A refused number
// shows up as a failed status with its own message.
class MarkPage : public testsupport::WindowTest {
protected:
    SettingsPanel& Pages() const { return m_frame->GetSettings(); }
};

}  // namespace

TEST_F(MarkPage, DefaultsDrawTheWatermarkAsBefore)
{
    OpenWindow();
    ConvertParams params;
    ASSERT_OK(Pages().ReadParams(params));
    // With nothing entered, opacity reads as -1 and width as 0. A typed width of 0 is refused in
    // the next test, so the default cannot be mistaken for an entry.
    EXPECT_EQ(params.m_mark.opacity, -1);
    EXPECT_EQ(params.m_mark.widthPercent, 0);
    EXPECT_FALSE(params.m_mark.marginPercent);
    EXPECT_EQ(params.m_mark.edge, MarkEdge::None);
    EXPECT_EQ(params.m_mark.tile, MarkTile::None);
    EXPECT_EQ(params.m_align, ALIGN_TOP_LEFT);
    EXPECT_TRUE(Pages().GetTexts().mark == MarkChoices());
}

TEST_F(MarkPage, EachChoiceReachesTheConversionSettingsAndBadNumbersAreRefused)
{
    OpenWindow();
    EditSettings([](SettingsTexts& t) {
        t.x = "4";
        t.y = "2.5";
        t.align = ALIGN_BOTTOM_RIGHT;
        // Blanks around a number and a percent sign after it are accepted: " 35 " is read as 35
        // and "12.5%" as 12.5.
        t.mark.opacity = " 35 ";
        t.mark.width = "12.5%";
        t.mark.marginPercent = true;
        t.mark.edgePlace = ALIGN_LEFT;
        t.mark.edge = MarkEdge::Shadow;
        t.mark.edgeColour = wxColour(16, 32, 48);
        t.mark.tile = MarkTile::Diagonal;
    });
    ConvertParams params;
    ASSERT_OK(Pages().ReadParams(params));
    EXPECT_EQ(params.m_mark.opacity, 35);
    EXPECT_EQ(params.m_mark.widthPercent, 12.5);
    EXPECT_TRUE(params.m_mark.marginPercent);
    EXPECT_EQ(params.m_mark.marginX, 4);
    EXPECT_EQ(params.m_mark.marginY, 2.5);
    EXPECT_EQ(params.m_align, ALIGN_LEFT);  // the edge's place wins over the alignment box
    EXPECT_EQ(params.m_mark.edge, MarkEdge::Shadow);
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(params.m_mark.edgeColour, (imaging::Rgb{16, 32, 48}));
    EXPECT_EQ(params.m_mark.tile, MarkTile::Diagonal);
    EXPECT_TRUE(Pages().IsFieldEnabled(SettingsField::MarkEdgeColour));

    // An image has no outline: the edge is disabled and left out.
    EditSettings([](SettingsTexts& t) { t.textWatermark = false; });
    EXPECT_FALSE(Pages().IsFieldEnabled(SettingsField::MarkEdge));
    // The same params still hold Shadow from the first read, so None here proves that ReadParams
    // resets the edge.
    ASSERT_OK(Pages().ReadParams(params));
    EXPECT_EQ(params.m_mark.edge, MarkEdge::None);

    const struct {
        const char* what;
        std::function<void(SettingsTexts&)> change;
        const char* message;
    } refused[] = {
        {"opacity 150", [](SettingsTexts& t) { t.mark.opacity = "150"; }, "Invalid opacity!"},
        {"opacity in words", [](SettingsTexts& t) { t.mark.opacity = "half"; }, "Invalid opacity!"},
        {"width 0 %", [](SettingsTexts& t) { t.mark.width = "0"; }, "Invalid watermark width!"},
        {"width 500 %", [](SettingsTexts& t) { t.mark.width = "500%"; },
         "Invalid watermark width!"},
        {"margin of 120 %", [](SettingsTexts& t) { t.x = "120"; }, "Invalid margin!"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        // Everything a case may spoil is put back first, or the bad number of one case would fail
        // the next. The change comes last so that the reset cannot undo it. Margins are in
        // percent, which is what makes 120 too large.
        EditSettings([&](SettingsTexts& t) {
            t.mark = MarkChoices();
            t.mark.marginPercent = true;
            t.x = "1";
            t.y = "1";
            r.change(t);
        });
        const imaging::Status s = Pages().ReadParams(params);
        EXPECT_FALSE(static_cast<bool>(s));
        EXPECT_EQ(s.Message(), r.message);
    }
}

TEST_F(MarkPage, TheChoicesSurviveARestartAndDefaultsWriteNothing)
{
    OpenWindow();
    CloseWindow();
    AppSettings::DeleteInstance();
    // Opens the file anew on each call, so it shows what the latest DeleteInstance wrote.
    const auto ini = [&] {
        std::ifstream in(m_folder / "setting.ini");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    EXPECT_EQ(ini().find("OPACITY"), std::string::npos);
    EXPECT_EQ(ini().find("TILE"), std::string::npos);

    // Each value differs from its default, since defaults leave no line in the ini.
    MarkChoices chosen;
    chosen.opacity = "70";
    chosen.width = "20";
    chosen.marginPercent = true;
    chosen.edgePlace = ALIGN_BOTTOM;
    chosen.edge = MarkEdge::Outline;
    chosen.edgeColour = wxColour(255, 255, 0);
    chosen.tile = MarkTile::Straight;
    OpenWindow();
    EditSettings([&](SettingsTexts& t) { t.mark = chosen; });
    CloseWindow();
    AppSettings::DeleteInstance();
    const std::string written = ini();
    // The closing newline keeps a longer value from matching, such as 200 for 20. Flags and
    // constants are stored as words, and the colour 255, 255, 0 as #ffff00.
    for (const char* line :
         {"OPACITY=70\n", "MARKWIDTH=20\n", "MARGINUNIT=percent\n", "PLACE=bottom\n",
          "EDGE=outline\n", "EDGECOLOUR=#ffff00\n", "TILE=straight\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line << written;
    // A new window and a new AppSettings instance know the choices only from the ini, so equality
    // shows that reading undoes writing.
    OpenWindow();
    EXPECT_TRUE(Pages().GetTexts().mark == chosen);
}
