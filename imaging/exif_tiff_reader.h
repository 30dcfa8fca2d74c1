// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the integers of an EXIF block's TIFF structure in the byte order it declares, every
// read checked against the block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/byte_reader.h"

namespace imaging {

class ExifTiffReader {
public:
    static constexpr uint16_t kTypeShort = 3;
    static constexpr uint16_t kTypeLong = 4;

    ExifTiffReader(const uint8_t* data, size_t size, bool bigEndian)
        : m_in(data, size), m_bigEndian(bigEndian)
    {
    }
    bool Seek(size_t pos) { return m_in.Seek(pos); }
    bool Skip(size_t n) { return m_in.Skip(n); }
    size_t Position() const { return m_in.Position(); }
    bool U16(uint16_t& v) { return m_bigEndian ? m_in.ReadU16BE(v) : m_in.ReadU16LE(v); }
    bool U32(uint32_t& v) { return m_bigEndian ? m_in.ReadU32BE(v) : m_in.ReadU32LE(v); }

    // The value of a single SHORT or LONG entry, the cursor after the entry's type.
    bool Integer(uint16_t type, uint32_t& value)
    {
        uint32_t count = 0;
        if (!U32(count) || count != 1)
            return false;
        if (type == kTypeLong)
            return U32(value);
        uint16_t v = 0;
        if (type != kTypeShort || !U16(v) || !Skip(2))
            return false;
        value = v;
        return true;
    }

private:
    ByteReader m_in;
    bool m_bigEndian;
};

}  // namespace imaging
