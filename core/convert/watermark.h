// SPDX-License-Identifier: GPL-3.0-or-later
// The watermark of a converted picture: a line of text blended in at half strength, or a second
// picture laid over it; both placed by one of five alignments.
#pragma once

#include <cstdint>
#include <string>

#include "core/convert/convert_params.h"
#include "core/convert/text_mask.h"
#include "imaging/image.h"
#include "imaging/status.h"

// The top-left corner of a w x h box placed on the picture by `align` with the offsets as
// margins from the nearest edges (Center: moved right and down). Negative results are raised
// to 0; nothing is limited at the right or bottom.
void GetWatermarkPos(WatermarkAlign align, int64_t w, int64_t h, long offsetX, long offsetY,
                     const imaging::Image& picture, int64_t& x, int64_t& y);

// Blends `colour` into the picture at every text pixel of the mask, placed with its top-left at
// (x, y): each channel becomes (text * 128 + old * 127) >> 8. Pixels beyond the picture are
// skipped and the alpha plane is left alone. Any thread.
void BlendTextMask(imaging::Image& picture, const TextMask& mask, int64_t x, int64_t y,
                   imaging::Rgb colour);

// Draws `text` in `font` (a font description) onto the picture at (x, y) in `colour`, blended
// at half strength. Fails as RenderText does, leaving the picture as it was.
imaging::Status DrawTextOnImage(imaging::Image& picture, int64_t x, int64_t y,
                                const std::string& text, imaging::Rgb colour,
                                const std::string& font);

// The drawn text of a text watermark placed by params' alignment and offsets and blended in
// params' colour; an empty mask leaves the picture. Any thread.
void AddTextWatermark(imaging::Image& picture, const TextMask& mask, const ConvertParams& params);

// Lays `overlay` over the picture at params' alignment and offsets, with its transparency and
// alpha respected and its own size kept; cut off at the edges. An empty overlay leaves the
// picture. Any thread.
void AddImageWatermark(imaging::Image& picture, const imaging::Image& overlay,
                       const ConvertParams& params);
