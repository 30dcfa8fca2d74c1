// SPDX-License-Identifier: GPL-3.0-or-later
// Size caps shared by every decoder, and checked arithmetic for sizes read from files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace imaging {

// 2^28 pixels is 1 GiB as RGBA: more than any camera frame, yet a forged
// header fails at once instead of exhausting memory.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// No format we read allows a side longer than this, and it keeps every
// row offset well inside 32 bits even at 4 bytes a pixel.
constexpr uint32_t kMaxSide = 1u << 24;

// The first frame of a GIF or of an animated WebP is shown on the file's canvas, transparent
// where the frame does not reach, as a viewer shows it; that margin holds nothing of the file.
// A canvas larger than 4 megapixels (16 MiB as RGBA) and more than 16 times its first frame
// would cost memory out of all proportion to the file (140 bytes can claim 16383 x 16383):
// the frame is then given alone, without the margin.
constexpr uint64_t kCanvasAlwaysKept = uint64_t{1} << 22;
constexpr uint64_t kCanvasOverFrame = 16;

// Whether a first frame is shown on its canvas (see above) or alone.
inline bool KeepsCanvas(uint64_t canvasWidth, uint64_t canvasHeight, uint64_t frameWidth,
                        uint64_t frameHeight)
{
    const uint64_t canvas = canvasWidth * canvasHeight;  // both sides below 2^32
    return canvas <= kCanvasAlwaysKept || canvas / kCanvasOverFrame <= frameWidth * frameHeight;
}

// Multiplies two sizes; false when the product does not fit in 64 bits.
inline bool CheckedMul(uint64_t a, uint64_t b, uint64_t& out)
{
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
        return false;
    out = a * b;
    return true;
}

// Adds two sizes; false when the sum does not fit in 64 bits.
inline bool CheckedAdd(uint64_t a, uint64_t b, uint64_t& out)
{
    if (b > std::numeric_limits<uint64_t>::max() - a)
        return false;
    out = a + b;
    return true;
}

}  // namespace imaging
