// SPDX-License-Identifier: GPL-3.0-or-later
// The watermark of a converted picture: a line of text blended in at half strength, or a second
// picture laid over it; both placed by one of five alignments. Beyond these: an opacity, four
// places centred on an edge, margins in per cent, a second colour around the text, tiling.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/convert/convert_params.h"
#include "core/convert/text_mask.h"
#include "imaging/image.h"
#include "imaging/status.h"

// The top-left corner of a w x h box placed on the picture by `align` with the offsets as
// margins from the nearest edges (Center: moved right and down; Top, Bottom, Left, Right:
// centred on the other axis, where the offset does not apply). Negative results are raised to
// 0; nothing is limited at the right or bottom.
void GetWatermarkPos(WatermarkAlign align, int64_t w, int64_t h, long offsetX, long offsetY,
                     const imaging::Image& picture, int64_t& x, int64_t& y);

// The same for a picture of `width` x `height`.
void GetWatermarkPosOnSize(WatermarkAlign align, int64_t w, int64_t h, long offsetX, long offsetY,
                           int64_t width, int64_t height, int64_t& x, int64_t& y);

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
// params' colour; an empty mask leaves the picture. Any thread. With params.m_mark: at its
// opacity, its margins, tiled; mask pixels of value 2 (see AddMaskEdge) in its edge colour.
void AddTextWatermark(imaging::Image& picture, const TextMask& mask, const ConvertParams& params);

// Lays `overlay` over the picture at params' alignment and offsets, with its transparency and
// alpha respected and its own size kept; cut off at the edges. An empty overlay leaves the
// picture. Any thread. With params.m_mark: at its opacity (times the overlay's own alpha), its
// margins, tiled.
void AddImageWatermark(imaging::Image& picture, const imaging::Image& overlay,
                       const ConvertParams& params);

// The same two for `rows` rows of a picture of width x height that is not held whole, from row
// `top`, held in `band` (as wide as the picture): each pixel as the whole picture's would be.
void AddTextWatermarkToBand(imaging::Image& band, uint32_t top, uint32_t rows, uint32_t width,
                            uint32_t height, const TextMask& mask, const ConvertParams& params);
void AddImageWatermarkToBand(imaging::Image& band, uint32_t top, uint32_t rows, uint32_t width,
                             uint32_t height, const imaging::Image& overlay,
                             const ConvertParams& params);

// The margins from the edges in pixels for a picture of `width` x `height`: the offsets, or
// the per cent of the width (X) and of the height (Y), rounded to the nearest pixel.
void GetMarkMargins(const ConvertParams& params, uint32_t width, uint32_t height, long& x, long& y);

// Calls `place` with the top-left corner of every w x h box of the mark on a picture of
// `width` x `height`: one box placed by the alignment and margins, or, tiled, a grid centred on
// the picture that covers it, the margins (or, where they are 0 or less, half the box) between
// the boxes, every other row moved by half a step when diagonal.
void ForEachMarkPlace(const ConvertParams& params, int64_t w, int64_t h, uint32_t width,
                      uint32_t height, const std::function<void(int64_t x, int64_t y)>& place);

// The text mask with a second colour around it (mask value 2), on a box grown to hold it: an
// outline of r pixels around every glyph, or a shadow r pixels right and down, r growing with
// the text's height. MarkEdge::None gives the mask unchanged.
TextMask AddMaskEdge(const TextMask& mask, MarkEdge edge);

// The blend of BlendTextMask at `opacity` per cent (-1: the half strength above, exactly), text
// pixels in `colour` and edge pixels (value 2) in `edge`: each channel becomes
// (colour * a + old * (255 - a) + 127) / 255 with a = opacity * 255 / 100 rounded.
void BlendTextMask(imaging::Image& picture, const TextMask& mask, int64_t x, int64_t y,
                   imaging::Rgb colour, int opacity, imaging::Rgb edge);

// Image::Mix with the overlay's alpha (255 where it has none) times `opacity` per cent;
// opacity 100 is Mix itself.
void MixAtOpacity(imaging::Image& picture, const imaging::Image& overlay, int64_t x, int64_t y,
                  int opacity);
