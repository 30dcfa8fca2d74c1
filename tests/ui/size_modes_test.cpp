// SPDX-License-Identifier: GPL-3.0-or-later
// The Size page's third radio button: its defaults, each other size on its way into the
// conversion settings, the enabling of its fields beside the first two radio buttons', and
// the refused numbers.
#include <gtest/gtest.h>
#include <wx/radiobut.h>

#include "app/app_settings.h"
#include "core/convert/convert_params.h"
#include "support/test_data.h"
#include "support/window_test.h"
#include "ui/main_frame.h"
#include "ui/settings_panel.h"

namespace {

// Each test writes SettingsTexts through EditSettings, then reads the page back as ConvertParams
// with ReadParams or asks IsFieldEnabled which fields are open. Choose is the usual way in: it
// starts from a default SizeChoices with the third radio button on, so a case states just what
// differs from the defaults and takes nothing from the case before it. SetUp opens a window for
// each test. The last test closes that window and opens another, so Pages asks m_frame afresh at
// each call instead of keeping a reference.
class SizeModes : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        OpenWindow();
    }
    SettingsPanel& Pages() const { return m_frame->GetSettings(); }
    void Choose(const std::function<void(SizeChoices&)>& change)
    {
        EditSettings([&](SettingsTexts& t) {
            t.size = SizeChoices();
            t.size.other = true;
            change(t.size);
        });
    }
};

TEST_F(SizeModes, DefaultsGiveTheSizeTheWindowAlwaysMade)
{
    EXPECT_EQ(FindOnPage<wxRadioButton>(1, 2)->GetLabel(), "Other size");
    EXPECT_FALSE(FindOnPage<wxRadioButton>(1, 2)->GetValue());
    ConvertParams params;
    ASSERT_OK(Pages().ReadParams(params));
    EXPECT_EQ(params.m_size.mode, SizeMode::Classic);
    EXPECT_FALSE(params.m_shrinkOnly);
    EXPECT_TRUE(params.m_useFactor);
    EXPECT_EQ(params.m_factor, 1);
    // Open while the third radio button is off, unlike the fields below, because shrinking only
    // applies to the first two radio buttons' sizes as well.
    EXPECT_TRUE(Pages().IsFieldEnabled(SettingsField::ShrinkOnly));
    for (SettingsField field :
         {SettingsField::SizeMode, SettingsField::SizeFirst, SettingsField::SizeSecond,
          SettingsField::Crop, SettingsField::Background, SettingsField::Transparent})
        EXPECT_FALSE(Pages().IsFieldEnabled(field)) << int(field);
}

