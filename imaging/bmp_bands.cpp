// SPDX-License-Identifier: GPL-3.0-or-later
// BMP files of uncompressed rows read by rows: each band is read from its place in the file,
// so a bottom-up file (the common kind) is handed top-down without holding more than a band.
#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/band_codecs.h"
#include "imaging/bmp_internal.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/file_rows.h"
#include "imaging/limits.h"

namespace imaging {

namespace bmp {

namespace {

// The start of the file read for its headers and palette; pixel data that starts further on is
// left to the whole decoder.
constexpr size_t kHeadBytes = 64 * 1024;
// The most bytes of rows read at once (a band, or one row when a row is larger).
constexpr uint64_t kMaxReadBytes = uint64_t{4} << 20;

class BmpBands final : public BandSource {
public:
    BmpBands(int fd, uint64_t fileSize, const DecodeOptions&, HeldBytes* held)
        : m_fd(fd), m_size(fileSize), m_meter(held)
    {
    }
    ~BmpBands() override { ::close(m_fd); }
    BmpBands(const BmpBands&) = delete;
    BmpBands& operator=(const BmpBands&) = delete;

    // False when the whole decoder is to read the file: RLE data (a bottom-up stream cannot be
    // handed top-down without decoding it whole), alpha (known to be there only once every
    // row is seen), a grey profile, anything it refuses, and a picture past `maxPixels`.
    bool Open(uint64_t maxPixels)
    {
        std::vector<uint8_t> head(size_t(std::min<uint64_t>(m_size, kHeadBytes)));
        if (head.size() < kFileHeaderSize || !ReadFileAt(m_fd, 0, head.data(), head.size()))
            return false;
        // Checked against these bytes as the whole decoder checks them against the file: the
        // same outcome when the pixel data starts within them.
        if (LoadU32LE(head.data() + 10) > head.size())
            return false;
        ByteReader in(head.data(), head.size());
        BmpHeader& h = m_header;
        if (!ReadHeaders(in, h) || h.hasAlpha ||
            (h.compression != kRgb && h.compression != kBitFields &&
             h.compression != kAlphaBitFields) ||
            !CheckDimensions("bmp", h.width, h.height, maxPixels))
            return false;
        uint64_t needed = 0;
        if (!RowBytes(h, m_rowBytes, m_lastRowBytes, needed))
            return false;
        if (!ReadProfile())
            return false;
        m_info.width = m_info.sourceWidth = h.width;
        m_info.height = m_info.sourceHeight = h.height;
        const uint64_t holds = m_size - h.dataOffset;
        if (needed > holds) {
            // Refused at the first row, with the whole decoder's reason.
            m_failed = true;
            m_failure = ShortData(needed, holds, h.dataOffset);
            return true;
        }
        m_bandRows = uint32_t(
            std::clamp<uint64_t>(kMaxReadBytes / m_rowBytes, 1, std::min(kBandRows, h.height)));
        m_band.resize(size_t(m_rowBytes * m_bandRows));
        m_held.Reset(m_meter, m_band.size() + m_info.meta.iccProfile.size());
        return true;
    }

    const BandInfo& Info() const override { return m_info; }

    Status ReadRows(uint32_t count, uint8_t* const* rgb, uint8_t* const*) override
    {
        if (m_failed)
            return m_failure;
        const BmpHeader& h = m_header;
        if (count > h.height - m_rowsRead)
            return Status::Fail(ErrorCode::Library, "bmp: more rows asked for than there are");
        uint32_t alphaSeen = 0;
        for (uint32_t done = 0; done < count;) {
            const uint32_t n = std::min(count - done, m_bandRows);
            const uint32_t y = m_rowsRead;
            // The file rows of the picture's rows y to y + n - 1, in one piece either way.
            const uint32_t first = h.topDown ? y : h.height - y - n;
            const uint64_t bytes = uint64_t{n - 1} * m_rowBytes +
                                   (first + n == h.height ? m_lastRowBytes : m_rowBytes);
            if (!ReadFileAt(m_fd, h.dataOffset + uint64_t{first} * m_rowBytes, m_band.data(),
                            size_t(bytes)))
                return Fail(Status::Fail(ErrorCode::Truncated, "bmp: data ends early, in row " +
                                                                   std::to_string(y + 1) + " of " +
                                                                   std::to_string(h.height)));
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t r = h.topDown ? y + i : h.height - 1 - (y + i);
                const uint8_t* src = m_band.data() + uint64_t{r - first} * m_rowBytes;
                if (Status s = StoreRow(h, src, r, rgb[done + i], nullptr, alphaSeen); !s)
                    return Fail(s);
            }
            m_rowsRead += n;
            done += n;
        }
        return Status::Ok();
    }

private:
    Status Fail(Status s)
    {
        m_failed = true;
        m_failure = s;
        return s;
    }

    // The embedded profile, as the whole decoder keeps it and the loader settles it; false for
    // a grey one, which needs every pixel seen first.
    bool ReadProfile()
    {
        const BmpHeader& h = m_header;
        if (h.profileSize == 0 || h.profileSize > kMaxProfileBytes || h.profileOffset > m_size ||
            h.profileSize > m_size - h.profileOffset)
            return true;
        std::vector<uint8_t>& profile = m_info.meta.iccProfile;
        profile.resize(h.profileSize);
        if (!ReadFileAt(m_fd, h.profileOffset, profile.data(), profile.size()))
            return false;
        const ProfileKind kind = InspectProfile(profile.data(), profile.size());
        if (kind == ProfileKind::Grey)
            return false;
        if (kind != ProfileKind::Rgb)
            profile.clear();
        return true;
    }

    int m_fd;
    uint64_t m_size;
    HeldBytes* m_meter;
    BmpHeader m_header;
    BandInfo m_info;
    uint64_t m_rowBytes = 0;
    uint64_t m_lastRowBytes = 0;
    uint32_t m_bandRows = 0;
    std::vector<uint8_t> m_band;  // the file bytes of one band
    HeldShare m_held;
    bool m_failed = false;
    Status m_failure;
};

}  // namespace

}  // namespace bmp

std::unique_ptr<BandSource> OpenBmpBands(int fd, uint64_t fileSize, const DecodeOptions& opt,
                                         HeldBytes* held, uint64_t maxPixels)
{
    return MakeOpenedBands<bmp::BmpBands>(fd, ::close, fileSize, opt, held, maxPixels);
}

}  // namespace imaging
