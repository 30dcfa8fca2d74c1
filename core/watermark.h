// The watermark of a converted picture: a line of text drawn by the toolkit and blended in at
// half strength, or a second picture laid over it; both placed by one of five alignments.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

#include "imaging/image.h"

struct ConvertParams;

// Which pixels of a text drawn white on black by the toolkit belong to the text: every pixel
// whose blue is not 0, glyph edges included at full weight. Rows top-down.
struct TextMask {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> isText;  // width * height flags, 1 for a text pixel

    bool IsEmpty() const { return width == 0 || height == 0; }
    bool At(uint32_t x, uint32_t y) const { return isText[size_t{y} * width + x] != 0; }
};

// The top-left corner of a w x h box placed on the picture by `align` (a WatermarkAlign) with
// the offsets as margins from the nearest edges (Center: moved right and down). Negative
// results are raised to 0; nothing is limited at the right or bottom.
void GetWatermarkPos(int align, int64_t w, int64_t h, long offsetX, long offsetY,
                     const imaging::Image& picture, int64_t& x, int64_t& y);

// Draws `text` white on opaque black with `font` in a memory bitmap of the text's extent and
// returns which pixels are text; an empty mask when the text has no extent. Main thread only:
// it uses the toolkit's device contexts, which need the display.
TextMask RenderTextMask(const wxString& text, const wxFont& font);

// The same mask as RenderTextMask, drawn by the toolkit's vector graphics on a memory image
// instead of a device context: no display needed (a command line on a server). Under a display
// both give the same pixels; the tests compare them. One thread at a time.
TextMask RenderTextMaskWithoutDisplay(const wxString& text, const wxFont& font);

// Blends `colour` into the picture at every text pixel of the mask, placed with its top-left at
// (x, y): each channel becomes (text * 128 + old * 127) >> 8. Pixels beyond the picture are
// skipped and the alpha plane is left alone. Pure pixel work: safe on any thread.
void BlendTextMask(imaging::Image& picture, const TextMask& mask, int64_t x, int64_t y,
                   imaging::Rgb colour);

// Draws `text` with `font` onto the picture at (x, y) in `colour`, blended at half strength.
// Main thread only (RenderTextMask).
void DrawTextOnImage(imaging::Image& picture, int64_t x, int64_t y, const wxString& text,
                     imaging::Rgb colour, const wxFont& font);

// The text watermark of `params` at its place; nothing for an empty text. Uses the run's
// pre-drawn params.m_textMask when there is one (any thread), else draws the text with the
// toolkit (main thread only).
void AddTextWatermark(imaging::Image& picture, const ConvertParams& params);

// Loads params.m_watermark by its content and lays it over the picture at its place, with its
// transparency and alpha respected and its own size kept; cut off at the edges. A path that
// cannot be loaded leaves the picture as it was. Safe on any thread.
void AddImageWatermark(imaging::Image& picture, const ConvertParams& params);
