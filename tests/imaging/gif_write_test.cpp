// SPDX-License-Identifier: GPL-3.0-or-later
// GIF output: a picture of at most 256 colours exactly, a photograph through the palette maker,
// transparency as one colour, and the format's side limit.
#include <gtest/gtest.h>

#include "imaging/image_io.h"
#include "support/natural_picture.h"
#include "support/test_data.h"

namespace {

using imaging::Image;
using imaging::ImageType;

Image RoundTrip(const Image& picture, std::vector<uint8_t>* bytes = nullptr)
{
    imaging::MemoryWriter out;
    EXPECT_TRUE(static_cast<bool>(imaging::Encode(picture, ImageType::Gif, {}, out)));
    Image back;
    EXPECT_TRUE(static_cast<bool>(
        imaging::LoadMemory(out.Bytes().data(), out.Size(), ImageType::None, {}, back)));
    if (bytes)
        *bytes = out.Bytes();
    return back;
}

TEST(GifWrite, KeepsUpTo256ColoursExactlyAndMakesAPaletteForMore)
{
    // 256 colours, every one used: exact, no dithering.
    Image palette;
    ASSERT_TRUE(palette.Allocate(64, 64, false));
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const uint8_t i = uint8_t((y * 64 + x) % 256);
            palette.SetPixel(x, y, {i, uint8_t(255 - i), uint8_t(i * 7)});
        }
    const Image exact = RoundTrip(palette);
    ASSERT_TRUE(exact.IsValid());
    EXPECT_EQ(testsupport::MaxDifference(palette, exact, false), 0);

    // A photograph: the palette maker's 256 colours, close to the picture.
    const Image photo = testsupport::NaturalPicture(320, 240, false);
    const Image made = RoundTrip(photo);
    ASSERT_TRUE(made.IsValid());
    EXPECT_GT(testsupport::Psnr(photo, made), 30.0);
}

TEST(GifWrite, TransparencyBecomesOneTransparentColour)
{
    Image picture;
    ASSERT_TRUE(picture.Allocate(4, 1, true));
    const uint8_t alpha[] = {0, 127, 128, 255};
    for (uint32_t x = 0; x < 4; ++x) {
        picture.SetPixel(x, 0, {200, 10, uint8_t(60 * x)});
        picture.AlphaRow(0)[x] = alpha[x];
    }
    const Image back = RoundTrip(picture);
    ASSERT_TRUE(back.IsValid());
    ASSERT_TRUE(back.HasAlpha());
    // Below half opacity: transparent; from half on: opaque, its colour kept.
    EXPECT_EQ(back.AlphaRow(0)[0], 0);
    EXPECT_EQ(back.AlphaRow(0)[1], 0);
    EXPECT_EQ(back.AlphaRow(0)[2], 255);
    EXPECT_EQ(back.AlphaRow(0)[3], 255);
    EXPECT_EQ(back.GetPixel(3, 0), (imaging::Rgb{200, 10, 180}));
    // A photograph with transparency goes through the palette maker the same way.
    const Image photo = testsupport::NaturalPicture(200, 150, true);
    const Image made = RoundTrip(photo);
    ASSERT_TRUE(made.HasAlpha());
    for (uint32_t y = 0; y < 150; y += 7)
        for (uint32_t x = 0; x < 200; x += 7)
            ASSERT_EQ(made.AlphaRow(y)[x], photo.AlphaRow(y)[x] < 128 ? 0 : 255) << x << "," << y;
}

TEST(GifWrite, OtherReadersReadItAndTheSideLimitIsTheFormats)
{
    std::vector<uint8_t> bytes;
    RoundTrip(testsupport::NaturalPicture(90, 60, true), &bytes);
    const std::string path = testing::TempDir() + "gif_write_other_readers.gif";
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    EXPECT_EQ(testsupport::CommandOutput("identify -format '%m %w %h %A' '" + path + "'"),
              "GIF 90 60 True");
    Image wide;
    ASSERT_TRUE(wide.Allocate(70000, 1, false));
    imaging::MemoryWriter out;
    const imaging::Status s = imaging::Encode(wide, ImageType::Gif, {}, out);
    EXPECT_EQ(s.Code(), imaging::ErrorCode::TooLarge);
    EXPECT_NE(s.Message().find("65535"), std::string::npos) << s.Message();
}

}  // namespace
