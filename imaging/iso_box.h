// SPDX-License-Identifier: GPL-3.0-or-later
// The boxes of the ISO base media file format, which JPEG 2000 and HEIF files are made of.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/byte_reader.h"

namespace imaging {

// One box: a 32-bit size (1: a 64-bit size follows the type; 0: the box runs to the end), its
// type, its body.
struct IsoBox {
    uint32_t type = 0;
    ByteReader whole{nullptr, 0};  // the header and the body
    ByteReader body{nullptr, 0};
};

// Reads the box at `in`'s position and moves past it; false at the end, or when the box does
// not fit in what remains (`in` then stays where it was).
inline bool NextIsoBox(ByteReader& in, IsoBox& box)
{
    const size_t start = in.Position();
    const uint8_t* head = in.Peek(8);
    if (!head)
        return false;
    uint64_t size = LoadU32BE(head);
    size_t header = 8;
    if (size == 1) {
        const uint8_t* wide = in.Peek(16);
        if (!wide)
            return false;
        size = (uint64_t{LoadU32BE(wide + 8)} << 32) | LoadU32BE(wide + 12);
        header = 16;
    } else if (size == 0) {
        size = in.Remaining();
    }
    if (size < header || size > in.Remaining())
        return false;
    box.type = LoadU32BE(head + 4);
    box.whole = ByteReader(in.Data() + start, size_t(size));
    box.body = ByteReader(in.Data() + start + header, size_t(size) - header);
    return in.Skip(size_t(size));
}

}  // namespace imaging
