// SPDX-License-Identifier: GPL-3.0-or-later
// The Output page's encoder settings: their defaults (the files the window always wrote), each
// of them on its way into the conversion settings, their enabling by the format in the box, the
// refused values and the confirmation's words for them.
#include <algorithm>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>

#include "core/convert/convert_params.h"
#include "core/item_list.h"
#include "imaging/format_registry.h"
#include "support/modal_hooks.h"
#include "support/test_data.h"
#include "support/window_test.h"
#include "ui/ids.h"
#include "ui/main_frame.h"
#include "ui/settings_panel.h"

namespace {

using Options = imaging::EncodeOptions;
using testsupport::ExpectAndDo;

// Follows the output choices from the page's controls into ConvertParams, and from there into the
// words shown to the user. ChooseFormat puts a format in the box and Choose edits the
// OutputChoices; ReadParams on the panel then gives the result or the reason for a refusal. The
// window keeps its state within a test, so loops that need a clean start reset the choices
// themselves. The last test needs no window, as it builds its summaries from plain values.
class EncoderSettings : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        OpenWindow();
    }
    SettingsPanel& Pages() const { return m_frame->GetSettings(); }
    bool Enabled(SettingsField field) const { return Pages().IsFieldEnabled(field); }
    // Picks `word` in the format box as a click does, with the box's own event.
    void ChooseFormat(const char* word)
    {
        // The format box is found by its type on page 0, while the encoder controls are looked up
        // on another page.
        wxComboBox* box = FindOnPage<wxComboBox>(0);
        box->SetSelection(box->FindString(word));
        // SetSelection sends no event of its own, so one is made by hand; without it the handlers
        // that follow the format would not run.
        wxCommandEvent event(wxEVT_COMBOBOX, box->GetId());
        event.SetEventObject(box);
        box->ProcessWindowEvent(event);
    }
    void Choose(const std::function<void(OutputChoices&)>& change)
    {
        // Hands over just the output part of the settings, so the other fields keep their texts.
        EditSettings([&](SettingsTexts& t) { change(t.output); });
    }
};

TEST_F(EncoderSettings, DefaultsGiveTheFilesTheWindowAlwaysWrote)
{
    for (const char* word : {"jpg", "png", "tif", "webp", "bmp"}) {
        SCOPED_TRACE(word);
        // The format is the one thing changed; the choices stay as the new window has them.
        ChooseFormat(word);
        ConvertParams params;
        ASSERT_OK(Pages().ReadParams(params));
        // Compared with a default EncodeOptions and not with literals, so the page and the encoder
        // cannot drift apart unnoticed: a default changed on one side alone fails here.
        const Options defaults;
        EXPECT_EQ(params.m_encode.quality, defaults.quality);
        EXPECT_EQ(params.m_encode.lossless, defaults.lossless);
        EXPECT_EQ(params.m_encode.effort, defaults.effort);
        EXPECT_EQ(params.m_encode.progressive, defaults.progressive);
        EXPECT_EQ(params.m_encode.subsampling, defaults.subsampling);
        EXPECT_EQ(params.m_encode.tiffCompression, defaults.tiffCompression);
        EXPECT_EQ(params.m_maxBytes, 0u);
    }
}

