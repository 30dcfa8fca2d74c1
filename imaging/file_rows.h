// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file's bytes where they lie, for the band decoders that read uncompressed rows from
// their place: nothing is mapped, so a file that shrinks while it is read gives a short read
// (a clean failure), never a fault.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <unistd.h>

namespace imaging {

// `n` bytes of `fd` from `offset` into `dst`, through short reads and interruptions; false when
// the file ends first or cannot be read.
inline bool ReadFileAt(int fd, uint64_t offset, uint8_t* dst, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, dst + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

}  // namespace imaging
