// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a picture as bottom-up rows of blue, green, red (and alpha), as BMP and TGA store it.
#pragma once

#include <cstddef>

#include "imaging/byte_writer.h"
#include "imaging/image.h"

namespace imaging {

// Writes every row from the bottom up: B, G, R per pixel, then A when the picture has alpha
// and `withAlpha`, each row padded with zeros to `rowBytes`. Fails with Io, the message
// starting with `format`, when the sink refuses a row.
Status WriteBottomUpBgrRows(const Image& image, bool withAlpha, size_t rowBytes, const char* format,
                            ByteWriter& out);

}  // namespace imaging
