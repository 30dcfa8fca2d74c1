// SPDX-License-Identifier: GPL-3.0-or-later
// Placing and blending the text watermark, and laying the image watermark.
#include "core/convert/watermark.h"

#include <algorithm>
#include <cmath>

#include "core/convert/text_render.h"

void GetWatermarkPos(WatermarkAlign align, int64_t w, int64_t h, long offsetX, long offsetY,
                     const imaging::Image& picture, int64_t& x, int64_t& y)
{
    // Only the picture's dimensions matter for the placement, so its pixels are neither read nor
    // changed here.
    GetWatermarkPosOnSize(align, w, h, offsetX, offsetY, picture.Width(), picture.Height(), x, y);
}

void GetWatermarkPosOnSize(WatermarkAlign align, int64_t w, int64_t h, long offsetX, long offsetY,
                           int64_t width, int64_t height, int64_t& x, int64_t& y)
{
    switch (align) {
    case ALIGN_TOP_RIGHT:
        // A positive offset pushes the box inwards from the right edge: width 800, w 200 and
        // offsetX 10 give x = 590.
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
    case ALIGN_TOP:
        x = (width - w) / 2;
        y = offsetY;
        break;
    case ALIGN_BOTTOM:
        x = (width - w) / 2;
        y = height - h - offsetY;
        break;
    case ALIGN_LEFT:
        x = offsetX;
        y = (height - h) / 2;
        break;
    case ALIGN_RIGHT:
        x = width - w - offsetX;
        y = (height - h) / 2;
        break;
    // The top-left alignment lands here, and so does any value without a case of its own.
    default:
        x = offsetX;
        y = offsetY;
        break;
    }
    // A box larger than the picture, or a negative offset, can put the corner outside. With width
    // 100, w 300 and no offset, right alignment gives -200, which becomes 0, so the box's left
    // part is what shows.
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
}

void BlendTextMask(imaging::Image& picture, const TextMask& mask, int64_t x, int64_t y,
                   imaging::Rgb colour)
{
    // 127, not 128, for the old value: the picture shows through slightly less than half, so
    // black on white gives 126 and white on white 254.
    BlendTextMask(picture, mask, x, y, colour, -1, colour);
}

imaging::Status DrawTextOnImage(imaging::Image& picture, int64_t x, int64_t y,
                                const std::string& text, imaging::Rgb colour,
                                const std::string& font)
{
    TextMask mask;
    // The text is rendered before the picture is touched, so a failure returns with the picture
    // unchanged.
    if (imaging::Status s = RenderText(text, font, mask); !s)
        return s;
    BlendTextMask(picture, mask, x, y, colour);
    return imaging::Status::Ok();
}

namespace {

// The text's opacity as the blend takes it: the half strength of old for the default and 50.
int TextOpacity(const ConvertParams& params)
{
    const int opacity = params.m_mark.opacity;
    // 50 has to share the path of the default because the general formula differs slightly: it
    // would take a = 128 and keep white on white at 255, where the half-strength blend gives 254.
    return opacity < 0 || opacity == 50 ? -1 : std::clamp(opacity, 0, 100);
}

uint8_t Blend(uint32_t colour, uint32_t old, uint32_t a)
{
    // Adding 127 before dividing by 255 rounds to the nearest value. `a` must not exceed 255, or
    // the unsigned 255 - a would wrap. Black over white at a = 128 gives (255 * 127 + 127) / 255 =
    // 127.
    return static_cast<uint8_t>((colour * a + old * (255 - a) + 127) / 255);
}

}  // namespace

