// SPDX-License-Identifier: GPL-3.0-or-later
// Large pages for large buffers.
#include "imaging/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace imaging {

void AdviseLargePages(void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kLargePage = size_t{2} << 20;
    if (bytes < 2 * kLargePage)
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace imaging
