// SPDX-License-Identifier: GPL-3.0-or-later
// Placing and blending the text watermark, and laying the image watermark.
#include "core/convert/watermark.h"

#include "core/convert/text_render.h"

void GetWatermarkPos(WatermarkAlign align, int64_t w, int64_t h, long offsetX, long offsetY,
                     const imaging::Image& picture, int64_t& x, int64_t& y)
{
    const int64_t width = picture.Width();
    const int64_t height = picture.Height();
    switch (align) {
    case ALIGN_TOP_RIGHT:
        x = width - w - offsetX;
        y = offsetY;
        break;
    case ALIGN_BOTTOM_LEFT:
        x = offsetX;
        y = height - h - offsetY;
        break;
    case ALIGN_BOTTOM_RIGHT:
        x = width - w - offsetX;
        y = height - h - offsetY;
        break;
    case ALIGN_CENTER:
        // Integer halves round toward zero, also for a box larger than the picture.
        x = offsetX + (width - w) / 2;
        y = offsetY + (height - h) / 2;
        break;
    default:
        x = offsetX;
        y = offsetY;
        break;
    }
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
}

void BlendTextMask(imaging::Image& picture, const TextMask& mask, int64_t x, int64_t y,
                   imaging::Rgb colour)
{
    if (!picture.IsValid() || mask.IsEmpty())
        return;
    const int64_t width = picture.Width();
    const int64_t height = picture.Height();
    for (uint32_t j = 0; j < mask.height; ++j) {
        const int64_t py = y + j;
        if (py < 0 || py >= height)
            continue;
        uint8_t* row = picture.Row(static_cast<uint32_t>(py));
        for (uint32_t i = 0; i < mask.width; ++i) {
            const int64_t px = x + i;
            if (px < 0 || px >= width || !mask.At(i, j))
                continue;
            uint8_t* p = row + px * 3;
            // 127, not 128, for the old value: the picture shows through slightly less than
            // half, so black on white gives 126 and white on white 254.
            p[0] = static_cast<uint8_t>((colour.r * 128 + p[0] * 127) >> 8);
            p[1] = static_cast<uint8_t>((colour.g * 128 + p[1] * 127) >> 8);
            p[2] = static_cast<uint8_t>((colour.b * 128 + p[2] * 127) >> 8);
        }
    }
}

imaging::Status DrawTextOnImage(imaging::Image& picture, int64_t x, int64_t y,
                                const std::string& text, imaging::Rgb colour,
                                const std::string& font)
{
    TextMask mask;
    if (imaging::Status s = RenderText(text, font, mask); !s)
        return s;
    BlendTextMask(picture, mask, x, y, colour);
    return imaging::Status::Ok();
}

void AddTextWatermark(imaging::Image& picture, const TextMask& mask, const ConvertParams& params)
{
    if (!picture.IsValid() || mask.IsEmpty())
        return;
    int64_t x = 0;
    int64_t y = 0;
    GetWatermarkPos(params.m_align, mask.width, mask.height, params.m_offsetX, params.m_offsetY,
                    picture, x, y);
    BlendTextMask(picture, mask, x, y, params.m_colour);
}

void AddImageWatermark(imaging::Image& picture, const imaging::Image& overlay,
                       const ConvertParams& params)
{
    if (!picture.IsValid() || !overlay.IsValid())
        return;
    int64_t x = 0;
    int64_t y = 0;
    GetWatermarkPos(params.m_align, overlay.Width(), overlay.Height(), params.m_offsetX,
                    params.m_offsetY, picture, x, y);
    picture.Mix(overlay, x, y);
}
