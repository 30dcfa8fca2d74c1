// Placing, drawing and blending the text watermark, and laying the image watermark.
#include "core/watermark.h"

#include <cassert>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/math.h>
#include <wx/thread.h>

#include "core/convert_params.h"
#include "core/native_path.h"
#include "imaging/image_io.h"

// Puts a text or image watermark on a picture in place. Both kinds take the same path:
// AddTextWatermark gets a mask and AddImageWatermark an overlay, either prepared in the parameters
// or made on the spot, then this function turns its size, the alignment and the offsets into a
// corner, and the pixels are blended or mixed there. Text is first reduced to a mask of flags, so
// the toolkit is needed only for drawing it and the blending is plain arithmetic.
void GetWatermarkPos(int align, int64_t w, int64_t h, long offsetX, long offsetY,
                     const imaging::Image& picture, int64_t& x, int64_t& y)
{
    const int64_t width = picture.Width();
    const int64_t height = picture.Height();
    switch (align) {
    case ALIGN_TOP_RIGHT:
        // In a picture 640 wide, a box of 100 with offset 10 starts at 530.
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
    // Any other alignment value is placed from the top-left corner.
    default:
        x = offsetX;
        y = offsetY;
        break;
    }
    // Applied last, for every alignment. A box of 700 in a width of 640 with offset 10 gives -70
    // at the right edge, becomes 0, and so loses its right part instead of its left.
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
}

TextMask RenderTextMask(const wxString& text, const wxFont& font)
{
    // The check exists only in builds with assertions on; callers must keep to the main thread
    // themselves.
    assert(wxIsMainThread());
    TextMask mask;
    wxMemoryDC dc;
    dc.SetFont(font);
    wxCoord w = 0;
    wxCoord h = 0;
    // The extent is measured before any bitmap is selected, because it decides the bitmap's size.
    dc.GetTextExtent(text, &w, &h);
    if (w <= 0 || h <= 0) {
        dc.SetFont(wxNullFont);
        return mask;
    }
    wxBitmap bitmap(w, h);
    dc.SelectObject(bitmap);
    // A fresh bitmap's content is undefined; the solid text background covers the extent, and
    // clearing first makes sure nothing else can look like text.
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetTextForeground(wxColour(255, 255, 255));
    dc.SetTextBackground(wxColour(0, 0, 0));
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    dc.DrawText(text, 0, 0);
    // The bitmap is released from the device context before its pixels are read back.
    dc.SelectObject(wxNullBitmap);
    dc.SetFont(wxNullFont);

    const wxImage drawn = bitmap.ConvertToImage();
    if (!drawn.IsOk())
        return mask;
    mask.width = static_cast<uint32_t>(drawn.GetWidth());
    mask.height = static_cast<uint32_t>(drawn.GetHeight());
    mask.isText.resize(size_t{mask.width} * mask.height);
    const unsigned char* rgb = drawn.GetData();
    // Each pixel is three bytes in the order red, green, blue, so offset 2 is the blue one. A
    // faint smoothed edge with blue 1 counts as much as a full 255.
    for (size_t i = 0; i < mask.isText.size(); ++i)
        mask.isText[i] = rgb[i * 3 + 2] != 0 ? 1 : 0;
    return mask;
}

TextMask RenderTextMaskWithoutDisplay(const wxString& text, const wxFont& font)
{
    TextMask mask;
    wxDouble w = 0;
    wxDouble h = 0;
    {
        // Measuring needs a context, and a context needs an image to draw on; one pixel is enough,
        // as nothing is drawn on it.
        wxImage probe(1, 1);
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(probe));
        if (!gc)
            return mask;
        gc->SetFont(font, *wxWHITE);
        gc->GetTextExtent(text, &w, &h);
    }
    // Rounded as the device context rounds the same extent.
    const int width = wxRound(w);
    const int height = wxRound(h);
    if (width <= 0 || height <= 0)
        return mask;
    wxImage drawn(width, height);
    // Pixels the text does not touch must have blue 0, or they would be taken as text.
    drawn.SetRGB(wxRect(0, 0, width, height), 0, 0, 0);
    {
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(drawn));
        if (!gc)
            return mask;
        gc->SetFont(font, wxColour(255, 255, 255));
        gc->DrawText(text, 0, 0);
    }  // the pixels reach the image when the context goes
    mask.width = static_cast<uint32_t>(width);
    mask.height = static_cast<uint32_t>(height);
    mask.isText.resize(size_t{mask.width} * mask.height);
    // Read only after the block above has ended, since the drawing is not sure to be in the image
    // earlier.
    const unsigned char* rgb = drawn.GetData();
    for (size_t i = 0; i < mask.isText.size(); ++i)
        mask.isText[i] = rgb[i * 3 + 2] != 0 ? 1 : 0;
    return mask;
}

