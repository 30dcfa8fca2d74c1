// Finding the Orientation tag in an EXIF block, every offset checked against the block.
#include "imaging/exif_orientation.h"

#include <cstring>

#include "imaging/byte_reader.h"

namespace imaging {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

// Reads TIFF integers in the byte order the block declares.
class TiffReader {
public:
    TiffReader(const uint8_t* data, size_t size, bool bigEndian)
        : m_in(data, size), m_bigEndian(bigEndian)
    {
    }
    bool Seek(size_t pos) { return m_in.Seek(pos); }
    bool Skip(size_t n) { return m_in.Skip(n); }
    bool U16(uint16_t& v) { return m_bigEndian ? m_in.ReadU16BE(v) : m_in.ReadU16LE(v); }
    bool U32(uint32_t& v) { return m_bigEndian ? m_in.ReadU32BE(v) : m_in.ReadU32LE(v); }

private:
    ByteReader m_in;
    bool m_bigEndian;
};

}  // namespace

int ReadExifOrientation(const uint8_t* data, size_t size)
{
    static const char kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (!data || size < sizeof kExifId + 8 || std::memcmp(data, kExifId, sizeof kExifId) != 0)
        return 1;
    const uint8_t* tiff = data + sizeof kExifId;
    const size_t tiffSize = size - sizeof kExifId;
    bool bigEndian = false;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else
        return 1;

    TiffReader in(tiff, tiffSize, bigEndian);
    uint16_t magic = 0, entries = 0;
    uint32_t ifdOffset = 0;
    if (!in.Skip(2) || !in.U16(magic) || magic != 42 || !in.U32(ifdOffset) || !in.Seek(ifdOffset) ||
        !in.U16(entries))
        return 1;
    // A directory cannot hold more entries than the block has room for, so a forged count
    // ends the loop at the first read past the end.
    for (uint16_t i = 0; i < entries; ++i) {
        uint16_t tag = 0, type = 0;
        uint32_t count = 0;
        if (!in.U16(tag) || !in.U16(type) || !in.U32(count))
            return 1;
        if (tag != kOrientationTag) {
            if (!in.Skip(4))
                return 1;
            continue;
        }
        uint32_t value = 0;
        if (count != 1)
            return 1;
        if (type == kTypeShort) {
            uint16_t v = 0;
            if (!in.U16(v))
                return 1;
            value = v;
        } else if (type == kTypeLong) {
            if (!in.U32(value))
                return 1;
        } else {
            return 1;
        }
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

}  // namespace imaging
