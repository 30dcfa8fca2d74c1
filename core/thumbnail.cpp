// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting a picture into a box with a frame.
#include "core/thumbnail.h"

#include <algorithm>
#include <cstring>

#include "imaging/colour.h"

// Turns a decoded picture into a small framed box of pixels. The layout is worked out first in
// whole points and only then scaled to screen pixels, so a picture's place does not depend on the
// scale. RenderThumbnail fills the box, copies or blends the nearest source pixels, converts the
// colours and draws the frame last. Drawing works on plain wxImage memory; making a wxBitmap is a
// separate step.
wxRect ThumbnailRect(int boxWidth, int boxHeight, uint32_t imageWidth, uint32_t imageHeight)
{
    const int64_t iw = imageWidth;
    const int64_t ih = imageHeight;
    // A small picture is not enlarged: 40 x 30 in a 100 x 80 box lands at (30, 25) in its own
    // size.
    if (iw <= boxWidth && ih <= boxHeight)
        return wxRect(int((boxWidth - iw) / 2), int((boxHeight - ih) / 2), int(iw), int(ih));
    // The box's shape is held in single precision and the picture's in double, as the
    // thumbnails have always been laid out.
    const float boxRatio = float(boxHeight) / float(boxWidth);
    const double imageRatio = double(ih) / double(iw);
    // Taller in shape than the box: the height fills it and the width follows. 300 x 400 in 100 x
    // 80 has ratio 1.33 against 0.8, so w = 60 and x = 20.
    if (imageRatio > boxRatio) {
        const int w = int(boxHeight / imageRatio);
        return wxRect((boxWidth - w) / 2, 0, w, boxHeight);
    }
    // An equal ratio also ends here. 400 x 300 gives h = 75 and, as the halving drops the
    // remainder, y = 2.
    const int h = int(boxWidth * imageRatio);
    return wxRect(0, (boxHeight - h) / 2, boxWidth, h);
}

ThumbLook ThumbLookFor(const wxColour& background, double scale)
{
    ThumbLook look;
    look.scale = std::clamp(scale, 1.0, 4.0);
    const int luminance =
        (background.Red() * 299 + background.Green() * 587 + background.Blue() * 114) / 1000;
    // On a light or unset background the defaults of ThumbLook stay. Pure blue counts as dark: 255
    // * 114 / 1000 = 29.
    if (background.IsOk() && luminance < 128) {
        look.fill = {background.Red(), background.Green(), background.Blue()};
        // Capped so that a bright channel of a dark colour does not wrap round: (0, 0, 255) gives
        // the frame (48, 48, 255).
        const auto step = [](unsigned char c) { return uint8_t(std::min(255, c + 48)); };
        look.frame = {step(background.Red()), step(background.Green()), step(background.Blue())};
    }
    return look;
}

// Gets the scale back from the pixel width: 200 pixels over 100 points is 2. A narrower or invalid
// picture falls back to 1.
wxBitmap ThumbBitmap(const wxImage& picture)
{
    const double scale = picture.IsOk() ? double(picture.GetWidth()) / kThumbWidth : 1;
    return wxBitmap(picture, 24, scale >= 1 ? scale : 1);
}

wxImage RenderThumbnail(const imaging::Image& image, int boxWidth, int boxHeight, bool greyFrame)
{
    return RenderThumbnail(image, boxWidth, boxHeight, greyFrame, ThumbLook());
}

wxImage RenderThumbnail(const imaging::Image& image, int pointsWide, int pointsHigh, bool greyFrame,
                        const ThumbLook& look)
{
    if (!image.IsValid() || pointsWide <= 0 || pointsHigh <= 0)
        return wxImage();
    const double scale = look.scale >= 1 ? look.scale : 1;
    const int boxWidth = int(pointsWide * scale + 0.5);
    const int boxHeight = int(pointsHigh * scale + 0.5);
    wxImage box(boxWidth, boxHeight, false);
    unsigned char* pixels = box.GetData();
    for (size_t i = 0, n = size_t(boxWidth) * boxHeight; i < n; ++i) {
        pixels[3 * i] = look.fill.r;
        pixels[3 * i + 1] = look.fill.g;
        pixels[3 * i + 2] = look.fill.b;
    }

    // Laid out in points, drawn in pixels.
    const wxRect points =
        ThumbnailRect(pointsWide, pointsHigh, image.SourceWidth(), image.SourceHeight());
    const wxRect rect =
        scale == 1 ? points
                   : wxRect(int(points.x * scale + 0.5), int(points.y * scale + 0.5),
                            int(points.width * scale + 0.5), int(points.height * scale + 0.5));
    // Nearest source column and row for each target pixel: a plain stretch.
    std::vector<uint32_t> columns(std::max(rect.width, 0));
    // Worked out once and shared by the rows. The index stays below image.Width(): 400 columns
    // into 100 give 0, 4 and so on up to 396.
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
            // Adding 127 rounds to nearest, and the ends stay exact: alpha 255 gives the picture's
            // value, 0 the fill. Black at alpha 128 over white gives (255 * 127 + 127) / 255 =
            // 127.
            const int under[3] = {look.fill.r, look.fill.g, look.fill.b};
            for (int c = 0; c < 3; ++c)
                dst[c] = (unsigned char)((p[c] * a + under[c] * (255 - a) + 127) / 255);
        }
    }

    // A picture with a colour profile is shown in the screen's colours, taken as sRGB.
    imaging::ConvertPixelsToSrgb(image.Meta().iccProfile, pixels,
                                 size_t(boxWidth) * size_t(boxHeight));

    // The frame comes after the colour conversion, so its shade is not altered by the picture's
    // profile.
    const imaging::Rgb shade = greyFrame ? look.frame : imaging::Rgb{0, 0, 0};
    const wxRect frame = greyFrame ? wxRect(0, 0, boxWidth, boxHeight) : rect;
    const int thickness = std::max(1, int(scale + 0.5));  // one point
    if (frame.width > 0 && frame.height > 0) {
        const auto plot = [&](int x, int y) {
            // A frame narrower than its line sends inner strokes outside: width 1 at x = 0 with t
            // = 1 plots at -1.
            if (x < 0 || y < 0 || x >= boxWidth || y >= boxHeight)
                return;
            unsigned char* p = pixels + (size_t(y) * boxWidth + x) * 3;
            p[0] = shade.r;
            p[1] = shade.g;
            p[2] = shade.b;
        };
        for (int t = 0; t < thickness; ++t) {
            for (int x = frame.x; x < frame.x + frame.width; ++x) {
                plot(x, frame.y + t);
                plot(x, frame.y + frame.height - 1 - t);
            }
            for (int y = frame.y; y < frame.y + frame.height; ++y) {
                plot(frame.x + t, y);
                plot(frame.x + frame.width - 1 - t, y);
            }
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
