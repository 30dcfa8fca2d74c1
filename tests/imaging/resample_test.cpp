// SPDX-License-Identifier: GPL-3.0-or-later
// Bicubic resampling: sizes, flat colours, averaging on shrink, edges, and agreement with a
// plain floating-point reference.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/image.h"
#include "support/test_data.h"

namespace {

using imaging::Image;

// One colour everywhere. A negative `alpha` asks for a picture without an alpha channel; otherwise
// it is the alpha of every pixel and must lie in 0 to 255. GoogleTest's fatal assertions need a
// function returning void, so a helper that returns an Image can only use the EXPECT kind.
Image FlatImage(uint32_t width, uint32_t height, imaging::Rgb colour, int alpha)
{
    Image image;
    EXPECT_OK(image.Allocate(width, height, alpha >= 0));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            image.SetPixel(x, y, colour);
            if (alpha >= 0)
                image.AlphaRow(y)[x] = uint8_t(alpha);
        }
    return image;
}

// A picture whose every channel is `value(x, y)`.
template <typename Value> Image GreyImage(uint32_t width, uint32_t height, Value value)
{
    Image image;
    EXPECT_OK(image.Allocate(width, height, false));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The cast keeps the low eight bits only, so `value` has to stay within 0 to 255.
            const uint8_t v = uint8_t(value(x, y));
            image.SetPixel(x, y, {v, v, v});
        }
    return image;
}

// The textbook definition, computed directly in double precision: Keys' cubic (a = -0.5),
// sample centres aligned, the kernel widened by the scale when shrinking, positions past an
// edge reading the edge pixel; colour weighted by alpha when there is alpha.
double Keys(double t)
{
    t = std::fabs(t);
    // The two pieces meet at zero: at t = 1 the first gives 1.5 - 2.5 + 1 and the second -0.5 +
    // 2.5 - 4 + 2. The second is negative between 1 and 2 and comes back to zero at 2.
    if (t < 1)
        return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2)
        return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0;
}

// One source pixel's share in an output pixel. Near an edge the same index can occur in several
// taps, whose weights then add up.
struct Tap {
    uint32_t index;
    double weight;
};

// For each of the `to` output positions along one axis, the source pixels it reads and their
// weights, which sum to one. `from` must be at least 1, as the clamp below needs a last pixel.
std::vector<std::vector<Tap>> ReferenceTaps(uint32_t from, uint32_t to)
{
    const double scale = double(from) / to;
    // Shrinking stretches the kernel over more source pixels so that all of them count; growing
    // leaves it at its natural width.
    const double widen = std::max(scale, 1.0);
    std::vector<std::vector<Tap>> taps(to);
    for (uint32_t i = 0; i < to; ++i) {
        // Pixel centres sit at half positions. Going from 4 to 2 pixels the scale is 2 and output
        // 0 is centred at 0.5, halfway between source pixels 0 and 1.
        const double centre = (i + 0.5) * scale - 0.5;
        double sum = 0;
        // Signed, because positions run past the left edge: in the 4 to 2 case output 0 covers j
        // from -4 to 5. Rounding outwards may add positions beyond the kernel, whose weight is
        // zero.
        for (int64_t j = int64_t(std::floor(centre - 2 * widen));
             j <= int64_t(std::ceil(centre + 2 * widen)); ++j) {
            const double w = Keys((j - centre) / widen);
            // Here -4 to -1 turn into index 0, and 4 and 5 into index 3. The weight still comes
            // from the unclamped position.
            taps[i].push_back({uint32_t(std::clamp<int64_t>(j, 0, from - 1)), w});
            sum += w;
        }
        // A widened kernel sums to about `widen`, 2 in the example, so the weights are brought
        // back to a sum of one.
        for (Tap& t : taps[i])
            t.weight /= sum;
    }
    return taps;
}

// Sums over both axes at once in doubles and rounds only when storing, so no error of an
// intermediate pass gets in. The work per pixel is the product of both tap counts, which suits
// small pictures only.
Image ReferenceResample(const Image& src, uint32_t width, uint32_t height)
{
    const auto tx = ReferenceTaps(src.Width(), width);
    const auto ty = ReferenceTaps(src.Height(), height);
    Image out;
    EXPECT_OK(out.Allocate(width, height, src.HasAlpha()));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The first three hold colour times alpha, the last one alpha itself.
            double sum[4] = {0, 0, 0, 0};
            for (const Tap& v : ty[y])
                for (const Tap& h : tx[x]) {
                    // Without alpha every pixel counts as 255, so the weighting cancels out in the
                    // division below.
                    const double a = src.HasAlpha() ? src.AlphaRow(v.index)[h.index] : 255;
                    const uint8_t* p = src.Row(v.index) + 3 * size_t{h.index};
                    for (int c = 0; c < 3; ++c)
                        sum[c] += v.weight * h.weight * p[c] * a / 255;
                    sum[3] += v.weight * h.weight * a;
                }
            uint8_t* q = out.Row(y) + 3 * size_t{x};
            for (int c = 0; c < 3; ++c) {
                // Dividing by the summed alpha undoes the weighting. Two equal taps, red 200 at
                // alpha 255 and red 0 at alpha 0, give 100 and 127.5, hence 200 again. Negative
                // lobes can take the alpha sum to zero or below, where the colour is set to 0.
                const double colour = sum[3] > 0 ? sum[c] * 255 / sum[3] : 0;
                q[c] = uint8_t(std::clamp(std::lround(colour), 0L, 255L));
            }
            if (src.HasAlpha())
                out.AlphaRow(y)[x] = uint8_t(std::clamp(std::lround(sum[3]), 0L, 255L));
        }
    return out;
}

