// SPDX-License-Identifier: GPL-3.0-or-later
// Turning pictures upright as their Orientation tag says, the one map the JPEG and TIFF readers
// share.
#include <string>

#include <gtest/gtest.h>

#include "imaging/exif_orientation.h"
#include "support/test_data.h"

namespace {

// The JPEG and TIFF readers turn pictures upright through one map; each orientation moves the
// stored top-left, top-right and bottom-left corners where the tag's name says.
TEST(Orientation, EachTagValueMovesTheCornersWhereItsNameSays)
{
    const uint32_t w = 3, h = 2;
    const imaging::Rgb topLeft{10, 0, 0}, topRight{20, 0, 0}, bottomLeft{30, 0, 0};
    const struct {
        int orientation;
        uint32_t uprightWidth;
        // Where the stored corners land, as (x, y) in the upright picture.
        int topLeft[2], topRight[2], bottomLeft[2];
    } cases[] = {
        {1, 3, {0, 0}, {2, 0}, {0, 1}}, {2, 3, {2, 0}, {0, 0}, {2, 1}},
        {3, 3, {2, 1}, {0, 1}, {2, 0}}, {4, 3, {0, 1}, {2, 1}, {0, 0}},
        {5, 2, {0, 0}, {0, 2}, {1, 0}}, {6, 2, {1, 0}, {1, 2}, {0, 0}},
        {7, 2, {1, 2}, {1, 0}, {0, 2}}, {8, 2, {0, 2}, {0, 0}, {1, 2}},
        {0, 3, {0, 0}, {2, 0}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        imaging::Image image;
        ASSERT_OK(image.Allocate(w, h, true));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                image.SetPixel(x, y, {0, 0, 0});
        image.SetPixel(0, 0, topLeft);
        image.SetPixel(w - 1, 0, topRight);
        image.SetPixel(0, h - 1, bottomLeft);
        image.AlphaRow(0)[0] = 7;
        ASSERT_OK(imaging::TurnUpright(c.orientation, image));
        EXPECT_EQ(image.Width(), c.uprightWidth);
        EXPECT_EQ(image.Width() * image.Height(), w * h);
        EXPECT_EQ(image.GetPixel(c.topLeft[0], c.topLeft[1]), topLeft);
        EXPECT_EQ(image.GetPixel(c.topRight[0], c.topRight[1]), topRight);
        EXPECT_EQ(image.GetPixel(c.bottomLeft[0], c.bottomLeft[1]), bottomLeft);
        EXPECT_EQ(image.AlphaRow(c.topLeft[1])[c.topLeft[0]], 7);
    }
}

}  // namespace