void BlendTextMask(imaging::Image& picture, const TextMask& mask, int64_t x, int64_t y,
                   imaging::Rgb colour)
{
    if (!picture.IsValid() || mask.IsEmpty())
        return;
    const int64_t width = picture.Width();
    const int64_t height = picture.Height();
    for (uint32_t j = 0; j < mask.height; ++j) {
        // Signed 64-bit positions let the mask start left of or above the picture without
        // wrapping: with y = -3, rows 0 to 2 are skipped and row 3 lands on picture row 0.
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
            // Colour 200 over 100 gives (25600 + 12700) >> 8 = 149. The largest sum, 255 * 255 =
            // 65025, gives 254, so the byte cannot overflow.
            p[1] = static_cast<uint8_t>((colour.g * 128 + p[1] * 127) >> 8);
            p[2] = static_cast<uint8_t>((colour.b * 128 + p[2] * 127) >> 8);
        }
    }
}

void DrawTextOnImage(imaging::Image& picture, int64_t x, int64_t y, const wxString& text,
                     imaging::Rgb colour, const wxFont& font)
{
    // No alignment or clamping here: the caller's position is used as given, and whatever falls
    // outside the picture is skipped.
    BlendTextMask(picture, RenderTextMask(text, font), x, y, colour);
}

void AddTextWatermark(imaging::Image& picture, const ConvertParams& params)
{
    if (params.m_watermark.empty() || !picture.IsValid())
        return;
    const imaging::Rgb colour{params.m_colour.Red(), params.m_colour.Green(),
                              params.m_colour.Blue()};
    // Declared outside the branch so that the pointer to it stays valid until the blend.
    TextMask drawnHere;
    const TextMask* mask = params.m_textMask.get();
    // The ready mask is only read, so several conversions can share it. Without one the text is
    // drawn again on each call, which ties the call to the main thread.
    if (!mask) {
        drawnHere = RenderTextMask(params.m_watermark, params.m_font);
        mask = &drawnHere;
    }
    // Text without an extent ends here with the picture unchanged.
    if (mask->IsEmpty())
        return;
    int64_t x = 0;
    int64_t y = 0;
    // The mask's own size is the box being placed, so the margins are measured from the text's
    // extent.
    GetWatermarkPos(params.m_align, mask->width, mask->height, params.m_offsetX, params.m_offsetY,
                    picture, x, y);
    BlendTextMask(picture, *mask, x, y, colour);
}

void AddImageWatermark(imaging::Image& picture, const ConvertParams& params)
{
    if (params.m_watermark.empty() || !picture.IsValid())
        return;
    // Keeps a freshly loaded overlay alive until the mix; it stays empty when the parameters carry
    // a loaded one.
    imaging::Image loadedHere;
    const imaging::Image* overlay = params.m_watermarkImage.get();
    // A picture already in the parameters saves loading the file again for every converted
    // picture.
    if (!overlay) {
        if (!imaging::LoadFile(ToNativePath(params.m_watermark), imaging::ImageType::None, {},
                               loadedHere))
            return;  // an unusable watermark leaves the picture without one, and says nothing
        overlay = &loadedHere;
    }
    if (!overlay->IsValid())
        return;
    int64_t x = 0;
    int64_t y = 0;
    // A larger overlay is not scaled: it starts at 0 at the earliest and runs past the right or
    // bottom edge.
    GetWatermarkPos(params.m_align, overlay->Width(), overlay->Height(), params.m_offsetX,
                    params.m_offsetY, picture, x, y);
    picture.Mix(*overlay, x, y);
}
