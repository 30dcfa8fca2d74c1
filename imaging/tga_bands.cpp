// SPDX-License-Identifier: GPL-3.0-or-later
// TGA files without alpha read by rows: uncompressed ones from their place in the file, band by
// band, whichever corner they start from; RLE ones that start at the top in order, their packets
// read in chunks.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/band_codecs.h"
#include "imaging/codecs.h"
#include "imaging/file_rows.h"
#include "imaging/format_registry.h"
#include "imaging/limits.h"
#include "imaging/tga_internal.h"

namespace imaging {

namespace tga {

namespace {

// The start of the file read to tell what it is, as the loader tells it from the whole file
// (the sniffers that are sure of a format look only at its first bytes).
constexpr size_t kSniffBytes = 4096;
// The most bytes of uncompressed rows read at once (a band, or one row when a row is larger).
constexpr uint64_t kMaxReadBytes = uint64_t{4} << 20;
// The bytes of RLE data read at a time.
constexpr size_t kChunkBytes = 64 * 1024;

class TgaBands final : public BandSource {
public:
    TgaBands(int fd, uint64_t fileSize, const DecodeOptions&, HeldBytes* held)
        : m_fd(fd), m_size(fileSize), m_meter(held)
    {
    }
    ~TgaBands() override { ::close(m_fd); }
    TgaBands(const TgaBands&) = delete;
    TgaBands& operator=(const TgaBands&) = delete;

    // False when the whole decoder is to read the file: alpha (known to be there only once
    // every row is seen), RLE data that starts at the bottom (the last row comes first), a
    // header, image id or colour map it refuses, and a picture past `maxPixels`.
    bool Open(uint64_t maxPixels)
    {
        std::vector<uint8_t> head(size_t(std::min<uint64_t>(m_size, kSniffBytes)));
        if (head.size() < kHeaderSize || !ReadFileAt(m_fd, 0, head.data(), head.size()) ||
            SniffFormat(head.data(), head.size()) != ImageType::Tga)
            return false;
        TgaHeader& h = m_header;
        ParseHeader(head.data(), h);
        m_topDown = (h.descriptor & 0x20) != 0;
        if (!CheckHeader(h) || h.hasAlpha || (h.rle && !m_topDown) ||
            !CheckDimensions("tga", h.width, h.height, maxPixels))
            return false;
        const uint64_t mapStart = kHeaderSize + uint64_t{h.idLength};
        const uint64_t mapBytes =
            h.mapType == 1 ? uint64_t{h.mapLength} * ((h.mapEntryBits + 7) / 8u) : 0;
        if (mapStart + mapBytes > m_size)
            return false;
        std::vector<uint8_t> mapData(static_cast<size_t>(mapBytes));
        if (!ReadFileAt(m_fd, mapStart, mapData.data(), mapData.size()))
            return false;
        ByteReader in(mapData.data(), mapData.size());
        if (h.mapType == 1 && !ReadColourMap(in, h, m_map))
            return false;
        m_store = PickStoreRow(h.format);
        m_pixelStart = mapStart + mapBytes;
        m_rowBytes = uint64_t{h.width} * h.pixelBytes;
        m_info.width = m_info.sourceWidth = h.width;
        m_info.height = m_info.sourceHeight = h.height;
        const uint64_t holds = m_size - m_pixelStart;
        uint64_t needed = 0;
        if (!PixelBytesNeeded(h, needed) || needed > holds) {
            // Refused at the first row, with the whole decoder's reason.
            m_failed = true;
            m_failure = ShortPixelData(h, holds);
            return true;
        }
        if (h.rle) {
            m_bandRows = 1;
            m_chunk.resize(kChunkBytes);
        } else {
            m_bandRows = uint32_t(std::clamp<uint64_t>(kMaxReadBytes / m_rowBytes, 1,
                                                       std::min<uint32_t>(kBandRows, h.height)));
        }
        m_band.resize(size_t(m_rowBytes * m_bandRows));
        m_filePos = m_pixelStart;
        m_held.Reset(m_meter, m_band.size() + m_chunk.size() + m_map.rgb.size() +
                                  m_map.alpha.size() + m_map.valid.size());
        return true;
    }

    const BandInfo& Info() const override { return m_info; }

