// SPDX-License-Identifier: GPL-3.0-or-later
// Bounds-checked reading of file bytes held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace imaging {

// The integers of file formats, from bytes the caller has already checked are there (a header
// read whole, a pixel taken from a ByteReader).
inline uint16_t LoadU16LE(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t LoadU16BE(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t LoadU32BE(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A cursor over a byte range it does not own. Every read either succeeds whole or
// returns false and leaves the cursor where it was.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Size() const { return m_size; }
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_size - m_pos; }
    const uint8_t* Data() const { return m_data; }

    bool Seek(size_t pos)
    {
        if (pos > m_size)
            return false;
        m_pos = pos;
        return true;
    }
    bool Skip(size_t n)
    {
        if (n > Remaining())
            return false;
        m_pos += n;
        return true;
    }
    bool Read(void* dst, size_t n)
    {
        if (n > Remaining())
            return false;
        if (n != 0)
            std::memcpy(dst, m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    // A view of the next n bytes without copying them; null when fewer remain.
    const uint8_t* Peek(size_t n) const { return n <= Remaining() ? m_data + m_pos : nullptr; }
    // Like Peek, then moves past the bytes.
    const uint8_t* Take(size_t n)
    {
        const uint8_t* p = Peek(n);
        if (p)
            m_pos += n;
        return p;
    }
    bool ReadU8(uint8_t& v) { return Read(&v, 1); }
    bool ReadU16LE(uint16_t& v) { return ReadWith(v, LoadU16LE); }
    bool ReadU32LE(uint32_t& v) { return ReadWith(v, LoadU32LE); }
    bool ReadU16BE(uint16_t& v) { return ReadWith(v, LoadU16BE); }
    bool ReadU32BE(uint32_t& v) { return ReadWith(v, LoadU32BE); }

private:
    template <typename T> bool ReadWith(T& v, T (*load)(const uint8_t*))
    {
        const uint8_t* p = Take(sizeof(T));
        if (!p)
            return false;
        v = load(p);
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace imaging
