// SPDX-License-Identifier: GPL-3.0-or-later
// What the GIF and WebP animations share: the size check, the composition of frames on their
// canvas, and the choice of codec by content.
#include "imaging/animation.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/image_io.h"

namespace imaging {

// The canvas is checked before the frame count, so a size that is bad by itself is refused with
// CheckDimensions' own reason, and the product further down relies on both sides having passed
// that check.
Status CheckAnimationSize(const char* format, uint64_t width, uint64_t height, size_t frames,
                          uint64_t maxPixels)
{
    if (Status s = CheckDimensions(format, width, height, maxPixels); !s)
        return s;
    uint64_t pixels = 0;
    if (frames == 0)
        return Status::Fail(ErrorCode::Corrupt, std::string(format) + ": the file holds no frame");
    // A product that overflows 64 bits counts as too large rather than wrapping to a small number.
    // Exactly the cap passes: with 2^28 pixels allowed, a 4096 x 4096 canvas (2^24) may have 16
    // frames but not 17.
    if (!CheckedMul(width * height, uint64_t(frames), pixels) || pixels > maxPixels)
        return Status::Fail(ErrorCode::TooLarge,
                            std::string(format) + ": " + std::to_string(frames) + " frames of " +
                                std::to_string(width) + " x " + std::to_string(height) +
                                " pixels are more than the " + std::to_string(maxPixels) +
                                " pixels an animation may hold");
    return Status::Ok();
}

FrameComposer::FrameComposer(uint32_t width, uint32_t height)
    : m_width(width), m_height(height), m_canvas(size_t(width) * height * 4, 0)
{
}

// The canvas carries over from call to call, so frames must be drawn in file order. Each call
// saves what a Previous disposal will need, draws, copies the canvas out, and only then disposes.
Status FrameComposer::Draw(const uint8_t* rgba, size_t stride, int64_t x, int64_t y, uint32_t width,
                           uint32_t height, bool blend, Disposal disposal, uint64_t maxPixels,
                           Image& picture)
{
    // The part of the frame on the canvas.
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    // The sums are made in 64 bits, so a far offset cannot wrap. A 50 wide frame at x = -10 on a
    // 100 wide canvas gives x0 = 0 and x1 = 40: 160 bytes a row, read from 10 pixels into the
    // source.
    const int64_t x1 = std::min<int64_t>(x + width, m_width);
    const int64_t y1 = std::min<int64_t>(y + height, m_height);
    const bool visible = x0 < x1 && y0 < y1;
    const size_t rowBytes = size_t(m_width) * 4;
    const size_t spanBytes = visible ? size_t(x1 - x0) * 4 : 0;
    // This must come before the drawing overwrites the rectangle; rows are packed spanBytes apart,
    // as the restore below expects.
    if (visible && disposal == Disposal::Previous) {
        m_saved.resize(spanBytes * size_t(y1 - y0));
        for (int64_t row = y0; row < y1; ++row)
            std::memcpy(m_saved.data() + size_t(row - y0) * spanBytes,
                        m_canvas.data() + size_t(row) * rowBytes + size_t(x0) * 4, spanBytes);
    }
    for (int64_t row = y0; visible && row < y1; ++row) {
        const uint8_t* src = rgba + size_t(row - y) * stride + size_t(x0 - x) * 4;
        uint8_t* dst = m_canvas.data() + size_t(row) * rowBytes + size_t(x0) * 4;
        if (!blend) {
            std::memcpy(dst, src, spanBytes);
            continue;
        }
        for (int64_t col = x0; col < x1; ++col, src += 4, dst += 4) {
            const uint32_t a = src[3];
            if (a == 0)
                continue;
            // Over a fully clear pixel the source is copied whole, so its colour and alpha stay
            // exact.
            if (a == 255 || dst[3] == 0) {
                std::memcpy(dst, src, 4);
                continue;
            }
            // Over what is there, neither premultiplied.
            const uint32_t under = uint32_t(dst[3]) * (255 - a);
            // The weights are scaled by 255, so total is the resulting alpha times 255, and never
            // zero as a > 0 here. Colour 200 at alpha 128 over an opaque 100: under = 32385, total
            // = 65025, colour 150, alpha 255.
            const uint32_t total = a * 255 + under;
            for (int c = 0; c < 3; ++c)
                dst[c] = uint8_t((src[c] * a * 255 + dst[c] * under + total / 2) / total);
            dst[3] = uint8_t((total + 127) / 255);
        }
    }

    // The picture is taken before the disposal because it must show the frame itself. A frame
    // wholly off the canvas still yields a picture, the canvas unchanged.
    if (Status s = picture.Allocate(m_width, m_height, true, maxPixels); !s)
        return s;
    for (uint32_t row = 0; row < m_height; ++row) {
        const uint8_t* src = m_canvas.data() + size_t(row) * rowBytes;
        uint8_t* rgb = picture.Row(row);
        uint8_t* alpha = picture.AlphaRow(row);
        for (uint32_t col = 0; col < m_width; ++col, src += 4) {
            rgb[size_t(col) * 3] = src[0];
            rgb[size_t(col) * 3 + 1] = src[1];
            rgb[size_t(col) * 3 + 2] = src[2];
            alpha[col] = src[3];
        }
    }

    if (!visible)
        return Status::Ok();
    // Only the frame's visible rectangle is disposed of, not the whole canvas; with None the frame
    // stays for the next one to draw over.
    for (int64_t row = y0; row < y1; ++row) {
        uint8_t* dst = m_canvas.data() + size_t(row) * rowBytes + size_t(x0) * 4;
        if (disposal == Disposal::Background)
            std::memset(dst, 0, spanBytes);
        else if (disposal == Disposal::Previous)
            std::memcpy(dst, m_saved.data() + size_t(row - y0) * spanBytes, spanBytes);
    }
    return Status::Ok();
}

namespace {

// Takes both calls as callables so that only the one matching the detected type runs.
template <typename Gif, typename Webp>
Status ByContent(const uint8_t* data, size_t size, Gif gif, Webp webp)
{
    switch (DetectType(data, size)) {
    case ImageType::Gif:
        return gif();
    case ImageType::Webp:
        return webp();
    default:
        return Status::Fail(ErrorCode::Unsupported, "image: the file holds no animation");
    }
}

}  // namespace

Status ProbeFrames(const uint8_t* data, size_t size, AnimationInfo& info)
{
    return ByContent(
        data, size, [&] { return ProbeGifFrames(data, size, info); },
        [&] { return ProbeWebpFrames(data, size, info); });
}

Status DecodeFrames(const uint8_t* data, size_t size, const DecodeOptions& opt, Animation& out)
{
    return ByContent(
        data, size, [&] { return DecodeGifFrames(data, size, opt, out); },
        [&] { return DecodeWebpFrames(data, size, opt, out); });
}

Status EncodeFrames(const Animation& animation, ImageType type, const EncodeOptions& opt,
                    ByteWriter& out)
{
    // The caller names the type here, as there are no file bytes to detect it from.
    if (type == ImageType::Gif)
        return EncodeGifFrames(animation, opt, out);
    if (type == ImageType::Webp)
        return EncodeWebpFrames(animation, opt, out);
    return Status::Fail(ErrorCode::Unsupported,
                        std::string(FormatWord(type)) + ": animations are not written");
}

}  // namespace imaging
