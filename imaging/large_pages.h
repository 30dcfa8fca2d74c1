// SPDX-License-Identifier: GPL-3.0-or-later
// Asking the kernel for 2 MiB pages for large buffers that are written once from end to end.
#pragma once

#include <cstddef>

namespace imaging {

// 4 KiB pages cost one fault each (12 000 for a 12 MP picture, far more time than the writing
// on some virtual machines); 2 MiB pages, where the kernel offers them on request, remove
// nearly all of them. Advice only: when refused nothing changes. Buffers below 4 MiB are left.
void AdviseLargePages(void* data, size_t bytes);

// A buffer of `bytes` for such writing whose 2 MiB pages start at its first byte, so that none
// of it is left to 4 KiB pages before the first large one (malloc's large blocks start just
// past a 4 KiB page, up to 2 MiB before it); malloc's own below 4 MiB. Null when there is no
// memory. Released by FreeLargeBuffer.
void* AllocateLargeBuffer(size_t bytes);
void FreeLargeBuffer(void* data);

}  // namespace imaging