void BlendTextMask(imaging::Image& picture, const TextMask& mask, int64_t x, int64_t y,
                   imaging::Rgb colour, int opacity, imaging::Rgb edge)
{
    if (!picture.IsValid() || mask.IsEmpty())
        return;
    const bool half = opacity < 0;
    // Per cent becomes 0 to 255, rounded: 30 gives (7650 + 50) / 100 = 77. In half mode `a` is not
    // used, so its 0 must not trigger the early return below.
    const uint32_t a = half ? 0 : uint32_t(std::clamp(opacity, 0, 100) * 255 + 50) / 100;
    if (!half && a == 0)
        return;
    const int64_t width = picture.Width();
    const int64_t height = picture.Height();
    // Columns are clipped once for all rows. With x = -5 the loop starts at picture column 0 and
    // reads mask column 5; a mask wholly outside leaves an empty range.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t right = std::min<int64_t>(x + mask.width, width);
    for (uint32_t j = 0; j < mask.height; ++j) {
        const int64_t py = y + j;
        if (py < 0 || py >= height)
            continue;
        uint8_t* row = picture.Row(static_cast<uint32_t>(py));
        const uint8_t* flags = mask.isText.data() + size_t{j} * mask.width;
        for (int64_t px = left; px < right; ++px) {
            const uint8_t flag = flags[px - x];
            if (flag == 0)
                continue;
            // Any non-zero flag other than 2 counts as text and takes the main colour.
            const imaging::Rgb& c = flag == 2 ? edge : colour;
            uint8_t* p = row + px * 3;
            if (half) {
                // The weights add up to 255 while the shift divides by 256, so the result stays at
                // or below 254 and cannot overflow the byte.
                p[0] = static_cast<uint8_t>((c.r * 128 + p[0] * 127) >> 8);
                p[1] = static_cast<uint8_t>((c.g * 128 + p[1] * 127) >> 8);
                p[2] = static_cast<uint8_t>((c.b * 128 + p[2] * 127) >> 8);
            } else {
                p[0] = Blend(c.r, p[0], a);
                p[1] = Blend(c.g, p[1], a);
                p[2] = Blend(c.b, p[2], a);
            }
        }
    }
}

void MixAtOpacity(imaging::Image& picture, const imaging::Image& overlay, int64_t x, int64_t y,
                  int opacity)
{
    // Full opacity is handed over before the checks and clipping below, which serve only the
    // weaker blends.
    if (opacity >= 100) {
        picture.Mix(overlay, x, y);
        return;
    }
    // Zero and negative opacity draw nothing here, unlike in BlendTextMask, where a negative value
    // means half strength. Callers therefore have to translate the default first.
    if (!picture.IsValid() || !overlay.IsValid() || opacity <= 0)
        return;
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(x + overlay.Width(), picture.Width());
    const int64_t bottom = std::min<int64_t>(y + overlay.Height(), picture.Height());
    for (int64_t row = top; row < bottom; ++row) {
        const uint32_t fromY = uint32_t(row - y);
        const uint8_t* src = overlay.Row(fromY);
        const uint8_t* alpha = overlay.HasAlpha() ? overlay.AlphaRow(fromY) : nullptr;
        uint8_t* dst = picture.Row(uint32_t(row));
        for (int64_t px = left; px < right; ++px) {
            const size_t from = size_t(px - x);
            // The overlay's alpha is scaled by the opacity and rounded: alpha 200 at 50 per cent
            // gives 100. Very faint pixels can reach 0 and are skipped, such as alpha 40 at 1 per
            // cent.
            const uint32_t a = (uint32_t(alpha ? alpha[from] : 255) * uint32_t(opacity) + 50) / 100;
            if (a == 0)
                continue;
            for (size_t c = 0; c < 3; ++c)
                dst[px * 3 + c] = Blend(src[from * 3 + c], dst[px * 3 + c], a);
        }
    }
}

void GetMarkMargins(const ConvertParams& params, uint32_t width, uint32_t height, long& x, long& y)
{
    if (!params.m_mark.marginPercent) {
        x = params.m_offsetX;
        y = params.m_offsetY;
        return;
    }
    // Rounded to the nearest pixel, halves away from zero: 5 per cent of 1999 is 99.95 and gives
    // 100.
    x = std::lround(double(width) * params.m_mark.marginX / 100.0);
    y = std::lround(double(height) * params.m_mark.marginY / 100.0);
}

