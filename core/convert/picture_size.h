// SPDX-License-Identifier: GPL-3.0-or-later
// The size of a converted picture: what the settings make of the source's size, the smart
// crop, and the canvas of a fill or a pad.
#pragma once

#include <cstdint>

#include "core/convert/convert_params.h"
#include "imaging/image.h"
#include "imaging/status.h"

// The size `params` ask of a width x height picture by the classic rules (a factor, or width x
// height with or without keeping the aspect); a side below 1 or an unchanged size means the
// picture keeps its size.
void GetTargetSize(const ConvertParams& params, int64_t width, int64_t height, int64_t& newWidth,
                   int64_t& newHeight);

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
