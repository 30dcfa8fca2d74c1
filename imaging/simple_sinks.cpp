// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP, TGA and PNM encoders taking rows. BMP and TGA store the picture bottom-up: each band
// goes to its place in the file, whose size the header fixes before the first row.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "imaging/band_codecs.h"
#include "imaging/bgr_rows.h"
#include "imaging/codecs.h"

namespace imaging {

namespace {

// What a bottom-up file looks like around its rows.
struct BottomUpLayout {
    std::vector<uint8_t> head;  // everything before the rows
    size_t rowBytes = 0;        // a stored row, padding included
    bool alpha = false;         // B, G, R, A per pixel, else B, G, R
    std::vector<uint8_t> tail;  // everything after the rows
};

Status Fail(const char* format, ErrorCode code, const std::string& what)
{
    return Status::Fail(code, std::string(format) + ": " + what);
}

std::string SizeText(uint32_t width, uint32_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr uint32_t kBmpV5HeaderSize = 124;

// 24-bit BI_RGB, or 32-bit bit fields with an alpha mask in a V5 header.
Status LayOutBmp(const BandInfo& info, BottomUpLayout& l)
{
    const bool alpha = info.alpha;
    const uint32_t width = info.width;
    const uint32_t height = info.height;
    const uint32_t headerSize = alpha ? kBmpV5HeaderSize : kBmpInfoHeaderSize;
    const uint64_t rowBytes = alpha ? uint64_t{width} * 4 : (uint64_t{width} * 3 + 3) / 4 * 4;
    const uint64_t dataOffset = kBmpFileHeaderSize + headerSize;
    const uint64_t fileSize = dataOffset + rowBytes * height;
    if (fileSize > 0xffffffffu || width > 0x7fffffffu || height > 0x7fffffffu)
        return Fail("bmp", ErrorCode::TooLarge,
                    SizeText(width, height) + " do not fit in a bmp file");
    l.head.assign(dataOffset, 0);
    uint8_t* head = l.head.data();
    head[0] = 'B';
    head[1] = 'M';
    StoreU32LE(head + 2, uint32_t(fileSize));
    StoreU32LE(head + 10, uint32_t(dataOffset));
    uint8_t* header = head + kBmpFileHeaderSize;
    StoreU32LE(header, headerSize);
    StoreU32LE(header + 4, width);
    StoreU32LE(header + 8, height);  // positive: bottom-up, which every reader knows
    StoreU16LE(header + 12, 1);
    StoreU16LE(header + 14, alpha ? 32 : 24);
    StoreU32LE(header + 16, alpha ? 3 : 0);  // BI_BITFIELDS or BI_RGB
    StoreU32LE(header + 20, uint32_t(rowBytes * height));
    StoreU32LE(header + 24, 2835);  // 72 dots per inch
    StoreU32LE(header + 28, 2835);
    if (alpha) {
        StoreU32LE(header + 40, 0x00ff0000u);
        StoreU32LE(header + 44, 0x0000ff00u);
        StoreU32LE(header + 48, 0x000000ffu);
        StoreU32LE(header + 52, 0xff000000u);
        StoreU32LE(header + 56, 0x73524742u);  // 'sRGB'
        StoreU32LE(header + 108, 4);           // LCS_GM_IMAGES
    }
    l.rowBytes = size_t(rowBytes);
    l.alpha = alpha;
    return Status::Ok();
}

// Uncompressed 24-bit, or 32-bit with 8 declared alpha bits, and the TGA 2.0 footer.
Status LayOutTga(const BandInfo& info, BottomUpLayout& l)
{
    const uint32_t width = info.width;
    const uint32_t height = info.height;
    if (width > 0xffff || height > 0xffff)
        return Fail("tga", ErrorCode::TooLarge,
                    SizeText(width, height) + " exceed the 65535 x 65535 of the format");
    const bool alpha = info.alpha;
    l.head.assign(18, 0);
    uint8_t* head = l.head.data();
    head[2] = 2;  // uncompressed true colour
    StoreU16LE(head + 12, width);
    StoreU16LE(head + 14, height);
    head[16] = alpha ? 32 : 24;
    head[17] = alpha ? 8 : 0;  // alpha bits; origin bottom-left, which every reader honours
    l.rowBytes = size_t{width} * (alpha ? 4 : 3);
    l.alpha = alpha;
    // Without extension or developer areas: it marks the file as TGA.
    static const uint8_t footer[26] = {0,   0,   0,   0,   0,   0,   0,   0,   'T',
                                       'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N',
                                       '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
    l.tail.assign(footer, footer + sizeof footer);
    return Status::Ok();
}

// Rows taken top-down, written bottom-up: a band of rows is a run of stored rows in the
// opposite order, reversed in a buffer of one band and written at its place.
class BottomUpSink final : public BandSink {
public:
    using LayOut = Status (*)(const BandInfo&, BottomUpLayout&);

    BottomUpSink(const char* format, LayOut layOut, ByteWriter& out, HeldBytes* held)
        : m_format(format), m_layOut(layOut), m_out(out), m_meter(held)
    {
    }

    Status Start(const BandInfo& info) override
    {
        if (info.width == 0 || info.height == 0)
            return Fail(m_format, ErrorCode::Corrupt, "no picture to write");
        if (Status s = m_layOut(info, m_layout); !s)
            return s;
        m_width = info.width;
        m_height = info.height;
        m_dataStart = m_out.Tell() + m_layout.head.size();
        try {
            m_band.assign(m_layout.rowBytes * std::min(kBandRows, m_height), 0);
        } catch (const std::bad_alloc&) {
            return Fail(m_format, ErrorCode::OutOfMemory, "no memory for a band of rows");
        }
        m_share.Reset(m_meter, m_band.size());
        if (!m_out.Write(m_layout.head.data(), m_layout.head.size()))
            return Stop(ErrorCode::Io, "cannot write the header" + WriteFailureText(m_out));
        m_started = true;
        return Status::Ok();
    }

    Status WriteRows(uint32_t count, const uint8_t* const* rgb,
                     const uint8_t* const* alpha) override
    {
        if (!m_started || m_failed)
            return Fail(m_format, ErrorCode::Library, "the encoder stopped before");
        if (count > m_height - m_rowsIn)
            return Stop(ErrorCode::Library,
                        "more rows than the picture's " + std::to_string(m_height));
        if (m_layout.alpha && !alpha)
            return Stop(ErrorCode::Library, "rows without the alpha the picture was said to have");
        for (uint32_t done = 0; done < count;) {
            const uint32_t n = std::min(kBandRows, count - done);
            if (Status s = WriteBand(n, rgb + done, alpha ? alpha + done : nullptr); !s)
                return s;
            done += n;
        }
        return Status::Ok();
    }

    Status Finish() override
    {
        if (!m_started || m_failed)
            return Fail(m_format, ErrorCode::Library, "the encoder stopped before");
        if (m_rowsIn != m_height)
            return Stop(ErrorCode::Library, "the picture ended after " + std::to_string(m_rowsIn) +
                                                " of its " + std::to_string(m_height) + " rows");
        const uint64_t end = m_dataStart + uint64_t{m_layout.rowBytes} * m_height;
        if (!m_layout.tail.empty() &&
            (!m_out.Seek(end) || !m_out.Write(m_layout.tail.data(), m_layout.tail.size())))
            return Stop(ErrorCode::Io, "cannot write the footer" + WriteFailureText(m_out));
        return Status::Ok();
    }

private:
    Status Stop(ErrorCode code, const std::string& what)
    {
        m_failed = true;
        return Fail(m_format, code, what);
    }

    // `count` (at most a band) rows from the next one down.
    Status WriteBand(uint32_t count, const uint8_t* const* rgb, const uint8_t* const* alpha)
    {
        const size_t rowBytes = m_layout.rowBytes;
        for (uint32_t i = 0; i < count; ++i)
            StoreBgrRow(rgb[i], m_layout.alpha ? alpha[i] : nullptr, m_width,
                        m_band.data() + size_t{count - 1 - i} * rowBytes);
        // Stored rows count from the bottom: the band's last row is the first of the run.
        const uint32_t first = m_height - m_rowsIn - count;
        const std::string rows = "rows " + std::to_string(first + 1) + " to " +
                                 std::to_string(first + count) + " of " + std::to_string(m_height);
        if (!m_out.Seek(m_dataStart + uint64_t{first} * rowBytes))
            return Stop(ErrorCode::Io, "cannot write " + rows + ": the output cannot seek");
        if (!m_out.Write(m_band.data(), rowBytes * count))
            return Stop(ErrorCode::Io, "cannot write " + rows + WriteFailureText(m_out));
        m_rowsIn += count;
        return Status::Ok();
    }

    const char* m_format;
    LayOut m_layOut;
    ByteWriter& m_out;
    HeldBytes* m_meter;
    HeldShare m_share;
    BottomUpLayout m_layout;
    std::vector<uint8_t> m_band;
    uint64_t m_dataStart = 0;
    uint32_t m_width = 0, m_height = 0;
    uint32_t m_rowsIn = 0;
    bool m_started = false;
    bool m_failed = false;
};

// Binary P6 with maxval 255: the header, then the rows as they come (alpha is not kept).
class PnmSink final : public BandSink {
public:
    explicit PnmSink(ByteWriter& out) : m_out(out) {}

    Status Start(const BandInfo& info) override
    {
        if (info.width == 0 || info.height == 0)
            return Fail("pnm", ErrorCode::Corrupt, "no picture to write");
        m_width = info.width;
        m_height = info.height;
        const std::string header =
            "P6\n" + std::to_string(info.width) + " " + std::to_string(info.height) + "\n255\n";
        if (!m_out.Write(header.data(), header.size()))
            return Stop(ErrorCode::Io, "cannot write the header" + WriteFailureText(m_out));
        m_started = true;
        return Status::Ok();
    }

    Status WriteRows(uint32_t count, const uint8_t* const* rgb, const uint8_t* const*) override
    {
        if (!m_started || m_failed)
            return Fail("pnm", ErrorCode::Library, "the encoder stopped before");
        if (count > m_height - m_rowsIn)
            return Stop(ErrorCode::Library,
                        "more rows than the picture's " + std::to_string(m_height));
        for (uint32_t i = 0; i < count; ++i, ++m_rowsIn)
            if (!m_out.Write(rgb[i], size_t{m_width} * 3))
                return Stop(ErrorCode::Io, "cannot write the pixels of row " +
                                               std::to_string(m_rowsIn + 1) + " of " +
                                               std::to_string(m_height) + WriteFailureText(m_out));
        return Status::Ok();
    }

    Status Finish() override
    {
        if (!m_started || m_failed)
            return Fail("pnm", ErrorCode::Library, "the encoder stopped before");
        if (m_rowsIn != m_height)
            return Stop(ErrorCode::Library, "the picture ended after " + std::to_string(m_rowsIn) +
                                                " of its " + std::to_string(m_height) + " rows");
        return Status::Ok();
    }

private:
    Status Stop(ErrorCode code, const std::string& what)
    {
        m_failed = true;
        return Fail("pnm", code, what);
    }

    ByteWriter& m_out;
    uint32_t m_width = 0, m_height = 0;
    uint32_t m_rowsIn = 0;
    bool m_started = false;
    bool m_failed = false;
};

}  // namespace

std::unique_ptr<BandSink> MakeBmpSink(const EncodeOptions&, ByteWriter& out, HeldBytes* held)
{
    return std::make_unique<BottomUpSink>("bmp", LayOutBmp, out, held);
}

std::unique_ptr<BandSink> MakeTgaSink(const EncodeOptions&, ByteWriter& out, HeldBytes* held)
{
    return std::make_unique<BottomUpSink>("tga", LayOutTga, out, held);
}

std::unique_ptr<BandSink> MakePnmSink(const EncodeOptions&, ByteWriter& out)
{
    return std::make_unique<PnmSink>(out);
}

}  // namespace imaging
