// SPDX-License-Identifier: GPL-3.0-or-later
// Animations: frames composed as viewers show them, kept from GIF to WebP and back with their
// delays and loop count, and files whose frames would not fit in memory refused or cut.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/mux.h>

#include <string>
#include <vector>

#include "imaging/animation.h"
#include "imaging/codecs.h"
#include "imaging/image_io.h"
#include "support/natural_picture.h"
#include "support/test_data.h"

namespace {

using imaging::Animation;
using imaging::Image;
using imaging::ImageType;
using imaging::Rgb;

// Five frames of 40 x 30: a red square moving over blue, the third frame with a transparent
// corner, each shown 10 ms longer than the one before.
Animation MovingSquare()
{
    Animation animation;
    animation.width = 40;
    animation.height = 30;
    animation.loopCount = 3;
    for (uint32_t f = 0; f < 5; ++f) {
        imaging::AnimationFrame frame;
        frame.delayMs = 30 + 10 * f;
        EXPECT_TRUE(frame.image.Allocate(40, 30, true));
        for (uint32_t y = 0; y < 30; ++y)
            for (uint32_t x = 0; x < 40; ++x) {
                const bool square = x >= 4 + 6 * f && x < 12 + 6 * f && y >= 10 && y < 18;
                frame.image.SetPixel(x, y, square ? Rgb{220, 20, 30} : Rgb{10, 40, 200});
                frame.image.AlphaRow(y)[x] = f == 2 && x < 5 && y < 5 ? 0 : 255;
            }
        animation.frames.push_back(std::move(frame));
    }
    return animation;
}

// The largest difference of colour over the pixels opaque in `a`, 256 when the alpha differs.
int OpaqueDifference(const Image& a, const Image& b)
{
    int most = 0;
    for (uint32_t y = 0; y < a.Height(); ++y)
        for (uint32_t x = 0; x < a.Width(); ++x) {
            const bool clearA = a.HasAlpha() && a.AlphaRow(y)[x] < 128;
            const bool clearB = b.HasAlpha() && b.AlphaRow(y)[x] < 128;
            if (clearA != clearB)
                return 256;
            if (clearA)
                continue;
            const Rgb p = a.GetPixel(x, y), q = b.GetPixel(x, y);
            most = std::max({most, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    return most;
}

// The same transparent pixels, and the same colours: exactly, or as a lossy encoder keeps them
// (a few levels on average; the edges of a red square on blue lose more to the colour planes'
// half resolution).
void ExpectClose(const Image& source, const Image& back, bool exact, double meanLimit = 4.0)
{
    const int most = OpaqueDifference(source, back);
    if (exact) {
        EXPECT_EQ(most, 0);
        return;
    }
    EXPECT_LT(most, 256) << "transparency differs";
    EXPECT_LE(testsupport::MeanDifference(source, back), meanLimit);
}

TEST(Animation, FramesDelaysAndLoopCountSurviveEachWriter)
{
    const Animation source = MovingSquare();
    const struct {
        ImageType type;
        bool lossless;
    } cases[] = {{ImageType::Gif, false}, {ImageType::Webp, true}, {ImageType::Webp, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(imaging::FormatWord(c.type)) + (c.lossless ? " lossless" : ""));
        imaging::EncodeOptions options;
        options.lossless = c.lossless;
        imaging::MemoryWriter out;
        ASSERT_TRUE(static_cast<bool>(imaging::EncodeFrames(source, c.type, options, out)));
        Animation back;
        const imaging::Status s = imaging::DecodeFrames(out.Bytes().data(), out.Size(), {}, back);
        ASSERT_TRUE(static_cast<bool>(s)) << s.Message();
        ASSERT_EQ(back.frames.size(), source.frames.size());
        EXPECT_EQ(back.width, 40u);
        EXPECT_EQ(back.height, 30u);
        EXPECT_EQ(back.loopCount, 3u);
        for (size_t f = 0; f < source.frames.size(); ++f) {
            EXPECT_EQ(back.frames[f].delayMs, source.frames[f].delayMs) << f;
            ExpectClose(source.frames[f].image, back.frames[f].image,
                        c.lossless || c.type == ImageType::Gif);
        }
        // A still picture of the file is its first frame.
        Image first;
        ASSERT_TRUE(static_cast<bool>(
            imaging::LoadMemory(out.Bytes().data(), out.Size(), ImageType::None, {}, first)));
        ExpectClose(source.frames[0].image, first, c.lossless || c.type == ImageType::Gif);
    }
}

TEST(Animation, PhotographicFramesShareOnePaletteInAGif)
{
    // Frames of more than 256 colours: one palette for all, each frame close to its source.
    Animation source = MovingSquare();
    const Image photo = testsupport::NaturalPicture(60, 30, false);
    for (size_t f = 0; f < source.frames.size(); ++f)
        for (uint32_t y = 0; y < 30; ++y)
            for (uint32_t x = 0; x < 40; ++x)
                source.frames[f].image.SetPixel(x, y, photo.GetPixel(x + 4 * f, y));
    imaging::MemoryWriter out;
    ASSERT_TRUE(static_cast<bool>(imaging::EncodeGifFrames(source, {}, out)));
    Animation back;
    ASSERT_TRUE(
        static_cast<bool>(imaging::DecodeGifFrames(out.Bytes().data(), out.Size(), {}, back)));
    ASSERT_EQ(back.frames.size(), 5u);
    for (size_t f = 0; f < 5; ++f)
        ExpectClose(source.frames[f].image, back.frames[f].image, false, 5.0);
}

TEST(Animation, FramesOfFewColoursEachStayExactInAGif)
{
    // 200 colours in each frame, 1000 in all: each frame keeps its own exactly.
    Animation source = MovingSquare();
    for (size_t f = 0; f < source.frames.size(); ++f)
        for (uint32_t y = 0; y < 30; ++y)
            for (uint32_t x = 0; x < 40; ++x) {
                const uint32_t i = (y * 40 + x) % 200;
                source.frames[f].image.SetPixel(x, y, {uint8_t(i), uint8_t(50 * f), uint8_t(x)});
            }
    imaging::MemoryWriter out;
    ASSERT_TRUE(static_cast<bool>(imaging::EncodeGifFrames(source, {}, out)));
    Animation back;
    ASSERT_TRUE(
        static_cast<bool>(imaging::DecodeGifFrames(out.Bytes().data(), out.Size(), {}, back)));
    ASSERT_EQ(back.frames.size(), 5u);
    for (size_t f = 0; f < 5; ++f)
        ExpectClose(source.frames[f].image, back.frames[f].image, true);
}

// A GIF made with giflib itself, for what our writer never writes.
struct GifFrame {
    int left, top, width, height;
    std::vector<uint8_t> indices;
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    int delayCs = 0;
};

int AppendBytes(GifFileType* gif, const GifByteType* data, int n)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + n);
    return n;
}

// A frame of one pixel of colour 1, left in place.
GifFrame Dot(int left, int top)
{
    return {left, top, 1, 1, {}, DISPOSAL_UNSPECIFIED, NO_TRANSPARENT_COLOR, 0};
}

std::vector<uint8_t> MakeGif(int width, int height, const std::vector<GifFrame>& frames)
{
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendBytes, &error);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 2, 0, map), GIF_OK);
    for (const GifFrame& f : frames) {
        GraphicsControlBlock control{};
        control.DisposalMode = f.disposal;
        control.TransparentColor = f.transparent;
        control.DelayTime = f.delayCs;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr), GIF_OK);
        std::vector<GifPixelType> line(f.width);
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x)
                line[x] = f.indices.empty() ? 1 : f.indices[size_t(y) * f.width + x];
            EXPECT_EQ(EGifPutLine(gif, line.data(), f.width), GIF_OK);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return bytes;
}