void ForEachMarkPlace(const ConvertParams& params, int64_t w, int64_t h, uint32_t width,
                      uint32_t height, const std::function<void(int64_t x, int64_t y)>& place)
{
    if (w <= 0 || h <= 0)
        return;
    long marginX = 0;
    long marginY = 0;
    GetMarkMargins(params, width, height, marginX, marginY);
    // The alignment counts only for a single box; a tiled grid ignores it and uses the margins as
    // gaps.
    if (params.m_mark.tile == MarkTile::None) {
        int64_t x = 0;
        int64_t y = 0;
        GetWatermarkPosOnSize(params.m_align, w, h, marginX, marginY, width, height, x, y);
        place(x, y);
        return;
    }
    // A box 100 wide steps by 120 with a margin of 20, and by 150 with none. The step is always
    // larger than the box, so tiles never overlap and blend a pixel twice, and the divisions and
    // loops below always have a positive step.
    const int64_t stepX = w + (marginX > 0 ? marginX : std::max<int64_t>(w / 2, 1));
    const int64_t stepY = h + (marginY > 0 ? marginY : std::max<int64_t>(h / 2, 1));
    // One box on the picture's centre; the rest at whole steps from it, back beyond the left
    // and top edges.
    const int64_t centreX = (int64_t{width} - w) / 2;
    const int64_t centreY = (int64_t{height} - h) / 2;
    // Rounded up, so that the first row ends at or above the top edge. With height 400, h 100 and
    // stepY 150, centreY is 150 and rowsBefore 2; firstY is then -150, a row skipped below, and
    // the visible rows start at 0, 150 and 300.
    const int64_t rowsBefore = (centreY + h + stepY - 1) / stepY;
    // One column more than needed for a straight row, because the half step to the right of a
    // shifted row would otherwise open a gap at the left edge.
    const int64_t columnsBefore = (centreX + w + stepX - 1) / stepX + 1;
    const int64_t firstY = centreY - rowsBefore * stepY;
    for (int64_t row = 0, y = firstY; y < int64_t{height}; ++row, y += stepY) {
        if (y + h <= 0)
            continue;
        // Counting from rowsBefore keeps the centre row unshifted: there row equals rowsBefore,
        // and the sum is even.
        const bool shifted = params.m_mark.tile == MarkTile::Diagonal && (rowsBefore + row) % 2;
        int64_t x = centreX - columnsBefore * stepX + (shifted ? stepX / 2 : 0);
        for (; x < int64_t{width}; x += stepX)
            if (x + w > 0)
                place(x, y);
    }
}

TextMask AddMaskEdge(const TextMask& mask, MarkEdge edge)
{
    if (edge == MarkEdge::None || mask.IsEmpty())
        return mask;
    // About a twentieth of the text's height, rounded, and at least one pixel: height 30 gives 2,
    // height 24 gives 1.
    const uint32_t r = std::max<uint32_t>(1, (mask.height + 10) / 20);
    TextMask out;
    // An outline needs room on both sides, a shadow only at the right and bottom.
    out.width = mask.width + (edge == MarkEdge::Outline ? 2 * r : r);
    out.height = mask.height + (edge == MarkEdge::Outline ? 2 * r : r);
    out.isText.assign(size_t{out.width} * out.height, 0);
    const uint32_t at = edge == MarkEdge::Outline ? r : 0;  // where the text sits in the box
    if (edge == MarkEdge::Shadow) {
        for (uint32_t y = 0; y < mask.height; ++y)
            for (uint32_t x = 0; x < mask.width; ++x)
                if (mask.At(x, y))
                    out.isText[size_t{y + r} * out.width + x + r] = 2;
    } else {
        // A square of 2r + 1 around every text pixel, in two passes of running counts: the
        // cost does not grow with r.
        std::vector<uint32_t> rows(size_t{out.width} * mask.height, 0);
        // First pass, along the rows: each count is the number of text pixels within reach of that
        // output column. With r = 1, mask column 3 sits at output column 4 and marks columns 3 to
        // 5.
        for (uint32_t y = 0; y < mask.height; ++y) {
            uint32_t* counts = rows.data() + size_t{y} * out.width;
            uint32_t inWindow = 0;
            for (uint32_t x = 0; x < out.width; ++x) {
                // The window of out's column x covers the mask's columns x - 2r ... x.
                if (x < mask.width && mask.At(x, y))
                    ++inWindow;
                // The comparison with 2r + 1 must come first, since the unsigned subtraction would
                // wrap for smaller x.
                if (x >= 2 * r + 1 && x - 2 * r - 1 < mask.width && mask.At(x - 2 * r - 1, y))
                    --inWindow;
                counts[x] = inWindow;
            }
        }
        // Second pass, down the columns: it counts rows with a non-zero count, not pixels.
        // Entering and leaving use the same test, so the counter never drops below zero. `rows`
        // has only the mask's height, hence the bounds checks on y.
        for (uint32_t x = 0; x < out.width; ++x) {
            uint32_t inWindow = 0;
            for (uint32_t y = 0; y < out.height; ++y) {
                if (y < mask.height && rows[size_t{y} * out.width + x] != 0)
                    ++inWindow;
                if (y >= 2 * r + 1 && y - 2 * r - 1 < mask.height &&
                    rows[size_t{y - 2 * r - 1} * out.width + x] != 0)
                    --inWindow;
                if (inWindow != 0)
                    out.isText[size_t{y} * out.width + x] = 2;
            }
        }
    }
    // The text goes in last, so it wins wherever the edge colour covers the same pixel.
    for (uint32_t y = 0; y < mask.height; ++y)
        for (uint32_t x = 0; x < mask.width; ++x)
            if (mask.At(x, y))
                out.isText[size_t{y + at} * out.width + x + at] = 1;
    return out;
}

