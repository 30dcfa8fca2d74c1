// SPDX-License-Identifier: GPL-3.0-or-later
// The sizes people ask for besides a factor or a width x height: a long or short side, a width
// or height alone, fit, fill and crop, pad, megapixels (the arithmetic is in picture_size.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "imaging/image.h"
#include "imaging/status.h"

enum class SizeMode {
    Classic,     // the factor, or width x height with or without keeping the aspect
    LongSide,    // the longer side becomes `side`, the aspect kept
    ShortSide,   // the shorter side becomes `side`
    Width,       // the width becomes `side`, the height follows the aspect
    Height,      // the height becomes `side`
    Fit,         // inside box width x height, the aspect kept (the classic keep-aspect rule)
    Fill,        // covers the box, the aspect kept, then cropped to exactly the box
    Pad,         // fits the box, then centred on a canvas of exactly the box
    Megapixels,  // the largest size of at most `megapixels` million pixels, the aspect kept
};

// Which part of a filled picture is kept.
enum class CropAnchor {
    Centre,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    Smart,  // the part with the most detail
};

// The words of the anchors, in their order: "centre", "top", ..., "smart".
inline constexpr const char* kCropWords[] = {"centre",       "top",      "bottom",    "left",
                                             "right",        "top-left", "top-right", "bottom-left",
                                             "bottom-right", "smart"};

struct SizeChoice {
    SizeMode mode = SizeMode::Classic;
    uint32_t side = 0;                     // LongSide, ShortSide, Width, Height: at least 1
    uint32_t boxWidth = 0;                 // Fit, Fill, Pad: at least 1 each
    uint32_t boxHeight = 0;                //
    double megapixels = 0;                 // Megapixels: above 0
    CropAnchor crop = CropAnchor::Centre;  // Fill
    // Pad: the canvas's colour; without one, transparent where the output keeps alpha, else
    // black.
    bool hasBackground = false;
    imaging::Rgb background;
    uint8_t backgroundAlpha = 255;
};

// Reads a crop word ("top-left", "smart"); false for one that names none.
bool ReadCropWord(std::string_view word, CropAnchor& anchor);
