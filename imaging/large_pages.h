// SPDX-License-Identifier: GPL-3.0-or-later
// Asking the kernel for 2 MiB pages for large buffers that are written once from end to end.
#pragma once

#include <cstddef>

namespace imaging {

// 4 KiB pages cost one fault each (12 000 for a 12 MP picture, far more time than the writing
// on some virtual machines); 2 MiB pages, where the kernel offers them on request, remove
// nearly all of them. Advice only: when refused nothing changes. Buffers below 4 MiB are left.
void AdviseLargePages(void* data, size_t bytes);

}  // namespace imaging
