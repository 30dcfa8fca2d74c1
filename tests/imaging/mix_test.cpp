// SPDX-License-Identifier: GPL-3.0-or-later
// Laying a watermark over a picture: replacement, alpha compositing, clipping at every edge.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "imaging/image.h"
#include "support/test_data.h"

namespace {

using imaging::Image;
using imaging::Rgb;

// What Mix must leave at (x, y) of `target` for `overlay` placed at (left, top), worked out
// pixel by pixel from the definition.
Rgb Expected(const Image& target, const Image& overlay, int64_t left, int64_t top, uint32_t x,
             uint32_t y)
{
    const Rgb under = target.GetPixel(x, y);
    // Signed 64-bit arithmetic keeps a negative offset meaningful: with left = -4, target column 0
    // reads overlay column 4, and a pixel left of the overlay gives a negative ox instead of
    // wrapping round.
    const int64_t ox = int64_t{x} - left;
    const int64_t oy = int64_t{y} - top;
    if (ox < 0 || oy < 0 || ox >= overlay.Width() || oy >= overlay.Height())
        return under;
    const Rgb over = overlay.GetPixel(ox, oy);
    if (!overlay.HasAlpha())
        return over;
    const int a = overlay.AlphaRow(uint32_t(oy))[ox];
    // Adding 127 before dividing rounds to nearest. Alpha 0 gives back d and 255 gives s exactly;
    // s = 250, d = 10, a = 128 gives 33397 / 255 = 130.
    auto blend = [a](int s, int d) { return uint8_t((s * a + d * (255 - a) + 127) / 255); };
    return {blend(over.r, under.r), blend(over.g, under.g), blend(over.b, under.b)};
}

TEST(Mix, ComposesByAlphaOrReplacesAndCutsOffAtEveryEdge)
{
    // Half the range, so that x - left in Expected cannot overflow even when left is -kFar.
    constexpr int64_t kFar = std::numeric_limits<int64_t>::max() / 2;
    // Offsets for a 6 x 5 overlay on a 20 x 14 target. At x = 17 only overlay columns 0 to 2 land,
    // on 17 to 19; at x = -6 the last overlay column falls on -1, so nothing may change.
    const struct {
        const char* what;
        int64_t x, y;
    } cases[] = {
        {"inside", 3, 2},
        {"top-left corner", 0, 0},
        {"off the left", -4, 3},
        {"off the top", 5, -3},
        {"off the right", 17, 4},
        {"off the bottom", 2, 11},
        {"over every edge", -2, -1},
        {"just outside right", 20, 0},
        {"just outside left", -6, 0},
        {"just outside below", 0, 14},
        {"just outside above", 0, -5},
        {"far away", kFar, -kFar},
        {"far negative", -kFar, -kFar},
    };
    for (bool overlayAlpha : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (overlayAlpha ? ", alpha" : ""));
            const Image before = testsupport::PatternImage(20, 14, true);
            Image overlay = testsupport::PatternImage(6, 5, overlayAlpha);
            for (uint32_t y = 0; y < 5; ++y)
                for (uint32_t x = 0; x < 6; ++x)
                    overlay.SetPixel(x, y, {uint8_t(250 - x * 9), uint8_t(y * 40), 77});
            // Mix writes into its target, so it works on a copy and Expected still reads the
            // unmixed pixels from `before`.
            Image target;
            ASSERT_OK(before.Clone(target));
            target.Mix(overlay, c.x, c.y);
            for (uint32_t y = 0; y < 14; ++y)
                for (uint32_t x = 0; x < 20; ++x) {
                    ASSERT_EQ(target.GetPixel(x, y), Expected(before, overlay, c.x, c.y, x, y))
                        << x << ", " << y;
                    // The target's own alpha must survive, under the overlay as well as beside it.
                    ASSERT_EQ(target.AlphaRow(y)[x], before.AlphaRow(y)[x]) << x << ", " << y;
                }
        }
}

TEST(Mix, LeavesClearPixelsReplacesOpaqueOnesAndBlendsHalfWay)
{
    // The half-way row works out to {130, 100, 100}; its blue is 100 on both sides and so must not
    // move.
    const struct {
        const char* what;
        int alpha;  // -1: the overlay has no alpha plane
        Rgb expected;
    } cases[] = {
        {"transparent", 0, {10, 200, 100}},
        {"half",
         128,
         {(250 * 128 + 10 * 127 + 127) / 255, (0 * 128 + 200 * 127 + 127) / 255,
          (100 * 128 + 100 * 127 + 127) / 255}},
        {"opaque alpha", 255, {250, 0, 100}},
        {"no alpha", -1, {250, 0, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image target;
        ASSERT_OK(target.Allocate(3, 3, false));
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                target.SetPixel(x, y, {10, 200, 100});
        Image overlay;
        ASSERT_OK(overlay.Allocate(1, 1, c.alpha >= 0));
        overlay.SetPixel(0, 0, {250, 0, 100});
        // Same condition as in Allocate above: the alpha row is written only where a plane was
        // requested.
        if (c.alpha >= 0)
            overlay.AlphaRow(0)[0] = uint8_t(c.alpha);
        target.Mix(overlay, 1, 1);
        EXPECT_EQ(target.GetPixel(1, 1), c.expected);
        // The left neighbour of the single covered pixel shows that the overlay stays within its
        // own width.
        EXPECT_EQ(target.GetPixel(0, 1), (Rgb{10, 200, 100}));
        // An overlay with alpha must not give an alpha plane to a target that had none.
        EXPECT_FALSE(target.HasAlpha());
    }
}

TEST(Mix, IgnoresAnEmptyOverlayOrTarget)
{
    Image target = testsupport::PatternImage(4, 4, false);
    target.Mix(Image(), 0, 0);
    EXPECT_EQ(testsupport::MaxDifference(target, testsupport::PatternImage(4, 4, false), true), 0);
    Image empty;
    // With the roles swapped, an empty target must stay invalid and not take on the overlay's
    // size.
    empty.Mix(target, 0, 0);
    EXPECT_FALSE(empty.IsValid());
}

}  // namespace
