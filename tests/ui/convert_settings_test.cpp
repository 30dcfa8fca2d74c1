// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the conversion settings from the window: the size checks with their error boxes, the
// watermark, offsets, alignment, folder and format.
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "app/app_settings.h"
#include "core/convert/convert_params.h"
#include "imaging/format_registry.h"
#include "support/modal_hooks.h"
#include "support/test_data.h"
#include "support/window_test.h"
#include "ui/main_frame.h"
#include "ui/settings_panel.h"

namespace fs = std::filesystem;

namespace {

// Turns texts typed into the window's settings fields into ConvertParams and checks the values or
// the refusal that comes out. Each test changes fields through EditSettings, which leaves the
// others as they were, so later steps in a test build on earlier ones. Read then calls
// GetConvertParams on the frame, either expecting one error box, copied into a ShownBox, or
// expecting none. One test asks the SettingsPanel directly instead, where a refusal comes back as
// a status.
struct ShownBox {
    wxString message;
    wxString caption;
    long style = 0;
};

class ConvertSettingsWindow : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        OpenWindow();
    }

    // GetConvertParams, answering an error box if one comes, which must be the only one.
    bool Read(ConvertParams& params, ShownBox* box)
    {
        // Set from inside the code handed to wxTEST_DIALOG, because that macro runs a statement
        // and gives no value back.
        bool ok = false;
        if (!box) {
            ok = m_frame->GetConvertParams(params);  // the guard hook fails any box
            return ok;
        }
        // A box is required here, not just allowed: wxTEST_DIALOG reports a failure when the
        // expected dialog never comes.
        wxTEST_DIALOG(ok = m_frame->GetConvertParams(params),
                      testsupport::ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
                          // Copied while the dialog is being shown, since the pointer need not be
                          // valid once GetConvertParams has returned.
                          box->message = d->GetMessage();
                          box->caption = d->GetCaption();
                          box->style = d->GetMessageDialogStyle();
                          return wxID_OK;
                      }));
        return ok;
    }
};

}  // namespace

TEST_F(ConvertSettingsWindow, RejectsAFactorOutsideItsRangeWithAnErrorBox)
{
    // The first two lie just outside the 0.1 and 10 that a later test accepts; the other two do
    // not begin with a number.
    for (const char* text : {"0.09", "10.5", "", "abc"}) {
        SCOPED_TRACE(text);
        EditSettings([&](SettingsTexts& t) { t.factor = text; });
        ConvertParams params;
        // A new box for each text, so the words of the round before cannot satisfy the checks.
        ShownBox box;
        EXPECT_FALSE(Read(params, &box));
        EXPECT_EQ(box.message, "Invalid Size factor!");
        EXPECT_EQ(box.caption, "Error");
        EXPECT_TRUE(box.style & wxOK);
        EXPECT_TRUE(box.style & wxICON_ERROR);
    }
}

TEST_F(ConvertSettingsWindow, ThePagesGiveTheReasonWithoutABoxOfTheirOwn)
{
    // The guard hook fails the test on any box: only the window shows one.
    SettingsPanel& settings = m_frame->GetSettings();
    EditSettings([](SettingsTexts& t) { t.factor = "11"; });
    ConvertParams params;
    imaging::Status s = settings.ReadParams(params);
    EXPECT_EQ(s.Code(), imaging::ErrorCode::Invalid);
    EXPECT_EQ(s.Message(), kInvalidFactorMessage);

    // The width is good and the height is not: one bad side is enough for a refusal.
    EditSettings([](SettingsTexts& t) {
        t.useFactor = false;
        t.width = "640";
        t.height = "-1";
    });
    s = settings.ReadParams(params);
    EXPECT_EQ(s.Message(), kInvalidSizeMessage);

    // Size mode and the width 640 are still there from the edit before.
    EditSettings([](SettingsTexts& t) { t.height = "480"; });
    ConvertParams sized;
    EXPECT_OK(settings.ReadParams(sized));
    EXPECT_EQ(sized.m_width, 640);
    EXPECT_EQ(sized.m_height, 480);
}

