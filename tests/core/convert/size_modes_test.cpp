// SPDX-License-Identifier: GPL-3.0-or-later
// The size modes: sizes and placements for every mode over pictures of every shape, the crop
// anchors, the smart crop, the pad's colour and transparency.
#include <string>

#include <gtest/gtest.h>

#include "core/convert/convert_params.h"
#include "core/convert/picture_pipeline.h"
#include "core/convert/picture_size.h"
#include "core/picture_files.h"
#include "imaging/format_registry.h"

namespace {

// Checks the numbers of a size plan and what they do to pixels. Mode builds the parameters,
// PlanSize turns them and a picture's width and height into a scaled size, a canvas and an offset,
// and PlaceOnCanvas or the whole PreparePicture carries such a plan out. The offset is where the
// scaled picture's top left lands on the canvas, so a crop makes it negative and a pad positive.
ConvertParams Mode(SizeMode mode, uint32_t a, uint32_t b = 0, bool shrinkOnly = false)
{
    ConvertParams params;
    params.m_size.mode = mode;
    params.m_shrinkOnly = shrinkOnly;
    // The argument is a count of pixels here: 10000 becomes 0.01 megapixels.
    if (mode == SizeMode::Megapixels)
        params.m_size.megapixels = a / 1e6;
    else if (b == 0)
        params.m_size.side = a;
    else {
        params.m_size.boxWidth = a;
        params.m_size.boxHeight = b;
    }
    return params;
}

}  // namespace

