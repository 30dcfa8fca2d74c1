// SPDX-License-Identifier: GPL-3.0-or-later
// Telling a camera's raw file by its bytes, a TIFF-based one from a plain TIFF among them.
#include <cstring>

#include "imaging/byte_reader.h"
#include "imaging/codecs.h"

namespace imaging {

namespace {

constexpr uint16_t kCompressionTag = 0x0103;
constexpr uint16_t kPhotometricTag = 0x0106;
constexpr uint16_t kSubIfdsTag = 0x014a;
constexpr uint16_t kDngVersionTag = 0xc612;

// Photometric interpretations only sensor data has: a colour filter array, or DNG's linear raw.
bool IsRawPhotometric(uint32_t value)
{
    return value == 32803 || value == 34892;
}

// Compression schemes the cameras' own TIFF-based files use for their sensor data (and no
// plain TIFF writer).
bool IsRawCompression(uint32_t value)
{
    switch (value) {
    case 32767:  // packed sensor data
    case 32769:
    case 32770:
    case 34713:  // lossless or lossy Huffman-coded sensor data
    case 65000:
    case 65535:
        return true;
    default:
        return false;
    }
}

bool HasPrefix(const uint8_t* data, size_t size, const char* magic, size_t n, size_t at = 0)
{
    return size >= at + n && std::memcmp(data + at, magic, n) == 0;
}

// Walks the image directories of a classic TIFF structure (the chain from the header and the
// sub-directories they name, at most kMaxDirectories in all, each once) for a sign of sensor
// data. Only the directories' entries are read, never a strip.
class TiffWalk {
public:
    TiffWalk(const uint8_t* data, size_t size) : m_data(data), m_size(size)
    {
        m_bigEndian = data[0] == 'M';
    }

    bool FindsSensorData()
    {
        Push(U32(4));
        while (m_pending > 0) {
            const uint32_t at = m_queue[--m_pending];
            if (Directory(at))
                return true;
        }
        return false;
    }

private:
    static constexpr int kMaxDirectories = 16;

    uint16_t U16(size_t at) const
    {
        return m_bigEndian ? LoadU16BE(m_data + at) : LoadU16LE(m_data + at);
    }
    uint32_t U32(size_t at) const
    {
        return m_bigEndian ? LoadU32BE(m_data + at) : LoadU32LE(m_data + at);
    }

    void Push(uint32_t at)
    {
        if (at < 8 || at >= m_size || m_seen >= kMaxDirectories)
            return;
        for (int i = 0; i < m_seen; ++i)
            if (m_visited[i] == at)
                return;
        m_visited[m_seen++] = at;
        m_queue[m_pending++] = at;
    }

    // A SHORT or LONG value held in the entry itself.
    bool InlineValue(size_t entry, uint32_t& value) const
    {
        const uint16_t type = U16(entry + 2);
        if (type == 3)
            value = U16(entry + 8);
        else if (type == 4 || type == 13)
            value = U32(entry + 8);
        else
            return false;
        return true;
    }

    bool Directory(uint32_t at)
    {
        if (size_t{at} + 2 > m_size)
            return false;
        const uint32_t count = U16(at);
        const size_t end = size_t{at} + 2 + size_t{count} * 12;
        if (end + 4 > m_size)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t entry = size_t{at} + 2 + size_t{i} * 12;
            const uint16_t tag = U16(entry);
            uint32_t value = 0;
            if (tag == kDngVersionTag)
                return true;
            if (tag == kPhotometricTag && InlineValue(entry, value) && IsRawPhotometric(value))
                return true;
            if (tag == kCompressionTag && InlineValue(entry, value) && IsRawCompression(value))
                return true;
            if (tag == kSubIfdsTag)
                SubDirectories(entry);
        }
        Push(U32(end));
        return false;
    }

    void SubDirectories(size_t entry)
    {
        const uint16_t type = U16(entry + 2);
        const uint32_t count = U32(entry + 4);
        if ((type != 4 && type != 13) || count == 0)
            return;
        if (count == 1) {
            Push(U32(entry + 8));
            return;
        }
        const uint32_t list = U32(entry + 8);
        for (uint32_t i = 0; i < count && i < kMaxDirectories; ++i)
            if (size_t{list} + size_t{i} * 4 + 4 <= m_size)
                Push(U32(size_t{list} + size_t{i} * 4));
    }

    const uint8_t* m_data;
    size_t m_size;
    bool m_bigEndian = false;
    uint32_t m_visited[kMaxDirectories] = {};
    uint32_t m_queue[kMaxDirectories] = {};
    int m_seen = 0;
    int m_pending = 0;
};

}  // namespace

bool LooksLikeRaw(const uint8_t* data, size_t size)
{
    // Formats with signatures of their own.
    if (HasPrefix(data, size, "IIRO", 4) || HasPrefix(data, size, "IIRS", 4) ||
        HasPrefix(data, size, "MMOR", 4) || HasPrefix(data, size, "IIU\0", 4) ||
        HasPrefix(data, size, "FUJIFILMCCD-RAW", 15) || HasPrefix(data, size, "\0MRM", 4) ||
        HasPrefix(data, size, "FOVb", 4) || HasPrefix(data, size, "HEAPCCDR", 8, 6) ||
        (HasPrefix(data, size, "ftyp", 4, 4) && HasPrefix(data, size, "crx ", 4, 8)))
        return true;
    const bool tiff = HasPrefix(data, size, "II*\0", 4) || HasPrefix(data, size, "MM\0*", 4);
    if (!tiff || size < 16)
        return false;
    if (HasPrefix(data, size, "CR\x02", 3, 8))
        return true;
    return TiffWalk(data, size).FindsSensorData();
}

}  // namespace imaging
