#include "imaging/exif_block.h"

#include <algorithm>
#include <cstring>

#include "imaging/byte_reader.h"

namespace imaging {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kExifDirectoryTag = 0x8769;
constexpr uint16_t kPixelXTag = 0xa002;
constexpr uint16_t kPixelYTag = 0xa003;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

class TiffBlock {
public:
    TiffBlock(std::vector<uint8_t>& bytes, bool bigEndian) : m_bytes(bytes), m_big(bigEndian) {}

    bool Fits(uint64_t offset, uint64_t n) const
    {
        return offset <= m_bytes.size() && n <= m_bytes.size() - offset;
    }
    uint16_t U16(size_t at) const
    {
        return m_big ? LoadU16BE(&m_bytes[at]) : LoadU16LE(&m_bytes[at]);
    }
    uint32_t U32(size_t at) const
    {
        return m_big ? LoadU32BE(&m_bytes[at]) : LoadU32LE(&m_bytes[at]);
    }
    void Put16(size_t at, uint16_t v)
    {
        m_bytes[at + (m_big ? 0 : 1)] = uint8_t(v >> 8);
        m_bytes[at + (m_big ? 1 : 0)] = uint8_t(v);
    }
    void Put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + (m_big ? size_t(i) : size_t(3 - i))] = uint8_t(v >> (24 - 8 * i));
    }

    // Calls `visit(tag, type, count, valueAt)` for each entry of the directory at `offset`,
    // where valueAt is the entry's inline value field. False when the directory does not fit.
    template <class Visit> bool Walk(uint32_t offset, Visit visit, size_t* nextAt = nullptr)
    {
        if (!Fits(offset, 2))
            return false;
        const uint16_t entries = U16(offset);
        if (!Fits(uint64_t{offset} + 2, uint64_t{entries} * 12 + 4))
            return false;
        for (uint16_t i = 0; i < entries; ++i) {
            const size_t at = offset + 2 + size_t{i} * 12;
            visit(U16(at), U16(at + 2), U32(at + 4), at + 8);
        }
        if (nextAt)
            *nextAt = offset + 2 + size_t{entries} * 12;
        return true;
    }

    // Sets a one-value SHORT or LONG entry; LONG takes any value, SHORT only what fits.
    void SetNumber(uint16_t type, uint32_t count, size_t valueAt, uint32_t value)
    {
        if (count != 1)
            return;
        if (type == kTypeShort && value <= 0xffff)
            Put16(valueAt, uint16_t(value));
        else if (type == kTypeLong)
            Put32(valueAt, value);
    }

private:
    std::vector<uint8_t>& m_bytes;
    bool m_big;
};

}  // namespace

bool FitExifToPicture(std::vector<uint8_t>& tiff, uint32_t width, uint32_t height)
{
    if (tiff.size() < 8 || tiff.size() > kMaxExifBytes)
        return false;
    bool bigEndian;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else
        return false;
    TiffBlock block(tiff, bigEndian);
    if (block.U16(2) != 42)
        return false;

    uint32_t exifDirectory = 0;
    size_t nextAt = 0;
    const bool first = block.Walk(
        block.U32(4),
        [&](uint16_t tag, uint16_t type, uint32_t count, size_t valueAt) {
            if (tag == kOrientationTag)
                block.SetNumber(type, count, valueAt, 1);
            else if (tag == kExifDirectoryTag && count == 1 && type == kTypeLong)
                exifDirectory = block.U32(valueAt);
        },
        &nextAt);
    if (!first)
        return false;
    block.Put32(nextAt, 0);  // no second directory: the old preview is gone
    if (exifDirectory != 0 && exifDirectory != block.U32(4))
        block.Walk(exifDirectory, [&](uint16_t tag, uint16_t type, uint32_t count, size_t valueAt) {
            if (tag == kPixelXTag)
                block.SetNumber(type, count, valueAt, width);
            else if (tag == kPixelYTag)
                block.SetNumber(type, count, valueAt, height);
        });
    return true;
}

std::vector<uint8_t> TakeExifBlock(const uint8_t* data, size_t size)
{
    static const uint8_t kPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
    if (size >= sizeof kPrefix && std::memcmp(data, kPrefix, sizeof kPrefix) == 0) {
        data += sizeof kPrefix;
        size -= sizeof kPrefix;
    }
    if (size == 0 || size > kMaxExifBytes)
        return {};
    return std::vector<uint8_t>(data, data + size);
}

std::vector<uint8_t> TakeOffsetExifBlock(const uint8_t* data, size_t size)
{
    if (size < 4)
        return {};
    const uint32_t skip = LoadU32BE(data);
    if (skip > size - 4)
        return {};
    return TakeExifBlock(data + 4 + skip, size - 4 - skip);
}

void FitXmpToPicture(std::vector<uint8_t>& xmp)
{
    // tiff:Orientation="6" or <tiff:Orientation>6</tiff:Orientation>: one digit either way.
    for (const char* key : {"tiff:Orientation=\"", "tiff:Orientation='", "<tiff:Orientation>"}) {
        const size_t n = std::strlen(key);
        auto at = xmp.begin();
        while ((at = std::search(at, xmp.end(), key, key + n)) != xmp.end()) {
            at += long(n);
            if (at != xmp.end() && *at >= '1' && *at <= '8')
                *at = '1';
        }
    }
}

void FitMetadataToPicture(Image& image)
{
    Metadata& meta = image.Meta();
    if (!meta.exif.empty() && !FitExifToPicture(meta.exif, image.Width(), image.Height()))
        meta.exif.clear();
    FitXmpToPicture(meta.xmp);
}

}  // namespace imaging