TEST(SizeModes, GiveExactSizesAndPlacesForEveryShape)
{
    // Sides round to the nearest: 300 * 50 / 400 is 37.5 and gives 38. A pixel budget is a
    // ceiling: 400 x 300 in 10000 pixels scales to 115.47 x 86.6, and 115 x 87 would be 10005
    // pixels, so 115 x 86 is expected. No side may reach 0, so 1 x 10000 in 100 pixels keeps a
    // width of 1 and a height of 100.
    const struct {
        const char* what;
        ConvertParams params;
        int64_t width, height;
        // An offset is half of canvas minus scaled size, cut toward zero: Fill gives (100 - 133) /
        // 2 = -16, Pad (100 - 75) / 2 = 12. With enlarging forbidden, the 20 x 10 picture keeps
        // its size but still gets the full box, at (100 - 20) / 2 = 40 and (100 - 10) / 2 = 45.
        SizePlan expected;  // resize, width, height, canvas width, canvas height, x, y
    } cases[] = {
        {"long side of a wide picture",
         Mode(SizeMode::LongSide, 100),
         400,
         300,
         {true, 100, 75, 100, 75, 0, 0}},
        {"long side of a tall picture",
         Mode(SizeMode::LongSide, 100),
         300,
         400,
         {true, 75, 100, 75, 100, 0, 0}},
        {"short side", Mode(SizeMode::ShortSide, 100), 400, 300, {true, 133, 100, 133, 100, 0, 0}},
        {"width", Mode(SizeMode::Width, 50), 400, 300, {true, 50, 38, 50, 38, 0, 0}},
        {"height", Mode(SizeMode::Height, 30), 400, 300, {true, 40, 30, 40, 30, 0, 0}},
        {"fit", Mode(SizeMode::Fit, 100, 100), 400, 300, {true, 100, 75, 100, 75, 0, 0}},
        {"fill crops the long axis at the centre",
         Mode(SizeMode::Fill, 100, 100),
         400,
         300,
         {true, 133, 100, 100, 100, -16, 0}},
        {"pad centres on the box",
         Mode(SizeMode::Pad, 100, 100),
         400,
         300,
         {true, 100, 75, 100, 100, 0, 12}},
        {"megapixels", Mode(SizeMode::Megapixels, 10000), 400, 300, {true, 115, 86, 115, 86, 0, 0}},
        {"1 x 1 by long side",
         Mode(SizeMode::LongSide, 100),
         1,
         1,
         {true, 100, 100, 100, 100, 0, 0}},
        {"1 x 10000 by long side: no side of 0",
         Mode(SizeMode::LongSide, 100),
         1,
         10000,
         {true, 1, 100, 1, 100, 0, 0}},
        {"1 x 10000 filled",
         Mode(SizeMode::Fill, 50, 50),
         1,
         10000,
         {true, 50, 500000, 50, 50, 0, -249975}},
        {"1 x 10000 in 100 pixels",
         Mode(SizeMode::Megapixels, 100),
         1,
         10000,
         {true, 1, 100, 1, 100, 0, 0}},
        {"1 x 10000 in 1 pixel: the limit holds",
         Mode(SizeMode::Megapixels, 1),
         1,
         10000,
         {true, 1, 1, 1, 1, 0, 0}},
        {"a small picture grows",
         Mode(SizeMode::Fit, 100, 100),
         20,
         10,
         {true, 100, 50, 100, 50, 0, 0}},
        {"never enlarge keeps it",
         Mode(SizeMode::Fit, 100, 100, true),
         20,
         10,
         {false, 20, 10, 20, 10, 0, 0}},
        {"never enlarge: fill keeps the box as canvas",
         Mode(SizeMode::Fill, 100, 100, true),
         20,
         10,
         {false, 20, 10, 100, 100, 40, 45}},
        {"never enlarge: pad keeps the box",
         Mode(SizeMode::Pad, 100, 100, true),
         20,
         10,
         {false, 20, 10, 100, 100, 40, 45}},
        {"an unchanged size is no resize",
         Mode(SizeMode::Width, 400),
         400,
         300,
         {false, 400, 300, 400, 300, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // PlanSize gets two numbers and no pixels, so a scaled height of 500000 costs no memory
        // here.
        const SizePlan plan = PlanSize(c.params, c.width, c.height);
        EXPECT_EQ(plan.resize, c.expected.resize);
        EXPECT_EQ(plan.width, c.expected.width);
        EXPECT_EQ(plan.height, c.expected.height);
        EXPECT_EQ(plan.canvasWidth, c.expected.canvasWidth);
        EXPECT_EQ(plan.canvasHeight, c.expected.canvasHeight);
        EXPECT_EQ(plan.x, c.expected.x);
        EXPECT_EQ(plan.y, c.expected.y);
    }
}

TEST(SizeModes, FillKeepsThePartEachAnchorNamesAndSmartFindsTheDetail)
{
    // 60 x 20, grey, with a red left end, a blue right end and a textured right third.
    imaging::Image picture = testsupport::SolidImage(60, 20, {128, 128, 128});
    // The pure colours in the end columns let a later check tell which column landed where.
    for (uint32_t y = 0; y < 20; ++y) {
        picture.SetPixel(0, y, {255, 0, 0});
        picture.SetPixel(59, y, {0, 0, 255});
        for (uint32_t x = 40; x < 59; ++x)
            picture.SetPixel(x, y,
                             (x + y) % 2 ? imaging::Rgb{0, 0, 0} : imaging::Rgb{255, 255, 255});
    }
    // The picture is already as high as the box, so only 40 surplus columns are divided: the
    // centre takes (20 - 60) / 2 = -20, the right 20 - 60 = -40.
    const struct {
        CropAnchor anchor;
        int64_t x;
    } cases[] = {
        {CropAnchor::Left, 0},    {CropAnchor::TopLeft, 0},       {CropAnchor::Centre, -20},
        {CropAnchor::Right, -40}, {CropAnchor::BottomRight, -40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.anchor));
        ConvertParams params = Mode(SizeMode::Fill, 20, 20);
        params.m_size.crop = c.anchor;
        const SizePlan plan = PlanSize(params, 60, 20);
        EXPECT_FALSE(plan.resize);
        EXPECT_EQ(plan.x, c.x);
        EXPECT_EQ(plan.y, 0);
    }
    int64_t x = -20, y = 0;
    SmartCropOffset(picture, 20, 20, x, y);
    // At -38 the window shows columns 38 to 57, of which 18 are textured.
    EXPECT_LE(x, -38);  // the window holds the texture
    imaging::Image kept;
    ASSERT_TRUE(static_cast<bool>(picture.Clone(kept)));
    SizePlan plan = PlanSize(Mode(SizeMode::Fill, 20, 20), 60, 20);
    // Set by hand to test the placing apart from the anchors: canvas column 19 must show picture
    // column 19 + 40 = 59.
    plan.x = -40;
    ASSERT_TRUE(static_cast<bool>(PlaceOnCanvas(kept, plan, {0, 0, 0}, 255)));
    EXPECT_EQ(kept.Width(), 20u);
    EXPECT_EQ(kept.GetPixel(19, 5), (imaging::Rgb{0, 0, 255}));  // the blue right end
    EXPECT_FALSE(kept.HasAlpha());
}

TEST(SizeModes, PadFillsWithItsColourOrTransparency)
{
    const auto folder = testsupport::FreshFolder();
    testsupport::WritePicture(testsupport::SolidImage(40, 20, {200, 10, 10}), folder / "a.bmp",
                              imaging::ImageType::Bmp);
    // The 40 x 20 picture keeps its size and lies at y = (40 - 20) / 2 = 10, so (0, 0) is padding
    // and (20, 20) is picture.
    const struct {
        const char* format;
        bool hasBackground;
        imaging::Rgb background;
        // Counts only together with hasBackground: the first two cases pass 255 and still expect a
        // transparent or a black pad.
        uint8_t alpha;
        imaging::Rgb corner;
        int cornerAlpha;  // -1: the output has no alpha
    } cases[] = {
        {"png", false, {}, 255, {0, 0, 0}, 0},   // no colour: transparent
        {"jpg", false, {}, 255, {0, 0, 0}, -1},  // no alpha in the format: black
        {"png", true, {0, 255, 0}, 255, {0, 255, 0}, -1},
        {"png", true, {0, 0, 255}, 128, {0, 0, 255}, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.hasBackground ? " with a colour" : ""));
        PreparedRun run;
        run.params = Mode(SizeMode::Pad, 40, 40);
        run.params.m_format = imaging::FindOutputFormat(c.format);
        run.params.m_size.hasBackground = c.hasBackground;
        run.params.m_size.background = c.background;
        run.params.m_size.backgroundAlpha = c.alpha;
        imaging::Image image;
        ASSERT_TRUE(static_cast<bool>(PreparePicture((folder / "a.bmp").string(), run, image)));
        ASSERT_EQ(image.Width(), 40u);
        ASSERT_EQ(image.Height(), 40u);
        EXPECT_EQ(image.GetPixel(0, 0), c.corner);
        EXPECT_EQ(image.GetPixel(20, 20), (imaging::Rgb{200, 10, 10}));
        // An opaque colour must not add an alpha channel, even for png.
        EXPECT_EQ(image.HasAlpha(), c.cornerAlpha >= 0);
        if (image.HasAlpha()) {
            EXPECT_EQ(image.AlphaRow(0)[0], c.cornerAlpha);
            // A pad that lets light through leaves the picture's own pixels opaque.
            EXPECT_EQ(image.AlphaRow(20)[20], 255);
        }
    }
}
