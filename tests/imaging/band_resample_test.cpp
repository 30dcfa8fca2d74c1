// SPDX-License-Identifier: GPL-3.0-or-later
// The resampler pulling rows from a band source gives the bytes of the whole-picture resample.
#include <cstring>

#include <gtest/gtest.h>

#include "imaging/band.h"
#include "support/natural_picture.h"

// Sizes that take each kernel order (the width shrinking much more than the height takes the
// horizontal pass first), enlargements, one-pixel sides and strong reductions.
TEST(BandResample, GivesTheBytesOfTheWholePictureResample)
{
    const struct {
        uint32_t width, height, toWidth, toHeight;
    } cases[] = {{640, 480, 320, 240}, {640, 480, 37, 470}, {300, 200, 301, 199},
                 {97, 61, 250, 400},   {640, 480, 1, 1},    {640, 480, 640, 3},
                 {1, 300, 5, 17},      {1203, 805, 80, 53}, {64, 900, 64, 450}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " -> " +
                     std::to_string(c.toWidth) + "x" + std::to_string(c.toHeight));
        const imaging::Image source = testsupport::NaturalPicture(c.width, c.height);
        imaging::Image whole;
        ASSERT_TRUE(static_cast<bool>(source.ResampleTo(c.toWidth, c.toHeight, whole)));

        imaging::Status s;
        std::unique_ptr<imaging::BandSource> bands =
            imaging::ResampleBands(imaging::ImageBands(source), c.toWidth, c.toHeight, nullptr, s);
        ASSERT_TRUE(bands) << s.Message();
        imaging::Image streamed;
        ASSERT_TRUE(static_cast<bool>(imaging::AssembleBands(*bands, streamed, nullptr)));
        ASSERT_EQ(streamed.Width(), whole.Width());
        ASSERT_EQ(streamed.Height(), whole.Height());
        EXPECT_EQ(std::memcmp(streamed.Pixels(), whole.Pixels(), whole.RowBytes() * whole.Height()),
                  0);
    }
}

// A picture with alpha is left to the whole-picture resample, which alone knows whether any
// pixel is transparent.
TEST(BandResample, LeavesPicturesWithAlphaToTheWholeResample)
{
    const imaging::Image source = testsupport::NaturalPicture(32, 32, true);
    imaging::Status s;
    EXPECT_FALSE(imaging::ResampleBands(imaging::ImageBands(source), 16, 16, nullptr, s));
    EXPECT_EQ(s.Code(), imaging::ErrorCode::Unsupported);
}
