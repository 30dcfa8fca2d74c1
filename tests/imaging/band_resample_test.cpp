// SPDX-License-Identifier: GPL-3.0-or-later
// The resampler pulling rows from a band source gives the bytes of the whole-picture resample.
#include <cstring>

#include <gtest/gtest.h>

#include "imaging/band.h"
#include "imaging/exif_orientation.h"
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

// A stored picture resized and turned in bands is the whole picture turned upright and resized,
// byte for byte, for every orientation and either order of the passes.
TEST(BandResample, TurnsAsTheWholePictureTurnsThenResizes)
{
    const struct {
        uint32_t width, height, toWidth, toHeight;  // stored; upright
    } cases[] = {{64, 48, 20, 30},
                 {200, 90, 13, 170},
                 {90, 200, 170, 13},
                 {33, 21, 21, 33},
                 {120, 80, 61, 45}};
    for (const auto& c : cases) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " -> " +
                         std::to_string(c.toWidth) + "x" + std::to_string(c.toHeight) +
                         " orientation " + std::to_string(orientation));
            const imaging::Image stored = testsupport::NaturalPicture(c.width, c.height);
            imaging::Image upright;
            ASSERT_TRUE(static_cast<bool>(stored.Clone(upright)));
            ASSERT_TRUE(static_cast<bool>(imaging::TurnUpright(orientation, upright)));
            imaging::Image whole;
            ASSERT_TRUE(static_cast<bool>(upright.ResampleTo(c.toWidth, c.toHeight, whole)));

            struct Turned final : imaging::BandSource {
                std::unique_ptr<imaging::BandSource> inner;
                imaging::BandInfo info;
                const imaging::BandInfo& Info() const override { return info; }
                imaging::Status ReadRows(uint32_t n, uint8_t* const* rgb,
                                         uint8_t* const* a) override
                {
                    return inner->ReadRows(n, rgb, a);
                }
            } source;
            source.inner = imaging::ImageBands(stored);
            source.info = source.inner->Info();
            source.info.orientation = orientation;
            imaging::Image streamed;
            ASSERT_TRUE(static_cast<bool>(imaging::ResampleTurnedBands(
                source, c.toWidth, c.toHeight, streamed, nullptr, nullptr)));
            ASSERT_EQ(streamed.Width(), whole.Width());
            ASSERT_EQ(streamed.Height(), whole.Height());
            EXPECT_EQ(
                std::memcmp(streamed.Pixels(), whole.Pixels(), whole.RowBytes() * whole.Height()),
                0);
        }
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
