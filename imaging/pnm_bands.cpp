// SPDX-License-Identifier: GPL-3.0-or-later
// Binary PNM files (P4, P5, P6 and opaque PAM) read by rows straight from the file: the rows of
// a band are read where they lie, so that what is held is a band whatever the file's size, and
// a file that shrinks meanwhile ends with the reason the whole decoder gives.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/band.h"
#include "imaging/band_codecs.h"
#include "imaging/codec_support.h"
#include "imaging/file_rows.h"
#include "imaging/pnm_format.h"

namespace imaging {

namespace {

// The first bytes read for the header; one whose comments run past them is read whole.
constexpr size_t kHeadBytes = 4096;
// The rows read at once fill at most this much (one row at least).
constexpr uint64_t kChunkBytes = uint64_t{1} << 20;

// Reads up to n bytes at `offset`; the count read (short only at the end of the file), or -1.
ssize_t ReadAt(int fd, uint8_t* dst, size_t n, uint64_t offset)
{
    bool failed = false;
    const size_t done = ReadFileUpTo(fd, offset, dst, n, &failed);
    return failed ? -1 : ssize_t(done);
}

class PnmBands final : public BandSource {
public:
    PnmBands(int fd, uint64_t fileSize, const DecodeOptions& opt, HeldBytes* held)
        : m_fd(fd), m_fileSize(fileSize), m_options(opt), m_meter(held)
    {
    }
    ~PnmBands() override { ::close(m_fd); }
    PnmBands(const PnmBands&) = delete;
    PnmBands& operator=(const PnmBands&) = delete;

    // False when the whole decoder is to read the file: plain samples, alpha, a header longer
    // than kHeadBytes, or anything it refuses.
    bool Open(uint64_t maxPixels)
    {
        std::vector<uint8_t> head(size_t(std::min<uint64_t>(m_fileSize, kHeadBytes)));
        const ssize_t got = ReadAt(m_fd, head.data(), head.size(), 0);
        if (got < 0)
            return false;
        ByteReader in(head.data(), size_t(got));
        PnmHeader& h = m_header;
        if (!ReadPnmHeader(in, h))
            return false;
        // A header that reaches the end of the bytes read may go on past them.
        if (uint64_t(got) < m_fileSize && in.Position() >= size_t(got))
            return false;
        if (h.plain || h.channels == 2 || h.channels == 4 ||
            !CheckDimensions("pnm", h.width, h.height, maxPixels))
            return false;
        m_offset = in.Position();
        m_rowBytes = PnmRowBytes(h);
        uint64_t dataBytes = 0;
        if (m_rowBytes == 0 || !CheckedMul(m_rowBytes, h.height, dataBytes) ||
            dataBytes > m_fileSize - m_offset)
            return false;
        m_chunkRows = uint32_t(std::clamp<uint64_t>(kChunkBytes / m_rowBytes, 1, kBandRows));
        m_table = PnmScaleTable(h.maxval, h.bitmap);
        m_chunk.resize(size_t(m_rowBytes * m_chunkRows));
        m_samples.resize(size_t{h.width} * h.channels);
        m_working.Reset(m_meter, m_chunk.size() + m_table.size() + m_samples.size());
        m_info.width = m_info.sourceWidth = h.width;
        m_info.height = m_info.sourceHeight = h.height;
        return true;
    }

    const BandInfo& Info() const override { return m_info; }

    Status ReadRows(uint32_t count, uint8_t* const* rgb, uint8_t* const*) override
    {
        if (m_failed)
            return m_failure;
        const PnmHeader& h = m_header;
        if (count > h.height - m_rowsRead)
            return Status::Fail(ErrorCode::Library, "pnm: more rows asked for than there are");
        if (m_options.IsCancelled())
            return Fail(Status::Fail(ErrorCode::Cancelled, "pnm: decoding given up in row " +
                                                               std::to_string(m_rowsRead + 1)));
        for (uint32_t done = 0; done < count;) {
            const uint32_t rows = std::min(m_chunkRows, count - done);
            const size_t want = size_t(m_rowBytes * rows);
            const ssize_t got =
                ReadAt(m_fd, m_chunk.data(), want, m_offset + uint64_t{m_rowsRead} * m_rowBytes);
            if (got < 0)
                return Fail(Status::Fail(ErrorCode::Io, "pnm: cannot read row " +
                                                            std::to_string(m_rowsRead + 1) + ": " +
                                                            std::strerror(errno)));
            if (size_t(got) < want)
                return Fail(PnmDataEnds(m_rowsRead + uint32_t(size_t(got) / m_rowBytes), h.height));
            for (uint32_t r = 0; r < rows; ++r, ++done, ++m_rowsRead)
                ConvertPnmRow(h, m_table.data(), m_chunk.data() + r * m_rowBytes, m_samples.data(),
                              rgb[done], nullptr);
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

    int m_fd;
    uint64_t m_fileSize;
    DecodeOptions m_options;
    HeldBytes* m_meter;
    PnmHeader m_header;
    uint64_t m_offset = 0;    // where the samples start
    uint64_t m_rowBytes = 0;  // of one row in the file
    uint32_t m_chunkRows = 1;
    std::vector<uint8_t> m_table;
    std::vector<uint8_t> m_chunk;
    std::vector<uint8_t> m_samples;
    BandInfo m_info;
    HeldShare m_working;
    bool m_failed = false;
    Status m_failure;
};

}  // namespace

std::unique_ptr<BandSource> OpenPnmBands(int fd, uint64_t fileSize, const DecodeOptions& opt,
                                         HeldBytes* held, uint64_t maxPixels)
{
    return MakeOpenedBands<PnmBands>(fd, ::close, fileSize, opt, held, maxPixels);
}

}  // namespace imaging
