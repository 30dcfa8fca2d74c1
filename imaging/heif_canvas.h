// SPDX-License-Identifier: GPL-3.0-or-later
// The sizes a HEIF or AVIF file claims for its images, read from its boxes before libheif is
// given the file, so that no claim costs memory before it is checked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/status.h"

namespace imaging {

// Refuses a file in which any image item claims more than `maxPixels` (its ispe property), a
// grid or overlay whose canvas does (however its data is split into extents, in the file or in
// the item data box), a grid or overlay whose canvas differs from its own ispe, or one whose
// tiles add up to more than twice the cap. Messages start with `format`. A file whose boxes
// cannot be read this way at all is left to libheif to judge; a grid or overlay whose data
// cannot be read is refused (libheif could not draw it either).
Status CheckHeifCanvases(const char* format, const uint8_t* data, size_t size, uint64_t maxPixels);

}  // namespace imaging