TEST_F(SizeModes, EachSizeReachesTheConversionSettings)
{
    // What a case leaves out pins a default: "long side" sets no mode, "fit" no numbers, so they
    // expect LongSide and 800 x 600. The blanks in " 50 " must not stop it from reading as 50.
    const struct {
        const char* what;
        std::function<void(SizeChoices&)> choose;
        std::function<bool(const SizeChoice&)> holds;
    } cases[] = {
        {"long side", [](SizeChoices& s) { s.first = "640"; },
         [](const SizeChoice& z) { return z.mode == SizeMode::LongSide && z.side == 640; }},
        {"height", [](SizeChoices& s) { s.mode = SizeMode::Height, s.first = " 50 "; },
         [](const SizeChoice& z) { return z.mode == SizeMode::Height && z.side == 50; }},
        {"fit", [](SizeChoices& s) { s.mode = SizeMode::Fit; },
         [](const SizeChoice& z) { return z.boxWidth == 800 && z.boxHeight == 600; }},
        {"fill, smart", [](SizeChoices& s) { s.mode = SizeMode::Fill, s.crop = CropAnchor::Smart; },
         [](const SizeChoice& z) {
             return z.mode == SizeMode::Fill && z.crop == CropAnchor::Smart;
         }},
        {"pad, transparent", [](SizeChoices& s) { s.mode = SizeMode::Pad; },
         [](const SizeChoice& z) { return z.mode == SizeMode::Pad && !z.hasBackground; }},
        {"pad on blue",
         [](SizeChoices& s) {
             // The colour counts only with transparent off; the case before this one leaves it on
             // and gets no background.
             s.mode = SizeMode::Pad, s.transparent = false, s.background = wxColour(0, 0, 255);
         },
         [](const SizeChoice& z) {
             return z.hasBackground && z.background == imaging::Rgb{0, 0, 255};
         }},
        {"megapixels", [](SizeChoices& s) { s.mode = SizeMode::Megapixels, s.first = "1.5"; },
         [](const SizeChoice& z) { return z.megapixels == 1.5; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Choose(c.choose);
        ConvertParams params;
        ASSERT_OK(Pages().ReadParams(params));
        EXPECT_TRUE(c.holds(params.m_size));
    }
    // Never enlarging goes with the first two radio buttons as well.
    EditSettings([](SettingsTexts& t) {
        // A fresh SizeChoices turns the third radio button off again, so the megapixels of the
        // last case give way to Classic.
        t.size = SizeChoices();
        t.size.shrinkOnly = true;
        t.useFactor = false;
        t.width = "300";
        t.height = "200";
    });
    ConvertParams params;
    ASSERT_OK(Pages().ReadParams(params));
    EXPECT_TRUE(params.m_shrinkOnly);
    EXPECT_EQ(params.m_size.mode, SizeMode::Classic);
    EXPECT_EQ(params.m_width, 300);
}

TEST_F(SizeModes, TheThirdRadioButtonDisablesTheFirstTwosFields)
{
    using F = SettingsField;
    // Pad takes two sides and no crop. Background stays closed here because transparent is on by
    // default, so a colour would have no use.
    Choose([](SizeChoices& s) { s.mode = SizeMode::Pad; });
    for (F field : {F::SizeFactor, F::Width, F::Height, F::KeepAspect, F::Crop, F::Background})
        EXPECT_FALSE(Pages().IsFieldEnabled(field)) << int(field);
    for (F field : {F::SizeMode, F::SizeFirst, F::SizeSecond, F::Transparent, F::ShrinkOnly})
        EXPECT_TRUE(Pages().IsFieldEnabled(field)) << int(field);
    Choose([](SizeChoices& s) { s.mode = SizeMode::Fill; });
    EXPECT_TRUE(Pages().IsFieldEnabled(F::Crop));
    // Width needs a single number, so the second field closes again after Fill had both open.
    Choose([](SizeChoices& s) { s.mode = SizeMode::Width; });
    EXPECT_FALSE(Pages().IsFieldEnabled(F::SizeSecond));
    EditSettings([](SettingsTexts& t) { t.size.other = false, t.useFactor = true; });
    EXPECT_TRUE(Pages().IsFieldEnabled(F::SizeFactor));
    EXPECT_FALSE(Pages().IsFieldEnabled(F::SizeFirst));
}

TEST_F(SizeModes, BadNumbersAreRefusedWithTheirMessage)
{
    // Each row has one bad value: zero, a unit after the digits, a minus sign, a missing second
    // side, letters, eleven digits, or a megapixel count above the accepted range. For a box, one
    // bad side refuses the pair.
    const struct {
        SizeMode mode;
        const char* first;
        const char* second;
        const char* message;
    } cases[] = {
        {SizeMode::LongSide, "0", "", "Invalid side length!"},
        {SizeMode::ShortSide, "12px", "", "Invalid side length!"},
        {SizeMode::Width, "-4", "", "Invalid side length!"},
        {SizeMode::Fit, "800", "", "Invalid box width or height!"},
        {SizeMode::Fill, "abc", "600", "Invalid box width or height!"},
        {SizeMode::Pad, "99999999999", "600", "Invalid box width or height!"},
        {SizeMode::Megapixels, "0", "", "Invalid megapixels!"},
        {SizeMode::Megapixels, "20000", "", "Invalid megapixels!"},
    };
    for (const auto& c : cases) {
        // "0" comes up for both LongSide and Megapixels; the expected message tells those two
        // apart in a failure.
        SCOPED_TRACE(c.first);
        Choose([&](SizeChoices& s) { s.mode = c.mode, s.first = c.first, s.second = c.second; });
        ConvertParams params;
        const imaging::Status s = Pages().ReadParams(params);
        EXPECT_FALSE(s);
        EXPECT_EQ(s.Message(), c.message);
    }
}

TEST_F(SizeModes, TheChoicesSurviveClosingTheWindowAndOpeningANewOne)
{
    Choose([](SizeChoices& s) {
        // These differ from the defaults (800, 600, transparent, enlarging allowed), so a window
        // that came up with defaults would fail the comparison.
        s.mode = SizeMode::Pad, s.first = "320", s.second = "240", s.transparent = false,
        s.background = wxColour(0, 128, 255), s.shrinkOnly = true;
    });
    // A copy, since the window it was read from is about to close.
    const SizeChoices chosen = Pages().GetTexts().size;
    CloseWindow();
    // Must come between the two windows: with the instance gone, the new window has to load the
    // saved settings and can't find them still in memory.
    AppSettings::DeleteInstance();
    OpenWindow();
    EXPECT_TRUE(Pages().GetTexts().size == chosen);
}

}  // namespace
