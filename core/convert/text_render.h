// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing a line of text for the text watermark, the same for the window and the command line,
// without the window toolkit or a display.
#pragma once

#include <cstdint>
#include <string>

#include "core/convert/text_mask.h"
#include "imaging/status.h"

// Lays out `text` (UTF-8) in the font `fontDescription` ("DejaVu Sans Bold 24"; empty: the
// default font) at 96 dots an inch and returns which pixels of its extent are text. An empty
// text, or one without extent, gives an empty mask. Fails for a font description that names no
// font, and with TooLarge for a text whose extent would exceed the cap. Any thread.
imaging::Status RenderText(const std::string& text, const std::string& fontDescription,
                           TextMask& mask);

// RenderText with the font's size chosen so that the text is `width` pixels wide (within the
// rounding of its glyphs; at most the cap of a side), the rest of the font kept. A text too
// long to reach that width in a font of one pixel is as wide as that font makes it.
imaging::Status RenderTextToWidth(const std::string& text, const std::string& fontDescription,
                                  uint32_t width, TextMask& mask);

// What the text module hands over (RenderText is opened from it on first use: Pango and cairo
// are large to load for a run without a text).
struct TextModule {
    imaging::Status (*render)(const std::string& text, const std::string& fontDescription,
                              TextMask& mask);
    imaging::Status (*renderToWidth)(const std::string& text, const std::string& fontDescription,
                                     uint32_t width, TextMask& mask);
};
extern "C" const TextModule* rodivivaz_text_module();