TEST_F(ConvertSettingsWindow, ReadsTheFactorAndIgnoresTheSizeFieldsInFactorMode)
{
    // Size mode refuses an empty height, so a successful read shows that these fields are not
    // looked at.
    EditSettings([](SettingsTexts& t) {
        t.width = "";
        t.height = "";
    });
    // Both ends of the range are accepted. A leading number is enough, so "2abc" gives 2, and a
    // blank in front is skipped.
    for (const auto& [text, factor] :
         {std::pair{"0.1", 0.1}, {"10", 10.0}, {"2abc", 2.0}, {" 1.5", 1.5}}) {
        SCOPED_TRACE(text);
        // The copy in the capture is needed because C++17 does not let a lambda capture a
        // structured binding by name.
        EditSettings([text = text](SettingsTexts& t) { t.factor = text; });
        ConvertParams params;
        EXPECT_TRUE(Read(params, nullptr));
        EXPECT_TRUE(params.m_useFactor);
        EXPECT_DOUBLE_EQ(params.m_factor, factor);
    }
}

TEST_F(ConvertSettingsWindow, ChecksWidthAndHeightAndIgnoresTheFactorInSizeMode)
{
    // Factor mode would refuse 99. "640px" counts as 640, which leaves the empty height as the
    // cause of the error.
    EditSettings([](SettingsTexts& t) {
        t.useFactor = false;
        t.factor = "99";
        t.width = "640px";
        t.height = "";
    });
    ConvertParams params;
    ShownBox box;
    EXPECT_FALSE(Read(params, &box));
    EXPECT_EQ(box.message, "Invalid Pixel width or height!");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_TRUE(box.style & wxICON_ERROR);

    // Zero is no valid width, even beside a good height.
    EditSettings([](SettingsTexts& t) {
        t.width = "0";
        t.height = "480";
    });
    EXPECT_FALSE(Read(params, &box));

    EditSettings([](SettingsTexts& t) {
        t.width = "640px";
        t.keepAspect = true;
    });
    ASSERT_TRUE(Read(params, nullptr));
    EXPECT_FALSE(params.m_useFactor);
    EXPECT_EQ(params.m_width, 640);
    EXPECT_EQ(params.m_height, 480);
    EXPECT_TRUE(params.m_keepAspect);
}

TEST_F(ConvertSettingsWindow, ReadsTheWatermarkOffsetsAlignmentFolderAndFormat)
{
    // Covers trimming, a negative offset and one that is no number: "abc" becomes 0 and is not
    // refused, unlike a bad factor.
    EditSettings([](SettingsTexts& t) {
        t.text = "  (c) Nadu  ";
        t.colour = wxColour(10, 20, 30);
        t.font = wxFont(wxFontInfo(24).FaceName("DejaVu Serif"));
        t.x = "-5";
        t.y = "abc";
        t.align = 4;
        t.outputFolder = "/data/out";
        t.format = "tif";
    });

    ConvertParams params;
    ASSERT_TRUE(Read(params, nullptr));
    EXPECT_TRUE(params.m_textWatermark);
    EXPECT_EQ(params.m_watermark, "(c) Nadu");
    EXPECT_EQ(params.m_colour, (imaging::Rgb{10, 20, 30}));
    // The font travels as one string, the face name followed by the point size.
    EXPECT_EQ(params.m_font, "DejaVu Serif 24");
    EXPECT_EQ(params.m_offsetX, -5);
    EXPECT_EQ(params.m_offsetY, 0);
    EXPECT_EQ(params.m_align, ALIGN_CENTER);
    EXPECT_EQ(params.m_outputFolder, "/data/out");
    EXPECT_EQ(params.m_format, imaging::FindOutputFormat("tif"));

    // In image mode the watermark is the path, trimmed of blanks and tabs alike. Alignment 1 is
    // the top right, as 4 above was the centre.
    EditSettings([](SettingsTexts& t) {
        t.textWatermark = false;
        t.imagePath = " /data/mark.png\t";
        t.align = 1;
    });
    ConvertParams imageParams;
    ASSERT_TRUE(Read(imageParams, nullptr));
    EXPECT_FALSE(imageParams.m_textWatermark);
    EXPECT_EQ(imageParams.m_watermark, "/data/mark.png");
    EXPECT_EQ(imageParams.m_align, ALIGN_TOP_RIGHT);

    EditSettings([](SettingsTexts& t) {
        t.textWatermark = true;
        t.text = "   ";
    });
    // The same params still hold the text of the first read, so an empty result shows that the
    // read overwrites it. A watermark of blanks is accepted without a box.
    ASSERT_TRUE(Read(params, nullptr));
    EXPECT_EQ(params.m_watermark, "");
}
