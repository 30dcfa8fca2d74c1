// The sizes people ask for besides a factor or a width x height: a long or short side, a width
// or height alone, fit, fill and crop, pad, megapixels; each a pure function from the source's
// size to the output's size and its placement on the output canvas.
#pragma once

#include <cstdint>
#include <string_view>

#include "imaging/image.h"
#include "imaging/status.h"

struct ConvertParams;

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

// The picture resized to width x height, then placed with its top-left at (x, y) on a canvas
// of canvasWidth x canvasHeight: negative offsets crop, positive ones pad. resize is false
// when the picture keeps its size.
struct SizePlan {
    bool resize = false;
    int64_t width = 0;
    int64_t height = 0;
    int64_t canvasWidth = 0;
    int64_t canvasHeight = 0;
    int64_t x = 0;
    int64_t y = 0;
};

// What `params` make of a width x height picture (both at least 1). Every side of the result
// is at least 1. Never enlarge (params.m_shrinkOnly) keeps a picture that would grow at its
// size; for fill and pad the canvas is still the box. Smart crops are placed centred here and
// moved by SmartCropOffset once the picture is resized.
SizePlan PlanSize(const ConvertParams& params, int64_t width, int64_t height);

// Where the most detailed canvasWidth x canvasHeight window of `picture` starts, as an offset
// for SizePlan (zero or negative): the window whose edge energy is largest, along the axis
// that is cropped.
void SmartCropOffset(const imaging::Image& picture, int64_t canvasWidth, int64_t canvasHeight,
                     int64_t& x, int64_t& y);

// Puts `picture` on a canvas of the plan's size at the plan's place, filling what it does not
// cover with `background` (alpha `alpha`; an alpha plane is added for a background that is not
// opaque). Leaves the picture as it is when the canvas is its own size.
imaging::Status PlaceOnCanvas(imaging::Image& picture, const SizePlan& plan,
                              imaging::Rgb background, uint8_t alpha);

// Reads a crop word ("top-left", "smart"); false for one that names none.
bool ReadCropWord(std::string_view word, CropAnchor& anchor);
