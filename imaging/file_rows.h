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

// Up to `n` bytes of `fd` from `offset` into `dst`, through short reads and interruptions: the
// count read, short only where the file ends, or when it cannot be read (`failed` then set).
inline size_t ReadFileUpTo(int fd, uint64_t offset, uint8_t* dst, size_t n, bool* failed = nullptr)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, dst + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && failed)
            *failed = true;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

// `n` bytes of `fd` from `offset` into `dst`; false when the file ends first or cannot be read.
inline bool ReadFileAt(int fd, uint64_t offset, uint8_t* dst, size_t n)
{
    return ReadFileUpTo(fd, offset, dst, n) == n;
}

}  // namespace imaging
