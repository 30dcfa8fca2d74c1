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
