// SPDX-License-Identifier: GPL-3.0-or-later
// The photograph-like test picture and the PSNR measure.
#include "support/natural_picture.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// xorshift32: std's distributions differ between libraries, and the picture must not.
struct Grain {
    // Must not be zero: the shifts would leave it at zero for good.
    uint32_t state;
    // Returns a value from -spread to spread: for 6, the remainder by 13 is 0 to 12, less 6.
    int Next(int spread)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(state % uint32_t(2 * spread + 1)) - spread;
    }
};

uint8_t ClampByte(double v)
{
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

imaging::Image NaturalPicture(uint32_t width, uint32_t height, bool withAlpha, uint32_t seed)
{
    imaging::Image picture;
    EXPECT_TRUE(picture.Allocate(width, height, withAlpha));
    if (!picture.IsValid())
        return picture;
    // The unsigned product wraps by design and sets the states of neighbouring seeds far apart.
    Grain grain{seed * 2654435761u + 12345u};
    struct Disc {
        double x, y, radius, r, g, b;
    };
    // Centres are fractions of the width and height, radii fractions of the width.
    const Disc discs[] = {{0.30, 0.40, 0.22, 230, 180, 60},
                          {0.70, 0.55, 0.18, 40, 110, 200},
                          {0.55, 0.20, 0.10, 200, 40, 60}};
    const double w = width, h = height;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = picture.Row(y);
        for (uint32_t x = 0; x < width; ++x) {
            const double u = x / w, v = y / h;
            // A sky-like gradient over the top, a darker ground with a ripple below.
            double r = 90 + 100 * v + 20 * std::sin(u * 7.0);
            double g = 120 + 60 * u - 40 * v;
            double b = 210 - 120 * v + 25 * std::cos(v * 9.0 + u * 3.0);
            for (const Disc& d : discs) {
                // Scaling by h / w measures both directions in widths, so the discs stay round in
                // a picture that is not square. The distance is 1 at the rim.
                const double dist = std::hypot(u - d.x, (v - d.y) * h / w) / d.radius;
                // Full colour up to 0.875 of the radius, then a fade: 0.95 gives a cover of 0.4.
                const double cover = std::clamp((1.0 - dist) * 8.0, 0.0, 1.0);  // soft rim
                r += (d.r - r) * cover;
                g += (d.g - g) * cover;
                b += (d.b - b) * cover;
            }
            // A hard-edged stripe and a checked patch: edges for ringing to show on.
            if (u > 0.08 && u < 0.12)
                r = g = b = 245;
            if (u > 0.80 && v > 0.75 && ((x / 6 + y / 6) & 1))
                r = g = b = 20;
            // One draw shared by the three channels changes brightness, and a smaller one for each
            // adds colour noise. The four draws per pixel come in a fixed order; adding or moving
            // one changes the picture for every seed.
            const int n = grain.Next(6);
            row[x * 3] = ClampByte(r + n + grain.Next(2));
            row[x * 3 + 1] = ClampByte(g + n + grain.Next(2));
            row[x * 3 + 2] = ClampByte(b + n + grain.Next(2));
        }
        // Outside the clear corner, alpha rises from 128 at the left towards 255: at width 16 the
        // last column gets 247.
        if (withAlpha) {
            uint8_t* alpha = picture.AlphaRow(y);
            for (uint32_t x = 0; x < width; ++x)
                alpha[x] = x < width / 8 && y < height / 8 ? 0 : ClampByte(128 + 127.0 * x / w);
        }
    }
    return picture;
}

double Psnr(const imaging::Image& source, const imaging::Image& copy)
{
    // Also keeps the loops below from reading past the smaller picture.
    if (source.Width() != copy.Width() || source.Height() != copy.Height())
        return -1;
    // Only the colour rows are summed; a difference in alpha does not count.
    double squares = 0;
    for (uint32_t y = 0; y < source.Height(); ++y) {
        const uint8_t* a = source.Row(y);
        const uint8_t* b = copy.Row(y);
        for (size_t i = 0; i < source.RowBytes(); ++i) {
            const double d = double(a[i]) - double(b[i]);
            squares += d * d;
        }
    }
    const double mean = squares / (double(source.RowBytes()) * source.Height());
    // The division below would give infinity for a zero mean.
    if (mean == 0)
        return 99;
    // If every byte is off by 1 the mean is 1 and the result about 48.1 dB; off by 2, about 42.1.
    return 10 * std::log10(255.0 * 255.0 / mean);
}

}  // namespace testsupport