TEST(Animation, GifDisposalAndAFrameWiderThanTheScreenAreComposed)
{
    std::vector<uint8_t> wide(10, 0);
    wide[0] = 2;  // green, then transparent past the screen's edge
    const std::vector<uint8_t> bytes =
        MakeGif(8, 4,
                {{0, 0, 8, 4, {}, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, 5},
                 {1, 1, 2, 2, {2, 2, 2, 2}, DISPOSE_PREVIOUS, NO_TRANSPARENT_COLOR, 6},
                 {4, 1, 2, 2, {3, 3, 3, 3}, DISPOSE_BACKGROUND, NO_TRANSPARENT_COLOR, 7},
                 {0, 3, 10, 1, wide, DISPOSE_DO_NOT, 0, 8}});
    Animation back;
    const imaging::Status s = imaging::DecodeGifFrames(bytes.data(), bytes.size(), {}, back);
    ASSERT_TRUE(static_cast<bool>(s)) << s.Message();
    ASSERT_EQ(back.frames.size(), 4u);
    EXPECT_EQ(back.width, 8u);  // cut to the screen
    EXPECT_EQ(back.loopCount, 1u);
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    EXPECT_EQ(back.frames[1].image.GetPixel(1, 1), green);
    EXPECT_EQ(back.frames[2].image.GetPixel(1, 1), red);  // the green square put back
    EXPECT_EQ(back.frames[2].image.GetPixel(4, 1), blue);
    EXPECT_EQ(back.frames[3].image.AlphaRow(1)[4], 0);  // the blue square cleared
    EXPECT_EQ(back.frames[3].image.AlphaRow(1)[3], 255);
    EXPECT_EQ(back.frames[3].image.GetPixel(0, 3), green);
    EXPECT_EQ(back.frames[3].image.GetPixel(7, 3), red);  // transparent: what was there
    for (size_t f = 0; f < 4; ++f)
        EXPECT_EQ(back.frames[f].delayMs, 50 + 10 * f);
}

