// SPDX-License-Identifier: GPL-3.0-or-later
// Telling a camera's raw file by its bytes, a TIFF-based one from a plain TIFF among them.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "imaging/byte_reader.h"
#include "imaging/codecs.h"
#include "imaging/file_rows.h"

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

// Where TiffWalk reads the file's bytes: n bytes at `at` into `out`, false past the end.
using ReadAt = std::function<bool(uint64_t at, size_t n, uint8_t* out)>;

// Walks the image directories of a classic TIFF structure (the chain from the header and the
// sub-directories they name, at most kMaxDirectories in all, each once) for a sign of sensor
// data. Only the directories' entries are read, never a strip.
class TiffWalk {
public:
    TiffWalk(bool bigEndian, uint64_t size, ReadAt read)
        : m_bigEndian(bigEndian), m_size(size), m_read(std::move(read))
    {
    }

    bool FindsSensorData()
    {
        uint8_t first[4];
        if (!m_read(4, 4, first))
            return false;
        Push(U32(first));
        while (m_pending > 0) {
            const uint32_t at = m_queue[--m_pending];
            if (Directory(at))
                return true;
        }
        return false;
    }

private:
    static constexpr int kMaxDirectories = 16;

    uint16_t U16(const uint8_t* p) const { return m_bigEndian ? LoadU16BE(p) : LoadU16LE(p); }
    uint32_t U32(const uint8_t* p) const { return m_bigEndian ? LoadU32BE(p) : LoadU32LE(p); }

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
    bool InlineValue(const uint8_t* entry, uint32_t& value) const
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
        uint8_t countBytes[2];
        if (uint64_t{at} + 2 > m_size || !m_read(at, 2, countBytes))
            return false;
        const uint32_t count = U16(countBytes);
        const size_t length = size_t{count} * 12 + 4;
        if (uint64_t{at} + 2 + length > m_size)
            return false;
        m_block.resize(length);
        if (!m_read(uint64_t{at} + 2, length, m_block.data()))
            return false;
        std::vector<uint32_t> subDirectories;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* entry = m_block.data() + size_t{i} * 12;
            const uint16_t tag = U16(entry);
            uint32_t value = 0;
            if (tag == kDngVersionTag)
                return true;
            if (tag == kPhotometricTag && InlineValue(entry, value) && IsRawPhotometric(value))
                return true;
            if (tag == kCompressionTag && InlineValue(entry, value) && IsRawCompression(value))
                return true;
            if (tag == kSubIfdsTag)
                SubDirectories(entry, subDirectories);
        }
        for (uint32_t sub : subDirectories)
            Push(sub);
        Push(U32(m_block.data() + size_t{count} * 12));
        return false;
    }

    void SubDirectories(const uint8_t* entry, std::vector<uint32_t>& found) const
    {
        const uint16_t type = U16(entry + 2);
        const uint32_t count = U32(entry + 4);
        if ((type != 4 && type != 13) || count == 0)
            return;
        if (count == 1) {
            found.push_back(U32(entry + 8));
            return;
        }
        const uint32_t list = U32(entry + 8);
        const uint32_t n = std::min<uint32_t>(count, kMaxDirectories);
        uint8_t offsets[kMaxDirectories * 4];
        for (uint32_t i = 0; i < n; ++i)
            if (uint64_t{list} + uint64_t{i} * 4 + 4 <= m_size &&
                m_read(uint64_t{list} + uint64_t{i} * 4, 4, offsets + 4 * i))
                found.push_back(U32(offsets + 4 * i));
    }

    bool m_bigEndian;
    uint64_t m_size;
    ReadAt m_read;
    std::vector<uint8_t> m_block;  // the directory being read
    uint32_t m_visited[kMaxDirectories] = {};
    uint32_t m_queue[kMaxDirectories] = {};
    int m_seen = 0;
    int m_pending = 0;
};

// A raw file by the first 16 bytes alone: true or false when they tell, else the TIFF
// structure's byte order in `bigEndian` and the walk decides.
enum class HeadSays { Raw, NotRaw, WalkTiff };

HeadSays LookAtHead(const uint8_t* data, size_t size, bool& bigEndian)
{
    // Formats with signatures of their own.
    if (HasPrefix(data, size, "IIRO", 4) || HasPrefix(data, size, "IIRS", 4) ||
        HasPrefix(data, size, "MMOR", 4) || HasPrefix(data, size, "IIU\0", 4) ||
        HasPrefix(data, size, "FUJIFILMCCD-RAW", 15) || HasPrefix(data, size, "\0MRM", 4) ||
        HasPrefix(data, size, "FOVb", 4) || HasPrefix(data, size, "HEAPCCDR", 8, 6) ||
        (HasPrefix(data, size, "ftyp", 4, 4) && HasPrefix(data, size, "crx ", 4, 8)))
        return HeadSays::Raw;
    const bool tiff = HasPrefix(data, size, "II*\0", 4) || HasPrefix(data, size, "MM\0*", 4);
    if (!tiff || size < 16)
        return HeadSays::NotRaw;
    if (HasPrefix(data, size, "CR\x02", 3, 8))
        return HeadSays::Raw;
    bigEndian = data[0] == 'M';
    return HeadSays::WalkTiff;
}

}  // namespace

bool LooksLikeRaw(const uint8_t* data, size_t size)
{
    bool bigEndian = false;
    const HeadSays head = LookAtHead(data, size, bigEndian);
    if (head != HeadSays::WalkTiff)
        return head == HeadSays::Raw;
    return TiffWalk(bigEndian, size,
                    [&](uint64_t at, size_t n, uint8_t* out) {
                        if (at > size || n > size - at)
                            return false;
                        std::memcpy(out, data + at, n);
                        return true;
                    })
        .FindsSensorData();
}

bool FileLooksLikeRaw(int fd, uint64_t size)
{
    uint8_t head[16] = {};
    const size_t got = size < sizeof head ? size_t(size) : sizeof head;
    if (!ReadFileAt(fd, 0, head, got))
        return false;
    bool bigEndian = false;
    const HeadSays says = LookAtHead(head, got, bigEndian);
    if (says != HeadSays::WalkTiff)
        return says == HeadSays::Raw;
    return TiffWalk(bigEndian, size,
                    [&](uint64_t at, size_t n, uint8_t* out) {
                        return at <= size && n <= size - at && ReadFileAt(fd, at, out, n);
                    })
        .FindsSensorData();
}

}  // namespace imaging