// Such requests succeed and change nothing; they are not errors. The check compares with a second
// PatternImage, so it relies on equal arguments giving equal pictures.
TEST(Resample, LeavesThePictureAloneForAnEqualSizeOrASideBelowOne)
{
    const struct {
        int64_t width, height;
    } cases[] = {{20, 10}, {0, 10}, {20, 0}, {-1, 5}, {5, -7}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Image image = testsupport::PatternImage(20, 10, true);
        EXPECT_OK(image.Resample(c.width, c.height));
        EXPECT_EQ(testsupport::MaxDifference(image, testsupport::PatternImage(20, 10, true), true),
                  0);
    }
    // Resampling an image that holds no picture also succeeds, and it stays without one.
    Image empty;
    EXPECT_OK(empty.Resample(10, 10));
    EXPECT_FALSE(empty.IsValid());
}

// Checks sizes and the presence of alpha, not the pixels. The cases include sides of one pixel, a
// 200 to 1 shrink, and 9 x 9 to 300 x 2, which grows one axis while shrinking the other.
TEST(Resample, GivesTheAskedSizeFromTinyToExtremeShapes)
{
    const struct {
        uint32_t fromWidth, fromHeight, toWidth, toHeight;
    } cases[] = {
        {101, 75, 51, 38}, {40, 30, 100, 90}, {100, 100, 37, 61}, {97, 89, 13, 7},
        {1, 50, 1, 20},    {1, 1, 7, 5},      {50, 1, 3, 1},      {2000, 2, 10, 1},
        {3, 700, 2, 9},    {5, 5, 1, 1},      {9, 9, 300, 2},     {1, 3, 1000, 1},
    };
    for (bool alpha : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.fromWidth << " x " << c.fromHeight << " -> " << c.toWidth << " x "
                         << c.toHeight << (alpha ? " with alpha" : ""));
            Image image = testsupport::PatternImage(c.fromWidth, c.fromHeight, alpha);
            ASSERT_OK(image.Resample(c.toWidth, c.toHeight));
            EXPECT_EQ(image.Width(), c.toWidth);
            EXPECT_EQ(image.Height(), c.toHeight);
            EXPECT_EQ(image.HasAlpha(), alpha);
        }
}

// The target has 10000000000 pixels, a count that would wrap to 1410065408 in 32 bits. The refusal
// must come before the picture is touched.
TEST(Resample, RefusesATargetPastThePixelCapAndKeepsThePicture)
{
    Image image = testsupport::PatternImage(8, 8, false);
    EXPECT_STATUS(image.Resample(100000, 100000), imaging::ErrorCode::TooLarge, "resample: ");
    EXPECT_EQ(testsupport::MaxDifference(image, testsupport::PatternImage(8, 8, false), false), 0);
}

// No tolerance here, which is hardest at low alpha. At alpha 9 the channel 17 weighs in as 0.6;
// rounded to a whole 1 it would come back as 28, so weighted colours need fraction bits to return
// exactly.
TEST(Resample, KeepsAFlatColourExactlyFlatBothWays)
{
    const struct {
        uint32_t fromWidth, fromHeight, toWidth, toHeight;
    } sizes[] = {
        {64, 48, 32, 24}, {64, 48, 13, 45}, {10, 7, 77, 50}, {3, 1, 1, 9}, {33, 33, 5, 170}};
    for (int alpha : {-1, 255, 200, 9})
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message()
                         << s.fromWidth << " x " << s.fromHeight << " -> " << s.toWidth << " x "
                         << s.toHeight << ", alpha " << alpha);
            const imaging::Rgb colour{200, 17, 90};
            Image image = FlatImage(s.fromWidth, s.fromHeight, colour, alpha);
            ASSERT_OK(image.Resample(s.toWidth, s.toHeight));
            EXPECT_EQ(testsupport::MaxDifference(
                          image, FlatImage(s.toWidth, s.toHeight, colour, alpha), true),
                      0);
        }
}

