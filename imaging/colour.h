// SPDX-License-Identifier: GPL-3.0-or-later
// Colour profiles: which embedded profiles we can use, and turning pixels into sRGB with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/image.h"

namespace imaging {

// A profile larger than this is not looked at (a JPEG can hold about 16 MB of one).
constexpr size_t kMaxProfileBytes = 16u << 20;

// What an embedded profile describes, as far as we use it.
enum class ProfileKind {
    Unusable,  // damaged, empty, too large, or of a kind we do not convert from
    Rgb,
    Grey,
    Cmyk,
};

ProfileKind InspectProfile(const uint8_t* data, size_t size);

// Settles the profile a decoder found: an RGB profile stays with the picture; a grey one is
// applied now (our pixels are RGB, and an RGB file cannot carry a grey profile) and dropped;
// any other, and a grey one on pixels that are not all grey, is dropped with the pixels left
// as they are.
void SettleProfile(Image& image);

// Turns the pixels from the picture's profile into sRGB (relative colorimetric intent with
// black point compensation) and drops the profile. Without a profile nothing changes. A
// profile that cannot be used is dropped and the pixels are kept. Any thread.
void ConvertToSrgb(Image& image);

// Turns `count` RGB pixels (3 bytes each, packed) from `profile` into sRGB in place, as
// ConvertToSrgb does for a picture: for drawing a small rendition of a profiled picture.
// Nothing happens without a profile, with one that cannot be used, or with a grey profile
// when the pixels are not all grey.
void ConvertPixelsToSrgb(const std::vector<uint8_t>& profile, uint8_t* rgb, size_t count);

// Rows of C, M, Y, K turned into sRGB through a CMYK profile.
class CmykConverter {
public:
    // Null when the profile is not a usable CMYK one. `inverted`: 0 means full ink.
    static std::unique_ptr<CmykConverter> Create(const std::vector<uint8_t>& profile,
                                                 bool inverted);
    virtual ~CmykConverter() = default;
    virtual void Convert(const uint8_t* cmyk, uint8_t* rgb, uint32_t width) const = 0;
};

// The x, y chromaticities of a white point and three primaries, and a transfer exponent: what
// a PNG file's cHRM and gAMA chunks say.
struct Chromaticities {
    double whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY;
};
// An RGB profile made from them (`gamma` is the file's gamma, e.g. 0.45455); empty when they
// do not make one, or when they are sRGB's own within rounding (no profile needed).
std::vector<uint8_t> MakeRgbProfile(const Chromaticities& c, double gamma);
// The same with sRGB's own tone curve (a short straight part, then gamma 2.4) instead of a
// plain gamma: what AVIF and HEIF files mean when they name their primaries by number and
// sRGB's or BT.709's transfer. Empty when the primaries are sRGB's within rounding.
std::vector<uint8_t> MakeRgbProfileWithSrgbCurve(const Chromaticities& c);

}  // namespace imaging
