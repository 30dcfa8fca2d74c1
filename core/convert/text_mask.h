// SPDX-License-Identifier: GPL-3.0-or-later
// Which pixels of a drawn line of text belong to the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The text drawn white on black: every pixel that is not black belongs to the text, glyph
// edges included at full weight. Rows top-down.
struct TextMask {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> isText;  // width * height flags, 1 for a text pixel

    bool IsEmpty() const { return width == 0 || height == 0; }
    bool At(uint32_t x, uint32_t y) const { return isText[size_t{y} * width + x] != 0; }
};
