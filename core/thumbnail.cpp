// Fitting a picture into a box with a frame.
#include "core/thumbnail.h"

#include <algorithm>
#include <cstring>

#include "imaging/colour.h"

// Fits a picture into a box in two stages: this function settles the target rectangle from the
// sizes alone, then RenderThumbnail samples the decoded pixels into it, converts the colours and
// draws the frame last. DrawThumbnail turns that result into a bitmap. Nothing is kept between
// calls. In a 100 x 80 box a 1600 x 1200 picture has ratio 0.75 against the box's 0.8, so the
// width limits it and it lands as 100 x 75 at (0, 2).
wxRect ThumbnailRect(int boxWidth, int boxHeight, uint32_t imageWidth, uint32_t imageHeight)
{
    const int64_t iw = imageWidth;
    const int64_t ih = imageHeight;
    // Odd margins round down: 61 x 40 in a 100 x 80 box lands at (19, 20).
    if (iw <= boxWidth && ih <= boxHeight)
        return wxRect(int((boxWidth - iw) / 2), int((boxHeight - ih) / 2), int(iw), int(ih));
    // The box's shape is held in single precision and the picture's in double, as the
    // thumbnails have always been laid out.
    const float boxRatio = float(boxHeight) / float(boxWidth);
    const double imageRatio = double(ih) / double(iw);
    if (imageRatio > boxRatio) {
        // 600 x 1200 in 100 x 80 gives ratio 2, so 40 x 80 at x = 30. A sliver of 1 x 1000
        // truncates to width 0, which the caller's loops must accept.
        const int w = int(boxHeight / imageRatio);
        return wxRect((boxWidth - w) / 2, 0, w, boxHeight);
    }
    const int h = int(boxWidth * imageRatio);
    return wxRect(0, (boxHeight - h) / 2, boxWidth, h);
}

wxImage RenderThumbnail(const imaging::Image& image, int boxWidth, int boxHeight, bool greyFrame)
{
    if (!image.IsValid() || boxWidth <= 0 || boxHeight <= 0)
        return wxImage();
    // The pixels are left uncleared because the fill below sets every byte.
    wxImage box(boxWidth, boxHeight, false);
    unsigned char* pixels = box.GetData();
    std::memset(pixels, 255, size_t(boxWidth) * boxHeight * 3);

    const wxRect rect =
        ThumbnailRect(boxWidth, boxHeight, image.SourceWidth(), image.SourceHeight());
    // Nearest source column and row for each target pixel: a plain stretch.
    std::vector<uint32_t> columns(std::max(rect.width, 0));
    // The rectangle comes from the source size but sampling uses the decoded size, so both may
    // differ. With 400 decoded columns and a width of 100, x = 99 reads column 396; the result
    // stays below Width(). The 64-bit product cannot overflow.
    for (int x = 0; x < rect.width; ++x)
        columns[x] = uint32_t(uint64_t(x) * image.Width() / rect.width);
    for (int y = 0; y < rect.height; ++y) {
        const uint32_t sy = uint32_t(uint64_t(y) * image.Height() / rect.height);
        const uint8_t* src = image.Row(sy);
        const uint8_t* alpha = image.HasAlpha() ? image.AlphaRow(sy) : nullptr;
        unsigned char* dst = pixels + (size_t(rect.y + y) * boxWidth + rect.x) * 3;
        for (int x = 0; x < rect.width; ++x, dst += 3) {
            const uint8_t* p = src + size_t(columns[x]) * 3;
            if (!alpha) {
                dst[0] = p[0];
                dst[1] = p[1];
                dst[2] = p[2];
                continue;
            }
            const int a = alpha[columns[x]];
            // Adding 127 rounds to nearest: black at alpha 128 gives (0 + 32385 + 127) / 255 =
            // 127. Alpha 255 returns the picture's value and alpha 0 plain white.
            for (int c = 0; c < 3; ++c)
                dst[c] = (unsigned char)((p[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }

    // A picture with a colour profile is shown in the screen's colours, taken as sRGB.
    imaging::ConvertPixelsToSrgb(image.Meta().iccProfile, pixels,
                                 size_t(boxWidth) * size_t(boxHeight));

    // The frame is drawn after the colour conversion, so its shade stays exactly 181 or 0.
    const unsigned char shade = greyFrame ? 181 : 0;
    const wxRect frame = greyFrame ? wxRect(0, 0, boxWidth, boxHeight) : rect;
    if (frame.width > 0 && frame.height > 0) {
        const auto plot = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= boxWidth || y >= boxHeight)
                return;
            unsigned char* p = pixels + (size_t(y) * boxWidth + x) * 3;
            p[0] = p[1] = p[2] = shade;
        };
        for (int x = frame.x; x < frame.x + frame.width; ++x) {
            plot(x, frame.y);
            plot(x, frame.y + frame.height - 1);
        }
        for (int y = frame.y; y < frame.y + frame.height; ++y) {
            plot(frame.x, y);
            plot(frame.x + frame.width - 1, y);
        }
    }
    return box;
}

void DrawThumbnail(wxBitmap& bitmap, int boxWidth, int boxHeight, bool greyFrame,
                   const imaging::Image& image)
{
    const wxImage pixels = RenderThumbnail(image, boxWidth, boxHeight, greyFrame);
    if (pixels.IsOk())
        bitmap = wxBitmap(pixels, 24);
}
