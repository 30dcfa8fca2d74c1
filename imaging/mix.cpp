// SPDX-License-Identifier: GPL-3.0-or-later
// Laying one picture over another: alpha compositing where the overlay has alpha, plain
// replacement where it has none, clipped to the target.
#include "imaging/image.h"

#include <algorithm>
#include <cstring>

namespace imaging {

void Image::Mix(const Image& overlay, int64_t x, int64_t y)
{
    if (!IsValid() || !overlay.IsValid())
        return;
    // Reject what lies wholly outside first, so the sums below cannot overflow.
    const int64_t overlayWidth = overlay.Width();
    const int64_t overlayHeight = overlay.Height();
    if (x >= int64_t{m_width} || y >= int64_t{m_height} || x <= -overlayWidth ||
        y <= -overlayHeight)
        return;
    const uint32_t left = uint32_t(std::max<int64_t>(x, 0));
    const uint32_t top = uint32_t(std::max<int64_t>(y, 0));
    const uint32_t right = uint32_t(std::min<int64_t>(x + overlayWidth, m_width));
    const uint32_t bottom = uint32_t(std::min<int64_t>(y + overlayHeight, m_height));
    const size_t span = right - left;
    const uint32_t fromX = uint32_t(left - x);  // first overlay column that lands inside

    for (uint32_t row = top; row < bottom; ++row) {
        const uint32_t fromY = uint32_t(row - y);
        const uint8_t* src = overlay.Row(fromY) + size_t{fromX} * 3;
        uint8_t* dst = Row(row) + size_t{left} * 3;
        if (!overlay.HasAlpha()) {
            std::memcpy(dst, src, span * 3);
            continue;
        }
        const uint8_t* alpha = overlay.AlphaRow(fromY) + fromX;
        for (size_t i = 0; i < span; ++i) {
            const uint32_t a = alpha[i];
            if (a == 0)
                continue;
            for (size_t c = 3 * i; c < 3 * i + 3; ++c)
                dst[c] = uint8_t((src[c] * a + dst[c] * (255 - a) + 127) / 255);
        }
    }
}

}  // namespace imaging
