// SPDX-License-Identifier: GPL-3.0-or-later
// Bottom-up BGR(A) rows for the BMP and TGA writers.
#include "imaging/bgr_rows.h"

#include <string>
#include <vector>

namespace imaging {

Status WriteBottomUpBgrRows(const Image& image, bool withAlpha, size_t rowBytes, const char* format,
                            ByteWriter& out)
{
    const uint32_t width = image.Width();
    const uint32_t height = image.Height();
    const bool alpha = withAlpha && image.HasAlpha();
    std::vector<uint8_t> row(rowBytes, 0);
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t y = height - 1 - r;
        const uint8_t* src = image.Row(y);
        uint8_t* dst = row.data();
        if (alpha) {
            const uint8_t* a = image.AlphaRow(y);
            for (uint32_t x = 0; x < width; ++x, src += 3, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = a[x];
            }
        } else {
            for (uint32_t x = 0; x < width; ++x, src += 3, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        }
        if (!out.Write(row.data(), row.size()))
            return Status::Fail(ErrorCode::Io, std::string(format) + ": cannot write row " +
                                                   std::to_string(r + 1) + " of " +
                                                   std::to_string(height) + WriteFailureText(out));
    }
    return Status::Ok();
}

}  // namespace imaging
