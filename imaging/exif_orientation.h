// The Orientation tag of an EXIF block, and where a stored pixel goes when it is applied.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace imaging
