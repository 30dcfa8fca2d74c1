// Reading the conversion settings from the window: the size checks with their error boxes, the
// watermark, offsets, alignment, folder and format.
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "app/app_settings.h"
#include "core/convert/convert_params.h"
#include "imaging/format_registry.h"
#include "support/modal_hooks.h"
#include "support/window_test.h"
#include "ui/main_frame.h"

namespace fs = std::filesystem;

namespace {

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
        bool ok = false;
        if (!box) {
            ok = m_frame->GetConvertParams(params);  // the guard hook fails any box
            return ok;
        }
        wxTEST_DIALOG(ok = m_frame->GetConvertParams(params),
                      testsupport::ExpectAndDo<wxMessageDialog>([&](wxMessageDialog* d) {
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
    for (const char* text : {"0.09", "10.5", "", "abc"}) {
        SCOPED_TRACE(text);
        m_frame->m_sizeFactorText->SetValue(text);
        ConvertParams params;
        ShownBox box;
        EXPECT_FALSE(Read(params, &box));
        EXPECT_EQ(box.message, "Invalid Size factor!");
        EXPECT_EQ(box.caption, "Error");
        EXPECT_TRUE(box.style & wxOK);
        EXPECT_TRUE(box.style & wxICON_ERROR);
    }
}

TEST_F(ConvertSettingsWindow, ReadsTheFactorAndIgnoresTheSizeFieldsInFactorMode)
{
    m_frame->m_widthText->SetValue("");
    m_frame->m_heightText->SetValue("");
    for (const auto& [text, factor] :
         {std::pair{"0.1", 0.1}, {"10", 10.0}, {"2abc", 2.0}, {" 1.5", 1.5}}) {
        SCOPED_TRACE(text);
        m_frame->m_sizeFactorText->SetValue(text);
        ConvertParams params;
        EXPECT_TRUE(Read(params, nullptr));
        EXPECT_TRUE(params.m_useFactor);
        EXPECT_DOUBLE_EQ(params.m_factor, factor);
    }
}

TEST_F(ConvertSettingsWindow, ChecksWidthAndHeightAndIgnoresTheFactorInSizeMode)
{
    m_frame->m_widthHeightRadio->SetValue(true);
    m_frame->m_sizeFactorText->SetValue("99");
    m_frame->m_widthText->SetValue("640px");
    m_frame->m_heightText->SetValue("");
    ConvertParams params;
    ShownBox box;
    EXPECT_FALSE(Read(params, &box));
    EXPECT_EQ(box.message, "Invalid Pixel width or height!");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_TRUE(box.style & wxICON_ERROR);

    m_frame->m_widthText->SetValue("0");
    m_frame->m_heightText->SetValue("480");
    EXPECT_FALSE(Read(params, &box));

    m_frame->m_widthText->SetValue("640px");
    m_frame->m_keepAspectCheck->SetValue(true);
    ASSERT_TRUE(Read(params, nullptr));
    EXPECT_FALSE(params.m_useFactor);
    EXPECT_EQ(params.m_width, 640);
    EXPECT_EQ(params.m_height, 480);
    EXPECT_TRUE(params.m_keepAspect);
}

TEST_F(ConvertSettingsWindow, ReadsTheWatermarkOffsetsAlignmentFolderAndFormat)
{
    m_frame->m_watermarkText->SetValue("  (c) Nadu  ");
    m_frame->m_watermarkColour = wxColour(10, 20, 30);
    m_frame->m_watermarkFont = wxFont(wxFontInfo(24).FaceName("DejaVu Serif"));
    m_frame->m_xText->SetValue("-5");
    m_frame->m_yText->SetValue("abc");
    m_frame->m_alignCombo->SetSelection(4);
    m_frame->m_outputText->SetValue("/data/out");
    m_frame->m_formatCombo->SetValue("tif");

    ConvertParams params;
    ASSERT_TRUE(Read(params, nullptr));
    EXPECT_TRUE(params.m_textWatermark);
    EXPECT_EQ(params.m_watermark, "(c) Nadu");
    EXPECT_EQ(params.m_colour, (imaging::Rgb{10, 20, 30}));
    EXPECT_EQ(params.m_font, "DejaVu Serif 24");
    EXPECT_EQ(params.m_offsetX, -5);
    EXPECT_EQ(params.m_offsetY, 0);
    EXPECT_EQ(params.m_align, ALIGN_CENTER);
    EXPECT_EQ(params.m_outputFolder, "/data/out");
    EXPECT_EQ(params.m_format, imaging::FindOutputFormat("tif"));

    m_frame->m_imageRadio->SetValue(true);
    m_frame->m_watermarkImageText->SetValue(" /data/mark.png\t");
    m_frame->m_alignCombo->SetSelection(1);
    ConvertParams imageParams;
    ASSERT_TRUE(Read(imageParams, nullptr));
    EXPECT_FALSE(imageParams.m_textWatermark);
    EXPECT_EQ(imageParams.m_watermark, "/data/mark.png");
    EXPECT_EQ(imageParams.m_align, ALIGN_TOP_RIGHT);

    m_frame->m_textRadio->SetValue(true);
    m_frame->m_watermarkText->SetValue("   ");
    ASSERT_TRUE(Read(params, nullptr));
    EXPECT_EQ(params.m_watermark, "");
}
