// SPDX-License-Identifier: GPL-3.0-or-later
// Buffers for libjpeg's large allocations: every byte of each size usable, with malloc's
// alignment, on both sides of the size where the large pages begin; several held at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/large_pages.h"

namespace {

TEST(LargeBuffer, HoldsEveryByteOfEachSizeWithMallocsAlignment)
{
    constexpr size_t kMiB = size_t{1} << 20;
    const size_t sizes[] = {1, 4096, 4 * kMiB - 1, 4 * kMiB, 4 * kMiB + 1, 9 * kMiB + 123};
    std::vector<void*> held;
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        auto* bytes = static_cast<uint8_t*>(imaging::AllocateLargeBuffer(size));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % alignof(std::max_align_t), 0u);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 7 + size);
        size_t wrong = 0;
        for (size_t i = 0; i < size; ++i)
            wrong += bytes[i] != uint8_t(i * 7 + size);
        EXPECT_EQ(wrong, 0u);
        held.push_back(bytes);
    }
    for (void* bytes : held)
        imaging::FreeLargeBuffer(bytes);
    imaging::FreeLargeBuffer(nullptr);
}

}  // namespace
