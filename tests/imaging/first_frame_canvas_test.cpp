// SPDX-License-Identifier: GPL-3.0-or-later
// A GIF's logical screen and an animated WebP's canvas: kept around the first frame while they
// are modest, left out when a tiny file claims a canvas thousands of times its frame.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "imaging/image_io.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutLe(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A GIF whose screen is width x height and whose only image is one red pixel at (left, top).
Bytes OnePixelGif(uint32_t width, uint32_t height, uint32_t left, uint32_t top)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe(b, width, 2);
    PutLe(b, height, 2);
    b.insert(b.end(), {0x80, 0, 0, 255, 0, 0, 0, 0, 255});  // two colours: red, blue
    b.push_back(0x2c);
    PutLe(b, left, 2);
    PutLe(b, top, 2);
    PutLe(b, 1, 2);
    PutLe(b, 1, 2);
    b.push_back(0);
    // Codes of 3 bits from the least significant: clear (4), index 0, end (5).
    b.insert(b.end(), {2, 2, 0x44, 0x01, 0, 0x3b});
    return b;
}

// An animated WebP of a canvas of width x height whose first frame is our encoder's 2 x 2
// picture at (left, top), both even.
Bytes TinyFrameWebp(uint32_t width, uint32_t height, uint32_t left, uint32_t top)
{
    imaging::MemoryWriter still;
    EXPECT_OK(imaging::EncodeWebp(testsupport::PatternImage(2, 2, false), {}, still));
    const Bytes frame(still.Bytes().begin() + 12, still.Bytes().end());  // its VP8 chunk
    Bytes vp8x = {'V', 'P', '8', 'X', 10, 0, 0, 0, 0x02, 0, 0, 0};
    PutLe(vp8x, width - 1, 3);
    PutLe(vp8x, height - 1, 3);
    Bytes anim = {'A', 'N', 'I', 'M', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes anmf = {'A', 'N', 'M', 'F'};
    PutLe(anmf, uint32_t(16 + frame.size()), 4);
    PutLe(anmf, left / 2, 3);
    PutLe(anmf, top / 2, 3);
    PutLe(anmf, 1, 3);
    PutLe(anmf, 1, 3);
    PutLe(anmf, 100, 3);
    anmf.push_back(0);
    anmf.insert(anmf.end(), frame.begin(), frame.end());
    Bytes body = {'W', 'E', 'B', 'P'};
    for (const Bytes* chunk : {&vp8x, &anim, &anmf})
        body.insert(body.end(), chunk->begin(), chunk->end());
    Bytes file = {'R', 'I', 'F', 'F'};
    PutLe(file, uint32_t(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST(FirstFrameCanvas, AHugeCanvasAroundATinyFrameIsLeftOutAModestOneKept)
{
    const struct {
        const char* what;
        Bytes file;
        uint32_t width, height;   // of the picture
        uint32_t frameX, frameY;  // where the frame's first pixel lands
    } cases[] = {
        {"gif: 16384 x 16384 screen, one pixel", OnePixelGif(16384, 16384, 9000, 9000), 1, 1, 0, 0},
        {"gif: 100 x 80 screen, one pixel", OnePixelGif(100, 80, 10, 20), 100, 80, 10, 20},
        {"webp: 16383 x 16383 canvas, 2 x 2 frame", TinyFrameWebp(16383, 16383, 100, 200), 2, 2, 0,
         0},
        {"webp: 64 x 32 canvas, 2 x 2 frame", TinyFrameWebp(64, 32, 10, 20), 64, 32, 10, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.file.size(), 1024u);
        imaging::Image image;
        ASSERT_OK(
            imaging::LoadMemory(c.file.data(), c.file.size(), imaging::ImageType::None, {}, image));
        EXPECT_EQ(image.Width(), c.width);
        EXPECT_EQ(image.Height(), c.height);
        ASSERT_TRUE(image.Width() > c.frameX && image.Height() > c.frameY);
        if (image.HasAlpha()) {
            EXPECT_EQ(image.AlphaRow(c.frameY)[c.frameX], 255);
            if (c.frameX > 0) {
                EXPECT_EQ(image.AlphaRow(0)[0], 0);  // the margin is transparent
            }
        }
        EXPECT_GT(image.Row(c.frameY)[c.frameX * 3], 0) << "the frame's pixel is not there";
    }
}

}  // namespace