TEST_F(EncoderSettings, EachSettingReachesTheConversionSettings)
{
    // Each row makes its change in `choose` and tests the result in `holds`. The rows for the size
    // limit fix its unit: "120" gives 120000 bytes and " 1.5 " gives 1500, so a KB is 1000 bytes,
    // and 0 means no limit.
    const struct {
        const char* what;
        const char* format;
        std::function<void(OutputChoices&)> choose;
        std::function<bool(const ConvertParams&)> holds;
    } cases[] = {
        {"jpg quality", "jpg", [](OutputChoices& c) { c.quality = 55; },
         [](const ConvertParams& p) { return p.m_encode.quality == 55; }},
        {"webp lossless", "webp", [](OutputChoices& c) { c.lossless = true; },
         [](const ConvertParams& p) { return p.m_encode.lossless; }},
        {"png effort", "png", [](OutputChoices& c) { c.effort = 9; },
         [](const ConvertParams& p) { return p.m_encode.effort == 9; }},
        {"jpg progressive", "jpg",
         [](OutputChoices& c) { c.progressive = Options::Progressive::Yes; },
         [](const ConvertParams& p) {
             return p.m_encode.progressive == Options::Progressive::Yes;
         }},
        {"jpg baseline", "jpg", [](OutputChoices& c) { c.progressive = Options::Progressive::No; },
         [](const ConvertParams& p) { return p.m_encode.progressive == Options::Progressive::No; }},
        {"jpg 4:4:4", "jpg", [](OutputChoices& c) { c.subsampling = Options::Subsampling::S444; },
         [](const ConvertParams& p) {
             return p.m_encode.subsampling == Options::Subsampling::S444;
         }},
        {"tif lzw", "tif", [](OutputChoices& c) { c.compression = Options::TiffCompression::Lzw; },
         [](const ConvertParams& p) {
             return p.m_encode.tiffCompression == Options::TiffCompression::Lzw;
         }},
        {"tif jpeg with a quality", "tif",
         [](OutputChoices& c) {
             // JPEG compression is what makes the quality count for TIFF. The last row sets a
             // quality without it, and -1, the value for no quality chosen, comes out.
             c.compression = Options::TiffCompression::Jpeg;
             c.quality = 70;
         },
         [](const ConvertParams& p) {
             return p.m_encode.tiffCompression == Options::TiffCompression::Jpeg &&
                    p.m_encode.quality == 70;
         }},
        {"jpg at most 120 KB", "jpg", [](OutputChoices& c) { c.maxKb = "120"; },
         [](const ConvertParams& p) { return p.m_maxBytes == 120000u; }},
        {"webp at most 1.5 KB", "webp", [](OutputChoices& c) { c.maxKb = " 1.5 "; },
         [](const ConvertParams& p) { return p.m_maxBytes == 1500u; }},
        {"0 KB is no limit", "jpg", [](OutputChoices& c) { c.maxKb = "0"; },
         [](const ConvertParams& p) { return p.m_maxBytes == 0u; }},
        // What the format ignores is left out, not refused: its control is disabled.
        {"a quality for bmp", "bmp", [](OutputChoices& c) { c.quality = 55; },
         [](const ConvertParams& p) { return p.m_encode.quality == -1; }},
        {"lossless webp drops the quality and the limit", "webp",
         [](OutputChoices& c) {
             // Both values are valid for lossy webp, yet lossless leaves -1 and 0 in the result
             // instead of 40 and 10000.
             c.lossless = true;
             c.quality = 40;
             c.maxKb = "10";
         },
         [](const ConvertParams& p) {
             return p.m_encode.lossless && p.m_encode.quality == -1 && p.m_maxBytes == 0;
         }},
        {"a quality for uncompressed tif", "tif", [](OutputChoices& c) { c.quality = 55; },
         [](const ConvertParams& p) { return p.m_encode.quality == -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Choices last from row to row in the one window. Without this reset the lossless of the
        // second row would still be set for the later webp row and drop its limit of 1500 bytes.
        Choose([](OutputChoices& o) { o = OutputChoices(); });
        // The format goes in before the row's own choices, so these meet the page as it stands for
        // that format.
        ChooseFormat(c.format);
        Choose(c.choose);
        ConvertParams params;
        ASSERT_OK(Pages().ReadParams(params));
        EXPECT_TRUE(c.holds(params));
    }
}

TEST_F(EncoderSettings, EnablingFollowsTheFormatInTheBox)
{
    using F = SettingsField;
    // QualityValue is left out because it depends on more than the format; it has its own check in
    // the loop.
    const F all[] = {F::Quality,     F::Lossless,    F::Effort, F::Progressive,
                     F::Subsampling, F::Compression, F::MaxSize};
    const struct {
        const char* format;
        // Complete for its format: a field missing from the list must be disabled.
        std::vector<F> enabled;
    } cases[] = {
        {"bmp", {}},
        {"jpg", {F::Quality, F::Progressive, F::Subsampling, F::MaxSize}},
        {"png", {F::Effort}},
        {"tif", {F::Compression}},
        {"webp", {F::Quality, F::Lossless, F::Effort, F::MaxSize}},
        {"j2k", {F::Quality, F::Lossless, F::MaxSize}},
        {"pcx", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ChooseFormat(c.format);
        // The count is 1 for a listed field and 0 for others, so a control wrongly enabled fails
        // just like one wrongly disabled. The number printed tells which field it was.
        for (F field : all)
            EXPECT_EQ(Enabled(field), std::count(c.enabled.begin(), c.enabled.end(), field) == 1)
                << int(field);
        EXPECT_FALSE(Enabled(F::QualityValue));  // until a quality of one's own is checked
    }

    // The settings of the page itself: JPEG compression gives TIFF a quality, lossless takes
    // it away, and the number follows its check box.
    ChooseFormat("tif");
    // TIFF had Compression alone in the table; this choice adds the quality and the size limit
    // with no change of format.
    Choose([](OutputChoices& o) { o.compression = Options::TiffCompression::Jpeg; });
    EXPECT_TRUE(Enabled(F::Quality));
    EXPECT_TRUE(Enabled(F::MaxSize));
    ChooseFormat("webp");
    Choose([](OutputChoices& o) { o.quality = 60; });
    EXPECT_TRUE(Enabled(F::QualityValue));
    // The quality of 60 is still chosen, so this shows lossless overriding it: the check box, its
    // number and the limit all go off.
    Choose([](OutputChoices& o) { o.lossless = true; });
    EXPECT_FALSE(Enabled(F::Quality));
    EXPECT_FALSE(Enabled(F::QualityValue));
    EXPECT_FALSE(Enabled(F::MaxSize));
}

TEST_F(EncoderSettings, TheNumberOfAnUncheckedQualityIsTheFormatsOwn)
{
    wxSpinCtrl* number = nullptr;
    // Takes the first spin control among the direct children of page 3. Another one placed ahead
    // of it on that page would be picked up here instead.
    for (wxWindow* child : Pages().GetPage(3)->GetChildren())
        if (!number)
            number = dynamic_cast<wxSpinCtrl*>(child);
    // Must stop the test, as the loop below uses the pointer.
    ASSERT_TRUE(number);
    // The number moves from 90 to 80 and back to 90, so it has to follow each change of format,
    // not just the first.
    for (const auto& [word, quality] : {std::pair{"jpg", 90}, {"avif", 80}, {"webp", 90}}) {
        SCOPED_TRACE(word);
        ChooseFormat(word);
        EXPECT_EQ(number->GetValue(), quality);
    }
}

TEST_F(EncoderSettings, BadValuesAreRefusedWithTheirMessageInTheErrorBox)
{
    // A unit after the number is refused here, although the pixel fields accept "640px".
    const struct {
        const char* maxKb;
        const char* message;
    } cases[] = {
        {"abc", "Invalid file size limit!"},
        {"-5", "Invalid file size limit!"},
        {"12 KB", "Invalid file size limit!"},
        {"1e12", "Invalid file size limit!"},
    };
    // The limit is enabled for jpg. For a format that ignores it, the text would be left out and
    // not refused.
    ChooseFormat("jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxKb);
        Choose([&](OutputChoices& o) { o.maxKb = c.maxKb; });
        ConvertParams params;
        const imaging::Status s = Pages().ReadParams(params);
        EXPECT_FALSE(s);
        EXPECT_EQ(s.Message(), c.message);
    }
    // As the start button shows it.
    CItemList model;
    // The last refused limit, "1e12", is still on the page when the start button is pressed below.
    m_frame->SetModel(&model);
    auto* item = new CItem;
    // The test creates no file at this path, since the start is expected to end at the error box.
    item->m_path = "/data/in/a.png";
    item->m_name = "a.png";
    item->m_thumb = wxBitmap(100, 80, 24);
    model.AddItem(item);
    m_frame->OnListChanged(model.GetItems());
    // Sent straight to the frame with the button's id, in place of a click on the button.
    wxCommandEvent start(wxEVT_BUTTON, ID_START);
    // One box is expected. A confirmation coming in its place would fail on the title and the
    // message.
    wxTEST_DIALOG(m_frame->ProcessWindowEvent(start),
                  ExpectAndDo<wxMessageDialog>([](wxMessageDialog* d) {
                      EXPECT_EQ(d->GetTitle(), "Error");
                      EXPECT_EQ(d->GetMessage(), "Invalid file size limit!");
                      return wxID_OK;
                  }));
    // The model is a local that the window points to, so the window has to be closed before the
    // model goes out of scope, and not later in the fixture's teardown.
    CloseWindow();
}

TEST(EncoderSummary, TheConfirmationNamesWhatTheRunApplies)
{
    ConvertParams params;
    // With nothing changed there is no line at all, not an empty "Output" heading.
    EXPECT_EQ(GetOutputChoicesSummary(OutputChoices(), params), "");
    // Set in the params while the choices stay at their defaults: the encoder's words come from
    // what the run will apply, not from what was picked on the page.
    params.m_encode.quality = 80;
    params.m_encode.subsampling = Options::Subsampling::S444;
    params.m_encode.progressive = Options::Progressive::Yes;
    params.m_maxBytes = 250000;
    // The words have a fixed order, which is not the order of the assignments above. The limit is
    // written in KB of 1000 bytes, 250000 as 250.
    EXPECT_EQ(GetOutputChoicesSummary(OutputChoices(), params),
              "Output : quality 80, progressive, 4:4:4, at most 250 KB\n");
    ConvertParams lossless;
    lossless.m_encode.lossless = true;
    lossless.m_encode.effort = 7;
    // Keeping the dates is read from the choices and not from the params, and its words come
    // before those of the encoder.
    OutputChoices dates;
    dates.keepDates = true;
    EXPECT_EQ(GetOutputChoicesSummary(dates, lossless),
              "Output : source dates kept, lossless, effort 7\n");
}

}  // namespace
