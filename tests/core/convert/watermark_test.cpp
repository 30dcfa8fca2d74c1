// SPDX-License-Identifier: GPL-3.0-or-later
// Placing the watermark box, blending the text, and laying an image watermark.
#include <gtest/gtest.h>

#include "core/convert/convert_params.h"
#include "core/convert/picture_pipeline.h"
#include "core/convert/text_render.h"
#include "core/convert/watermark.h"
#include "core/picture_files.h"

using imaging::Image;
using imaging::Rgb;
using testsupport::SolidImage;

namespace {

// Checks a watermark from its position to its pixels. The lower steps are tested alone, with
// GetWatermarkPos giving the box's corner and BlendTextMask mixing a hand-made mask into a
// picture; then Watermark runs the whole path, where PrepareRun makes a text mask or loads an
// overlay once and the matching Add function lays it down. Expected results are worked out by hand
// or rebuilt from the lower steps. Plain colours keep the sums easy to follow.
const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};
const Rgb kGrey{100, 100, 100};

// One flag for each pixel, row after row, so flags must hold width * height entries; 1 marks text
// and 0 leaves the pixel alone.
TextMask MaskOf(uint32_t width, uint32_t height, const std::vector<uint8_t>& flags)
{
    TextMask mask;
    mask.width = width;
    mask.height = height;
    mask.isText = flags;
    return mask;
}

const char* const kTestFont = "DejaVu Sans 20";

// Uses EXPECT and not ASSERT, since a fatal GoogleTest assertion can't be used in a function that
// returns a value. Callers check IsEmpty themselves where they need a real mask.
TextMask RenderMask(const std::string& text, const std::string& font)
{
    TextMask mask;
    const imaging::Status s = RenderText(text, font, mask);
    EXPECT_TRUE(static_cast<bool>(s)) << s.Message();
    return mask;
}

// The watermark of `params` as a run applies it: prepared once, then laid on the picture.
// Returns what the preparation said.
imaging::Status Watermark(Image& picture, const ConvertParams& params)
{
    PreparedRun run;
    const imaging::Status s = PrepareRun(params, run);
    // What the preparation made decides what is drawn, not its status: with neither a text nor an
    // overlay the picture stays as it was, and the caller still gets the reason.
    if (run.text)
        AddTextWatermark(picture, *run.text, params);
    if (run.overlay)
        AddImageWatermark(picture, *run.overlay, params);
    return s;
}

}  // namespace

