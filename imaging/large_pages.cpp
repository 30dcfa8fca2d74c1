// SPDX-License-Identifier: GPL-3.0-or-later
// Large pages for large buffers.
#include "imaging/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace imaging {

namespace {

constexpr size_t kLargePage = size_t{2} << 20;
// Before each buffer: the length of its mapping, 0 for a block from malloc. As long as malloc's
// alignment, so the buffer keeps it.
constexpr size_t kHeader = 64;

}  // namespace

void AdviseLargePages(void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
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

void* AllocateLargeBuffer(size_t bytes)
{
    if (bytes > SIZE_MAX - 2 * kLargePage - kHeader)
        return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= 2 * kLargePage) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t length = (bytes + kHeader + page - 1) & ~(page - 1);
        // A large page more than needed holds a boundary of large pages; what lies outside the
        // buffer from there is given back. Its end stays in 4 KiB pages: a large page there
        // would be resident whole, past the buffer's end.
        void* area = ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area != MAP_FAILED) {
            const uintptr_t start = reinterpret_cast<uintptr_t>(area);
            const uintptr_t begin = (start + kLargePage - 1) & ~uintptr_t{kLargePage - 1};
            const uintptr_t end = begin + length;
            if (begin > start)
                ::munmap(area, begin - start);
            if (start + length + kLargePage > end)
                ::munmap(reinterpret_cast<void*>(end), start + length + kLargePage - end);
            char* block = reinterpret_cast<char*>(begin);
            ::madvise(block, length, MADV_HUGEPAGE);
            std::memcpy(block, &length, sizeof length);
            return block + kHeader;
        }
    }
#endif
    char* block = static_cast<char*>(std::malloc(bytes + kHeader));
    if (!block)
        return nullptr;
    const size_t fromMalloc = 0;
    std::memcpy(block, &fromMalloc, sizeof fromMalloc);
    return block + kHeader;
}

void FreeLargeBuffer(void* data)
{
    if (!data)
        return;
    char* block = static_cast<char*>(data) - kHeader;
    size_t length = 0;
    std::memcpy(&length, block, sizeof length);
    if (length == 0)
        std::free(block);
    else
        ::munmap(block, length);
}

}  // namespace imaging
