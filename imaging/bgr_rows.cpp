// SPDX-License-Identifier: GPL-3.0-or-later
// BGR(A) rows for the BMP and TGA writers.
#include "imaging/bgr_rows.h"

namespace imaging {

void StoreBgrRow(const uint8_t* rgb, const uint8_t* alpha, uint32_t width, uint8_t* dst)
{
    if (alpha) {
        for (uint32_t x = 0; x < width; ++x, rgb += 3, dst += 4) {
            dst[0] = rgb[2];
            dst[1] = rgb[1];
            dst[2] = rgb[0];
            dst[3] = alpha[x];
        }
        return;
    }
    for (uint32_t x = 0; x < width; ++x, rgb += 3, dst += 3) {
        dst[0] = rgb[2];
        dst[1] = rgb[1];
        dst[2] = rgb[0];
    }
}

}  // namespace imaging