TEST(Resample, AveragesAOnePixelCheckerboardToMidGreyWhenShrinking)
{
    // Shrinking by 2 or 4 puts as many black as white pixels under each inner output pixel.
    // Picking single pixels instead of averaging would give 0 or 255.
    for (uint32_t factor : {2u, 4u}) {
        SCOPED_TRACE(testing::Message() << "1/" << factor);
        Image image = GreyImage(96, 64, [](uint32_t x, uint32_t y) { return (x + y) % 2 * 255; });
        ASSERT_OK(image.Resample(96 / factor, 64 / factor));
        // The outermost pixels see the repeated edge, which is not balanced.
        for (uint32_t y = 1; y + 1 < image.Height(); ++y)
            for (uint32_t x = 1; x + 1 < image.Width(); ++x)
                ASSERT_NEAR(image.GetPixel(x, y).g, 127.5, 1) << x << ", " << y;
    }
}

TEST(Resample, RepeatsTheEdgePixelsSoAGradientKeepsItsEnds)
{
    for (uint32_t width : {60u, 33u, 16u}) {
        SCOPED_TRACE(testing::Message() << "to width " << width);
        // Sixteen steps of 17 run from 0 to exactly 255. The target widths 60 and 33 grow the row,
        // and 16 leaves the width alone so that only the height changes.
        Image image = GreyImage(16, 3, [](uint32_t x, uint32_t) { return x * 17; });
        ASSERT_OK(image.Resample(width, 5));
        for (uint32_t y = 0; y < image.Height(); ++y) {
            // At width 60 the first centre lies at -0.37. The repeated pixel 0 adds nothing and
            // pixel 1 has a negative weight, so the sum falls just below zero and has to clamp to
            // 0. The right end mirrors this at 255.
            EXPECT_EQ(image.GetPixel(0, y).r, 0);
            EXPECT_EQ(image.GetPixel(image.Width() - 1, y).r, 255);
        }
    }
    // Without the repetition the border would be pulled towards black.
    Image frame = GreyImage(
        9, 9, [](uint32_t x, uint32_t y) { return x < 2 || y < 2 || x > 6 || y > 6 ? 250 : 100; });
    // Output 0 is centred at -0.33 and reads source indices 0, 0, 0 and 1, so the frame's
    // two-pixel border is all it sees and 250 must come out unchanged.
    ASSERT_OK(frame.Resample(27, 27));
    EXPECT_EQ(frame.GetPixel(0, 0).r, 250);
    EXPECT_EQ(frame.GetPixel(26, 13).r, 250);
}

TEST(Resample, MatchesAPlainReferenceToWithinOneLevel)
{
    const struct {
        uint32_t fromWidth, fromHeight, toWidth, toHeight;
    } cases[] = {{5, 4, 9, 7},    {6, 6, 17, 11}, {13, 11, 5, 4},
                 {40, 9, 16, 20}, {31, 2, 7, 1},  {90, 5, 7, 23}};
    for (bool alpha : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.fromWidth << " x " << c.fromHeight << " -> " << c.toWidth << " x "
                         << c.toHeight << (alpha ? " with alpha" : ""));
            Image image = testsupport::PatternImage(c.fromWidth, c.fromHeight, alpha);
            // Computed first, because Resample replaces the picture in place.
            const Image expected = ReferenceResample(image, c.toWidth, c.toHeight);
            ASSERT_OK(image.Resample(c.toWidth, c.toHeight));
            for (uint32_t y = 0; y < c.toHeight; ++y)
                for (uint32_t x = 0; x < c.toWidth; ++x) {
                    const int a = alpha ? expected.AlphaRow(y)[x] : 255;
                    if (alpha) {
                        ASSERT_NEAR(image.AlphaRow(y)[x], a, 1) << x << ", " << y;
                    }
                    // Dividing by a small alpha magnifies rounding: half a level of weighted
                    // colour at alpha 15 grows to 8.5 levels. Pictures without alpha have 255 here
                    // and are checked in full.
                    if (a < 16)
                        continue;  // the colour of a nearly clear pixel is barely defined
                    const imaging::Rgb got = image.GetPixel(x, y);
                    const imaging::Rgb want = expected.GetPixel(x, y);
                    ASSERT_NEAR(got.r, want.r, 1) << x << ", " << y;
                    ASSERT_NEAR(got.g, want.g, 1) << x << ", " << y;
                    ASSERT_NEAR(got.b, want.b, 1) << x << ", " << y;
                }
        }
}

// The left half is green but fully transparent, the right half opaque red. Wherever the result has
// alpha, its colour must be exactly red, since green that leaked in would raise g or lower r.
// Pixels with zero alpha are not checked.
TEST(Resample, KeepsTheColourOfTransparentPixelsOutOfTheirNeighbours)
{
    Image image;
    ASSERT_OK(image.Allocate(12, 8, true));
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 12; ++x) {
            const bool opaque = x >= 6;
            image.SetPixel(x, y, opaque ? imaging::Rgb{255, 0, 0} : imaging::Rgb{0, 255, 0});
            image.AlphaRow(y)[x] = opaque ? 255 : 0;
        }
    ASSERT_OK(image.Resample(29, 5));
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 29; ++x)
            if (image.AlphaRow(y)[x] != 0) {
                ASSERT_EQ(image.GetPixel(x, y), (imaging::Rgb{255, 0, 0})) << x << ", " << y;
            }
}

}  // namespace
