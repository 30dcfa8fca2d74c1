// SPDX-License-Identifier: GPL-3.0-or-later
// The text renderer: the toolkit's pixels for the same font, the default font's gaps, what it
// refuses, and two threads at once.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/fontutil.h>
#include <wx/image.h>

#include "core/convert/convert_params.h"
#include "core/convert/text_render.h"
#include "support/test_data.h"

using imaging::ErrorCode;

namespace {

// Plain ASCII, so the conversion to wxString gives the same text in any locale when a test passes
// it to RenderTextMask directly.
const char* const kText = "(c) 2026 Rodivivaz";

// The font the command line makes of a description.
wxFont ToolkitFont(const std::string& description)
{
    // The description is parsed into native font info first, so that a description the toolkit
    // rejects fails the test here and not as a puzzling pixel difference later.
    wxNativeFontInfo info;
    EXPECT_TRUE(info.FromUserString(wxString::FromUTF8(description)));
    return wxFont(info);
}

// The text as the window's toolkit draws it on a memory device context on the display, white on
// opaque black: the pixels the watermark had before it was drawn without the toolkit.
TextMask RenderTextMask(const wxString& text, const wxFont& font)
{
    TextMask mask;
    wxMemoryDC dc;
    // The font has to be set before the text is measured, because the extent decides how large the
    // bitmap becomes.
    dc.SetFont(font);
    wxCoord w = 0;
    wxCoord h = 0;
    dc.GetTextExtent(text, &w, &h);
    // A bitmap without width or height cannot be drawn on, so such a text gives the empty mask.
    if (w <= 0 || h <= 0)
        return mask;
    wxBitmap bitmap(w, h);
    dc.SelectObject(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetTextForeground(wxColour(255, 255, 255));
    dc.SetTextBackground(wxColour(0, 0, 0));
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    dc.DrawText(text, 0, 0);
    // The bitmap is taken out of the device context before its pixels are read, since a bitmap
    // still selected there may not be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    dc.SetFont(wxNullFont);
    const wxImage drawn = bitmap.ConvertToImage();
    mask.width = static_cast<uint32_t>(drawn.GetWidth());
    mask.height = static_cast<uint32_t>(drawn.GetHeight());
    // Widened to size_t before multiplying, so the product is not computed in 32 bits.
    mask.isText.resize(size_t{mask.width} * mask.height);
    const unsigned char* rgb = drawn.GetData();
    // The image holds three bytes a pixel, and one channel is enough for white on black: pixel 2
    // is judged by byte 8, its blue. Any value but 0 counts as text, so a partly covered edge
    // pixel does too.
    for (size_t i = 0; i < mask.isText.size(); ++i)
        mask.isText[i] = rgb[i * 3 + 2] != 0 ? 1 : 0;
    return mask;
}

// How two masks differ, for a failure that says more than "not equal"; empty when they do not.
std::string Difference(const TextMask& actual, const TextMask& expected)
{
    // Sizes are compared first, because the loop below reads both masks at the same coordinates
    // and may do so only when they have the same shape.
    if (actual.width != expected.width || actual.height != expected.height)
        return std::to_string(actual.width) + " x " + std::to_string(actual.height) +
               " instead of " + std::to_string(expected.width) + " x " +
               std::to_string(expected.height);
    size_t count = 0;
    std::string first;
    for (uint32_t y = 0; y < actual.height; ++y) {
        for (uint32_t x = 0; x < actual.width; ++x) {
            // The count rises only for a differing pixel, as && skips its right side otherwise. It
            // is still 0 at the first difference, so only that position is kept, in row order.
            if (actual.At(x, y) != expected.At(x, y) && count++ == 0)
                first = ", the first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ" + first;
}

size_t TextPixels(const TextMask& mask)
{
    // Summing the flags counts pixels because a flag is 0 or 1, as RenderTextMask writes them.
    size_t count = 0;
    for (const uint8_t flag : mask.isText)
        count += flag;
    return count;
}

TextMask Rendered(const std::string& text, const std::string& font)
{
    TextMask mask;
    // A fatal assertion cannot be used in a function that returns a value, so after a failure the
    // test goes on with whatever the mask holds.
    EXPECT_OK(RenderText(text, font, mask));
    return mask;
}

}  // namespace

TEST(TextRender, GivesTheToolkitsPixelsForTheSameFont)
{
    const struct {
        const char* text;
        const char* font;
    } cases[] = {
        {kText, "DejaVu Sans 10"},
        {kText, "DejaVu Sans Bold 24"},
        {kText, "DejaVu Serif Italic 16"},
        {"Ünïcødé ©", "DejaVu Sans 10"},
        {" leading space", "DejaVu Sans 10"},
        {".", "DejaVu Sans 10"},
        {kText, "DejaVu Sans 10.5"},  // the toolkit's font holds whole points
        {kText, "Bold 24"},           // no family: the default one
        {kText, "underlined DejaVu Sans 12"},
        {kText, "strikethrough DejaVu Sans 12"},
        {"two\nlines", "DejaVu Sans 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + c.font);
        const TextMask expected = RenderTextMask(wxString::FromUTF8(c.text), ToolkitFont(c.font));
        const TextMask mask = Rendered(c.text, c.font);
        // Two blank masks would compare equal, so the text must have left some pixels before the
        // comparison means anything.
        EXPECT_GT(TextPixels(mask), 0u);
        EXPECT_EQ(Difference(mask, expected), "");
    }
}

// The window hands over its font's description, "underlined " included.
TEST(TextRender, GivesTheToolkitsPixelsForTheDescriptionOfTheWindowsFont)
{
    const wxFont fonts[] = {
        wxFont(wxFontInfo(20).FaceName("DejaVu Sans")),
        wxFont(wxFontInfo(13).FaceName("DejaVu Serif").Bold().Italic()),
        wxFont(wxFontInfo(9).FaceName("DejaVu Sans Mono").Underlined()),
        wxFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS).Light()),
    };
    for (const wxFont& font : fonts) {
        // The UTF-8 buffer is a temporary that dies at the end of this statement, so its
        // characters are copied into a std::string here.
        const std::string description = font.GetNativeFontInfoDesc().utf8_str().data();
        SCOPED_TRACE(description);
        const TextMask mask = Rendered(kText, description);
        EXPECT_GT(TextPixels(mask), 0u);
        EXPECT_EQ(Difference(mask, RenderTextMask(kText, font)), "");
    }
}

TEST(TextRender, TakesWhatADescriptionLeavesOutFromTheDefaultFont)
{
    // The cases below spell the default out as "Sans 10", so they hold only while the constant
    // says the same.
    EXPECT_STREQ(kDefaultFont, "Sans 10");
    // Each pair leaves out something else: everything, then the size, then the family. "Bold 24"
    // keeps its own style and size and takes just "Sans".
    const struct {
        const char* font;
        const char* same;
    } cases[] = {
        {"", "Sans 10"},
        {"DejaVu Sans", "DejaVu Sans 10"},
        {"Bold 24", "Sans Bold 24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.font + "'");
        const TextMask mask = Rendered(kText, c.font);
        EXPECT_GT(TextPixels(mask), 0u);
        EXPECT_EQ(Difference(mask, Rendered(kText, c.same)), "");
    }
}

TEST(TextRender, GivesAnEmptyMaskForATextWithoutExtent)
{
    // These are successes with nothing to draw, not refusals: Rendered expects an OK status for
    // each.
    const struct {
        const char* what;
        const char* text;
        const char* font;
    } cases[] = {
        {"empty text", "", "DejaVu Sans 10"},
        {"zero width space", "\u200b", "DejaVu Sans 10"},
        {"0 points", kText, "DejaVu Sans 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Rendered(c.text, c.font).IsEmpty());
    }
}

TEST(TextRender, RefusesWhatItCannotDrawWithAReason)
{
    const struct {
        const char* what;
        // A std::string and not a pointer, because the long texts are built on the spot and the
        // table has to own them.
        std::string text;
        const char* font;
        ErrorCode expected;
        const char* message;
    } cases[] = {
        {"style without family or size", kText, "Bold", ErrorCode::Unsupported,
         "font: 'Bold' is not understood"},
        {"only spaces", kText, "   ", ErrorCode::Unsupported, "font: '   ' is not understood"},
        {"text not UTF-8", "\xff\xfe", "DejaVu Sans 10", ErrorCode::Unsupported, "text: "},
        {"100,000 characters", std::string(100000, 'W'), "DejaVu Sans 10", ErrorCode::TooLarge,
         "text: "},
        // Some 8 million pixels: beyond what Pango's 32-bit sums of a line can hold.
        {"a line wider than Pango counts", std::string(60000, 'W'), "DejaVu Sans 100",
         ErrorCode::TooLarge, "text: "},
        {"a 5000 point font", kText, "DejaVu Sans 5000", ErrorCode::TooLarge, "text: "},
        {"letters taller than a surface", "x", "DejaVu Sans 30000", ErrorCode::TooLarge,
         "font: 'DejaVu Sans 30000' draws letters taller than 32767 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The mask starts out filled, so finding it empty after the refusal shows that RenderText
        // cleared it and did not just leave it untouched.
        TextMask mask = Rendered("x", "DejaVu Sans 10");
        ASSERT_FALSE(mask.IsEmpty());
        EXPECT_STATUS(RenderText(c.text, c.font, mask), c.expected, c.message);
        EXPECT_TRUE(mask.IsEmpty());
        EXPECT_TRUE(mask.isText.empty());
    }
}

TEST(TextRender, DrawsTheSamePixelsOnTwoThreadsAtOnce)
{
    const char* const fonts[] = {"DejaVu Sans Bold 24", "DejaVu Serif Italic 16"};
    // Drawn on this thread before the others start, as the undisturbed result to compare with.
    const TextMask expected[] = {Rendered(kText, fonts[0]), Rendered(kText, fonts[1])};
    constexpr int kRounds = 20;
    std::vector<TextMask> drawn[2];
    // Each thread appends to its own vectors. One shared vector<bool> would not do even with
    // separate indices, since it packs several flags into a byte.
    std::vector<bool> succeeded[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // The index is captured by value because the loop changes it while the thread runs. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                TextMask mask;
                succeeded[t].push_back(static_cast<bool>(RenderText(kText, fonts[t], mask)));
                drawn[t].push_back(std::move(mask));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Results are compared only after both joins, so nothing is still being written and the trace
    // belongs to the checking thread.
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(fonts[t]);
        // A fatal check, because the loop below indexes both vectors up to kRounds.
        ASSERT_EQ(drawn[t].size(), size_t{kRounds});
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_TRUE(succeeded[t][i]);
            EXPECT_EQ(Difference(drawn[t][i], expected[t]), "");
        }
    }
}