TEST(WatermarkPosition, FollowsTheAlignmentWithOffsetsAsMarginsFromTheNearestEdges)
{
    // The odd sides make the centring leave a half: (301 - 100) / 2 is 100.5 and gives 100, and
    // (201 - 50) / 2 is 75.5 and gives 75.
    const Image picture = SolidImage(301, 201, kWhite);
    const struct {
        const char* what;
        WatermarkAlign align;
        int64_t w, h;
        long ox, oy;
        // The result is raised to 0 but has no upper limit. Text of width 400 at the right would
        // start at 301 - 400 = -99 and starts at 0, while an offset of -5 at the bottom right
        // gives 301 - 40 + 5 = 266, where a box of width 40 runs over the edge.
        int64_t x, y;
    } cases[] = {
        {"top left, no offsets", ALIGN_TOP_LEFT, 40, 20, 0, 0, 0, 0},
        {"top left", ALIGN_TOP_LEFT, 40, 20, 7, 9, 7, 9},
        {"top right", ALIGN_TOP_RIGHT, 40, 20, 7, 9, 301 - 40 - 7, 9},
        {"bottom left", ALIGN_BOTTOM_LEFT, 40, 20, 7, 9, 7, 201 - 20 - 9},
        {"bottom right, 10 from the edges", ALIGN_BOTTOM_RIGHT, 40, 20, 10, 10, 251, 171},
        {"center of a 100 x 50 box", ALIGN_CENTER, 100, 50, 0, 0, 100, 75},
        {"center moved right and down", ALIGN_CENTER, 100, 50, 3, 4, 103, 79},
        {"text wider than the picture at top right", ALIGN_TOP_RIGHT, 400, 20, 0, 0, 0, 0},
        {"negative offsets at top left are raised to 0", ALIGN_TOP_LEFT, 40, 20, -5, -8, 0, 0},
        {"negative offsets at bottom right push past the edges", ALIGN_BOTTOM_RIGHT, 40, 20, -5, -8,
         266, 189},
        {"box larger than the picture in the center", ALIGN_CENTER, 400, 300, 0, 0, 0, 0},
        // (301 - 310) / 2 is -4 toward zero, not -5: 6 - 4 = 2.
        {"halves round toward zero", ALIGN_CENTER, 310, 20, 6, 0, 2, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects -1, so an output that is left unset fails.
        int64_t x = -1, y = -1;
        GetWatermarkPos(c.align, c.w, c.h, c.ox, c.oy, picture, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(TextBlend, MixesTheColourAtHalfStrengthAndLeavesAlphaAlone)
{
    // Text weighs 128 and the picture 127, and the sum is shifted right by 8. Black on white is
    // 255 * 127 >> 8 = 126. As the weights add up to 255 and not 256, white on white comes out as
    // 254.
    const struct {
        const char* what;
        Rgb picture, text, expected;
    } cases[] = {
        {"black on white", kWhite, kBlack, {126, 126, 126}},
        {"white on white", kWhite, kWhite, {254, 254, 254}},
        {"black on black", kBlack, kBlack, {0, 0, 0}},
        {"red on grey", kGrey, {255, 0, 0}, {(255 * 128 + 100 * 127) >> 8, 49, 49}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image picture = SolidImage(3, 2, c.picture, 77);
        // The 2 x 1 mask lies at (1, 1), so its set flag meets (1, 1) and its clear one (2, 1).
        BlendTextMask(picture, MaskOf(2, 1, {1, 0}), 1, 1, c.text);
        EXPECT_EQ(picture.GetPixel(1, 1), c.expected);
        EXPECT_EQ(picture.GetPixel(2, 1), c.picture);  // not a text pixel
        EXPECT_EQ(picture.GetPixel(1, 0), c.picture);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                EXPECT_EQ(picture.AlphaRow(y)[x], 77);
    }
}

TEST(TextBlend, SkipsWhatFallsBeyondThePicture)
{
    Image picture = SolidImage(2, 2, kWhite);
    // Of the nine flags only the first meets the 2 x 2 picture, at (1, 1); the other eight lie
    // past its right or bottom edge.
    BlendTextMask(picture, MaskOf(3, 3, std::vector<uint8_t>(9, 1)), 1, 1, kBlack);
    EXPECT_EQ(picture.GetPixel(1, 1), (Rgb{126, 126, 126}));
    EXPECT_EQ(picture.GetPixel(0, 0), kWhite);
    EXPECT_EQ(picture.GetPixel(1, 0), kWhite);
    EXPECT_EQ(picture.GetPixel(0, 1), kWhite);
}

TEST(TextWatermark, DrawsGlyphEdgesAtTheSameStrengthAsTheirInside)
{
    const TextMask mask = RenderMask("Nadu 2.1", kTestFont);
    ASSERT_FALSE(mask.IsEmpty());
    EXPECT_GT(mask.width, mask.height);
    // The flags are added up as numbers, which gives the count of text pixels because each is 0 or
    // 1.
    size_t textPixels = 0;
    for (uint8_t flag : mask.isText)
        textPixels += flag;
    // The two bounds rule out a mask that is nearly blank and one that is mostly filled.
    EXPECT_GT(textPixels, 20u);
    EXPECT_LT(textPixels, mask.isText.size() / 2);

    // Drawn by the toolkit with anti-aliasing, yet only two values come out: 126 and 255.
    Image picture = SolidImage(mask.width + 10, mask.height + 10, kWhite);
    // The picture is 10 larger than the mask each way, so at (5, 5) no glyph is cut off and the
    // count below can match exactly.
    ASSERT_TRUE(static_cast<bool>(DrawTextOnImage(picture, 5, 5, "Nadu 2.1", kBlack, kTestFont)));
    size_t blended = 0;
    for (uint32_t y = 0; y < picture.Height(); ++y)
        for (uint32_t x = 0; x < picture.Width(); ++x) {
            const Rgb p = picture.GetPixel(x, y);
            if (p == Rgb{126, 126, 126})
                ++blended;
            else
                EXPECT_EQ(p, kWhite) << x << "," << y;
        }
    EXPECT_EQ(blended, textPixels);
}

TEST(TextWatermark, IsPlacedByItsExtent)
{
    ConvertParams params;
    params.m_textWatermark = true;
    params.m_watermark = "(c) 2026";
    params.m_font = kTestFont;
    params.m_colour = {0, 0, 255};
    params.m_align = ALIGN_BOTTOM_RIGHT;
    params.m_offsetX = 3;
    params.m_offsetY = 2;

    // The alpha of 10 differs from a fully opaque one, so a watermark that touched it could be
    // noticed.
    Image marked = SolidImage(200, 100, kWhite, 10);
    ASSERT_TRUE(static_cast<bool>(Watermark(marked, params)));

    const TextMask mask = RenderMask(params.m_watermark, params.m_font);
    ASSERT_FALSE(mask.IsEmpty());
    Image expected = SolidImage(200, 100, kWhite, 10);
    // Bottom right offsets are margins, so the mask starts at 200 - width - 3 and 100 - height -
    // 2. The size comes from the rendered mask, as it depends on the font.
    BlendTextMask(expected, mask, 200 - mask.width - 3, 100 - mask.height - 2, {0, 0, 255});
    EXPECT_EQ(testsupport::MaxDifference(marked, expected, true), 0);
}

TEST(TextWatermark, AnEmptyTextLeavesThePictureAndAnUnknownFontIsSaid)
{
    ConvertParams params;
    params.m_watermark = "";
    params.m_font = kTestFont;
    Image picture = SolidImage(20, 10, kGrey);
    // An empty text is no failure: the run just has nothing to draw.
    EXPECT_TRUE(static_cast<bool>(Watermark(picture, params)));
    EXPECT_EQ(testsupport::MaxDifference(picture, SolidImage(20, 10, kGrey), true), 0);

    TextMask mask;
    EXPECT_TRUE(static_cast<bool>(RenderText("", kTestFont, mask)));
    EXPECT_TRUE(mask.IsEmpty());
    // Ten thousand letters in a 2000-point font would be gigabytes of mask.
    EXPECT_EQ(RenderText(std::string(10000, 'W'), "Sans 2000", mask).Code(),
              imaging::ErrorCode::TooLarge);
    // A refused text leaves no mask behind that a caller could draw.
    EXPECT_TRUE(mask.IsEmpty());
}

TEST(ImageWatermark, RespectsTransparencyAndAlphaAndReplacesOpaquePixels)
{
    const auto folder = testsupport::FreshFolder();
    // Top row: fully transparent red, opaque green; bottom row: half blue, opaque white.
    Image overlay = SolidImage(2, 2, kBlack, 255);
    overlay.SetPixel(0, 0, {255, 0, 0});
    // The pixel keeps its red under alpha 0, so red would show up if the alpha were ignored.
    overlay.AlphaRow(0)[0] = 0;
    overlay.SetPixel(1, 0, {0, 255, 0});
    overlay.SetPixel(0, 1, {0, 0, 255});
    overlay.AlphaRow(1)[0] = 128;
    overlay.SetPixel(1, 1, kWhite);
    testsupport::WritePicture(overlay, folder / "mark.png", imaging::ImageType::Png);

    ConvertParams params;
    params.m_textWatermark = false;
    params.m_watermark = (folder / "mark.png").string();
    // In a 4 x 4 picture the 2 x 2 mark starts at (2, 2), so mark pixel (0, 1) lands on (2, 3).
    params.m_align = ALIGN_BOTTOM_RIGHT;
    Image picture = SolidImage(4, 4, kGrey, 200);
    (void)Watermark(picture, params);

    EXPECT_EQ(picture.GetPixel(2, 2), kGrey);
    EXPECT_EQ(picture.GetPixel(3, 2), (Rgb{0, 255, 0}));
    const Rgb half = picture.GetPixel(2, 3);  // 100 * 127/255 and 100 + 155 * 128/255
    EXPECT_NEAR(half.r, 50, 1);
    EXPECT_NEAR(half.g, 50, 1);
    EXPECT_NEAR(half.b, 178, 1);
    EXPECT_EQ(picture.GetPixel(3, 3), kWhite);
    EXPECT_EQ(picture.GetPixel(1, 1), kGrey);
    // The mark's alpha only weighs its colours; the picture's own 200 stays, even under the opaque
    // pixels.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(picture.AlphaRow(y)[x], 200);
}

TEST(ImageWatermark, AnOpaquePictureCoversItsRectangleAndIsCutOffNotScaled)
{
    const auto folder = testsupport::FreshFolder();
    const Image overlay = testsupport::PatternImage(6, 5, false);
    testsupport::WritePicture(overlay, folder / "mark.bmp", imaging::ImageType::Bmp);

    ConvertParams params;
    params.m_textWatermark = false;
    params.m_watermark = (folder / "mark.bmp").string();
    params.m_align = ALIGN_CENTER;
    // The mark is larger than the picture: (4 - 6) / 2 = -1 is raised to 0, so its top left part
    // shows and the rest is cut off.
    Image picture = SolidImage(4, 3, kGrey);
    (void)Watermark(picture, params);
    ASSERT_EQ(picture.Width(), 4u);
    ASSERT_EQ(picture.Height(), 3u);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(picture.GetPixel(x, y), overlay.GetPixel(x, y)) << x << "," << y;

    params.m_align = ALIGN_TOP_LEFT;
    params.m_offsetX = 1;
    params.m_offsetY = 2;
    Image larger = SolidImage(10, 10, kGrey);
    (void)Watermark(larger, params);
    EXPECT_EQ(larger.GetPixel(0, 2), kGrey);
    // At offset (1, 2) the 6 x 5 mark covers columns 1 to 6 and rows 2 to 6. Its first and last
    // pixels are checked, then the neighbours just outside.
    EXPECT_EQ(larger.GetPixel(1, 2), overlay.GetPixel(0, 0));
    EXPECT_EQ(larger.GetPixel(6, 6), overlay.GetPixel(5, 4));
    EXPECT_EQ(larger.GetPixel(7, 6), kGrey);
    EXPECT_EQ(larger.GetPixel(6, 7), kGrey);
}

TEST(ImageWatermark, AnUnusablePathLeavesThePictureAndIsSaid)
{
    const auto folder = testsupport::FreshFolder();
    testsupport::WriteText(folder / "notes.png", "not a picture");
    // An empty path means no watermark and succeeds; the other three can't be read as a picture
    // and must report an error.
    for (const std::string& path : {std::string(), (folder / "missing.png").string(),
                                    (folder / "notes.png").string(), folder.string()}) {
        SCOPED_TRACE(path);
        ConvertParams params;
        params.m_textWatermark = false;
        params.m_watermark = path;
        Image picture = SolidImage(5, 5, kGrey);
        // The preparation says why, for a front end that tells; the picture goes without.
        EXPECT_EQ(static_cast<bool>(Watermark(picture, params)), path.empty());
        EXPECT_EQ(testsupport::MaxDifference(picture, SolidImage(5, 5, kGrey), true), 0);
    }
}