    Status ReadRows(uint32_t count, uint8_t* const* rgb, uint8_t* const*) override
    {
        if (m_failed)
            return m_failure;
        const TgaHeader& h = m_header;
        if (count > h.height - m_rowsRead)
            return Status::Fail(ErrorCode::Library, "tga: more rows asked for than there are");
        const bool mirrored = (h.descriptor & 0x10) != 0;
        uint32_t alphaSeen = 0;
        for (uint32_t done = 0; done < count;) {
            const uint32_t n = std::min(count - done, m_bandRows);
            const uint32_t y = m_rowsRead;
            // The file rows of the picture's rows y to y + n - 1, in one piece either way.
            const uint32_t first = m_topDown ? y : h.height - y - n;
            if (h.rle) {
                if (!NextRleRow())
                    return Fail(RleEnds(y + 1, h.height));
            } else if (!ReadFileAt(m_fd, m_pixelStart + uint64_t{first} * m_rowBytes, m_band.data(),
                                   size_t(m_rowBytes * n))) {
                return Fail(Status::Fail(ErrorCode::Truncated, "tga: data ends early, in row " +
                                                                   std::to_string(y + 1) + " of " +
                                                                   std::to_string(h.height)));
            }
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t r = m_topDown ? y + i : h.height - 1 - (y + i);
                const uint8_t* src = m_band.data() + uint64_t{r - first} * m_rowBytes;
                uint32_t badIndex = 0;
                if (!m_store(src, h.width, mirrored, m_map, rgb[done + i], nullptr, alphaSeen,
                             badIndex))
                    return Fail(BadColourIndex(h, badIndex, r + 1));
            }
            m_rowsRead += n;
            done += n;
        }
        if (h.rle && m_rowsRead == h.height && m_left != 0)
            return Fail(RleOverrun(m_left));
        return Status::Ok();
    }

private:
    Status Fail(Status s)
    {
        m_failed = true;
        m_failure = s;
        return s;
    }

    // The next `n` bytes of RLE data, read on in chunks; false when the file ends first.
    bool ReadData(uint8_t* dst, size_t n)
    {
        while (n > 0) {
            if (m_at == m_end) {
                if (m_filePos >= m_size)
                    return false;
                const size_t bytes = size_t(std::min<uint64_t>(m_chunk.size(), m_size - m_filePos));
                if (!ReadFileAt(m_fd, m_filePos, m_chunk.data(), bytes))
                    return false;
                m_filePos += bytes;
                m_at = 0;
                m_end = bytes;
            }
            const size_t take = std::min(n, m_end - m_at);
            std::memcpy(dst, m_chunk.data() + m_at, take);
            m_at += take;
            dst += take;
            n -= take;
        }
        return true;
    }

    // One row of file pixels from the RLE packets into the band; a packet may continue into
    // the next row.
    bool NextRleRow()
    {
        const uint32_t width = m_header.width;
        const uint32_t pixelBytes = m_header.pixelBytes;
        uint32_t x = 0;
        while (x < width) {
            if (m_left == 0) {
                uint8_t head = 0;
                if (!ReadData(&head, 1))
                    return false;
                m_left = (head & 0x7fu) + 1;
                m_run = (head & 0x80) != 0;
                if (m_run && !ReadData(m_value, pixelBytes))
                    return false;
            }
            const uint32_t n = std::min(m_left, width - x);
            uint8_t* dst = m_band.data() + size_t{x} * pixelBytes;
            if (m_run) {
                for (uint32_t i = 0; i < n; ++i, dst += pixelBytes)
                    std::memcpy(dst, m_value, pixelBytes);
            } else if (!ReadData(dst, size_t{n} * pixelBytes)) {
                return false;
            }
            m_left -= n;
            x += n;
        }
        return true;
    }

    int m_fd;
    uint64_t m_size;
    HeldBytes* m_meter;
    TgaHeader m_header;
    bool m_topDown = false;
    ColourMap m_map;
    StoreRowFn m_store = nullptr;
    BandInfo m_info;
    uint64_t m_pixelStart = 0;
    uint64_t m_rowBytes = 0;
    uint32_t m_bandRows = 0;
    std::vector<uint8_t> m_band;  // the file pixels of one band
    // RLE data: the chunk read, the place in it, and the packet being expanded.
    std::vector<uint8_t> m_chunk;
    uint64_t m_filePos = 0;
    size_t m_at = 0;
    size_t m_end = 0;
    uint32_t m_left = 0;
    bool m_run = false;
    uint8_t m_value[4] = {};
    HeldShare m_held;
    bool m_failed = false;
    Status m_failure;
};

}  // namespace

}  // namespace tga

std::unique_ptr<BandSource> OpenTgaBands(int fd, uint64_t fileSize, const DecodeOptions& opt,
                                         HeldBytes* held, uint64_t maxPixels)
{
    return MakeOpenedBands<tga::TgaBands>(fd, ::close, fileSize, opt, held, maxPixels);
}

}  // namespace imaging
