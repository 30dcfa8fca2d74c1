// SPDX-License-Identifier: GPL-3.0-or-later
// The Orientation tag of an EXIF block, and where a stored pixel goes when it is applied: one
// map for the JPEG and the TIFF readers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image.h"

namespace imaging {

// The Orientation value (1..8) of the first image directory of an EXIF block, given the
// payload of a JPEG APP1 segment ("Exif\0\0" and a TIFF structure). Returns 1 (upright) when
// the block is not EXIF, is damaged, or holds no valid Orientation tag.
int ReadExifOrientation(const uint8_t* data, size_t size);

// True when orientation 5..8 turns the picture by a quarter, so that width and height swap.
inline bool OrientationSwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// Puts stored row `sy` of a picture stored `sw` x `sh` (sw pixels of RGB, and of alpha when
// `alpha` is not null) where `orientation` sends it in `upright`. The values are those of the
// EXIF and TIFF Orientation tags alike (1 upright, 2 mirrored, ... 8); anything else counts
// as 1. `upright` has the sides swapped when OrientationSwapsSides, and alpha when given.
void PlaceStoredRow(Image& upright, const uint8_t* rgb, const uint8_t* alpha, uint32_t sy,
                    uint32_t sw, uint32_t sh, int orientation);

// Turns a whole picture decoded in stored order upright. OutOfMemory leaves it as it was.
Status TurnUpright(int orientation, Image& image);

}  // namespace imaging