void AddTextWatermark(imaging::Image& picture, const TextMask& mask, const ConvertParams& params)
{
    if (!picture.IsValid() || mask.IsEmpty())
        return;
    const int opacity = TextOpacity(params);
    ForEachMarkPlace(params, mask.width, mask.height, picture.Width(), picture.Height(),
                     [&](int64_t x, int64_t y) {
                         BlendTextMask(picture, mask, x, y, params.m_colour, opacity,
                                       params.m_mark.edgeColour);
                     });
}

void AddTextWatermarkToBand(imaging::Image& band, uint32_t top, uint32_t rows, uint32_t width,
                            uint32_t height, const TextMask& mask, const ConvertParams& params)
{
    if (!band.IsValid() || mask.IsEmpty())
        return;
    const int opacity = TextOpacity(params);
    // Places are computed for the whole picture and only then shifted by `top`; using the band's
    // own size would align or tile each band separately.
    ForEachMarkPlace(params, mask.width, mask.height, width, height, [&](int64_t x, int64_t y) {
        // Boxes that miss the band are passed over. With top 100, rows 50 and a mask 30 high at y
        // = 80, the box is blended at -20, and BlendTextMask skips its first 20 rows.
        if (y < int64_t{top} + rows && y + mask.height > top)
            BlendTextMask(band, mask, x, y - top, params.m_colour, opacity,
                          params.m_mark.edgeColour);
    });
}

void AddImageWatermarkToBand(imaging::Image& band, uint32_t top, uint32_t rows, uint32_t width,
                             uint32_t height, const imaging::Image& overlay,
                             const ConvertParams& params)
{
    if (!band.IsValid() || !overlay.IsValid())
        return;
    // An unset opacity means full strength for an image, so MixAtOpacity takes its Image::Mix
    // path; for text it means half strength.
    const int opacity = params.m_mark.opacity < 0 ? 100 : std::clamp(params.m_mark.opacity, 0, 100);
    ForEachMarkPlace(params, overlay.Width(), overlay.Height(), width, height,
                     [&](int64_t x, int64_t y) {
                         // The row passed on may be negative for an overlay that starts above the
                         // band; the part above is cut off there.
                         if (y < int64_t{top} + rows && y + overlay.Height() > top)
                             MixAtOpacity(band, overlay, x, y - top, opacity);
                     });
}

void AddImageWatermark(imaging::Image& picture, const imaging::Image& overlay,
                       const ConvertParams& params)
{
    if (!picture.IsValid() || !overlay.IsValid())
        return;
    const int opacity = params.m_mark.opacity < 0 ? 100 : std::clamp(params.m_mark.opacity, 0, 100);
    ForEachMarkPlace(params, overlay.Width(), overlay.Height(), picture.Width(), picture.Height(),
                     [&](int64_t x, int64_t y) { MixAtOpacity(picture, overlay, x, y, opacity); });
}
