// SPDX-License-Identifier: GPL-3.0-or-later
// Rows of blue, green, red (and alpha), as BMP and TGA store them.
#pragma once

#include <cstdint>

namespace imaging {

// One row of `width` RGB pixels (and their alpha, when `alpha` is not null) into `dst` as B, G,
// R per pixel, then A when there is alpha. Padding after the pixels is left as it is.
void StoreBgrRow(const uint8_t* rgb, const uint8_t* alpha, uint32_t width, uint8_t* dst);

}  // namespace imaging