TEST(Animation, FramesPastThePixelCapAreRefusedAndAVastScreenIsCut)
{
    // 10,000 frames of one pixel: on a 2 x 2 screen they are read; in two corners of a
    // 400 x 400 screen they would be 1.6 gigapixels, and are refused before any is decoded.
    std::vector<GifFrame> many, apart;
    for (int f = 0; f < 10000; ++f) {
        many.push_back(Dot(f % 2, 0));
        apart.push_back(Dot(f % 2 ? 399 : 0, f % 2 ? 399 : 0));
    }
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t width, height;  // 0: refused
        size_t frames;
    } cases[] = {
        {"10,000 frames", MakeGif(2, 2, many), 2, 2, 10000},
        {"10,000 frames far apart", MakeGif(400, 400, apart), 0, 0, 0},
        {"a vast screen with two pixels far apart",
         MakeGif(65535, 65535, {Dot(0, 0), Dot(65534, 65534)}), 0, 0, 0},
        {"a vast screen with two pixels side by side",
         MakeGif(65535, 65535, {Dot(7, 9), Dot(8, 9)}), 2, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        imaging::AnimationInfo info;
        Animation back;
        const imaging::Status s = imaging::DecodeFrames(c.bytes.data(), c.bytes.size(), {}, back);
        if (c.width == 0) {
            EXPECT_EQ(s.Code(), imaging::ErrorCode::TooLarge) << s.Message();
            EXPECT_EQ(s.Message().rfind("gif: ", 0), 0u) << s.Message();
            EXPECT_TRUE(back.frames.empty());
            continue;
        }
        ASSERT_TRUE(static_cast<bool>(s)) << s.Message();
        ASSERT_TRUE(static_cast<bool>(imaging::ProbeFrames(c.bytes.data(), c.bytes.size(), info)));
        EXPECT_EQ(info.frames, c.frames);
        ASSERT_EQ(back.frames.size(), c.frames);
        EXPECT_EQ(back.frames.back().image.Width(), c.width);
        EXPECT_EQ(back.frames.back().image.Height(), c.height);
    }
    EXPECT_LT(MakeGif(65535, 65535, {Dot(0, 0), Dot(65534, 65534)}).size(), 140u);
}

TEST(Animation, AVastWebpCanvasIsCutToItsFrames)
{
    // Two frames of 1 x 1 on a canvas of 16383 x 16383, a quarter of the pixel cap each.
    Image dot;
    ASSERT_TRUE(dot.Allocate(1, 1, false));
    dot.SetPixel(0, 0, {9, 99, 199});
    imaging::MemoryWriter still;
    imaging::EncodeOptions lossless;
    lossless.lossless = true;
    ASSERT_TRUE(static_cast<bool>(imaging::EncodeWebp(dot, lossless, still)));
    WebPMux* mux = WebPMuxNew();
    ASSERT_EQ(WebPMuxSetCanvasSize(mux, 16383, 16383), WEBP_MUX_OK);
    const WebPMuxAnimParams forever{0, 0};
    ASSERT_EQ(WebPMuxSetAnimationParams(mux, &forever), WEBP_MUX_OK);
    for (int f = 0; f < 2; ++f) {
        WebPMuxFrameInfo frame{};
        frame.bitstream = {still.Bytes().data(), still.Size()};
        frame.x_offset = 100 + 2 * f;
        frame.y_offset = 100;
        frame.duration = 70;
        frame.id = WEBP_CHUNK_ANMF;
        frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
        frame.blend_method = WEBP_MUX_NO_BLEND;
        ASSERT_EQ(WebPMuxPushFrame(mux, &frame, 1), WEBP_MUX_OK);
    }
    WebPData file;
    ASSERT_EQ(WebPMuxAssemble(mux, &file), WEBP_MUX_OK);
    WebPMuxDelete(mux);
    Animation back;
    const imaging::Status s = imaging::DecodeWebpFrames(file.bytes, file.size, {}, back);
    WebPDataClear(&file);
    ASSERT_TRUE(static_cast<bool>(s)) << s.Message();
    ASSERT_EQ(back.frames.size(), 2u);
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 1u);
    EXPECT_EQ(back.frames[1].image.GetPixel(2, 0), (Rgb{9, 99, 199}));
    EXPECT_EQ(back.frames[1].delayMs, 70u);
}

}  // namespace
