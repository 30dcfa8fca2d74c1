// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF reading: the first page, strips and tiles, through our own reader where it handles the
// layout and through libtiff's RGBA interface otherwise; orientation, ICC profile, XMP, EXIF.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/band.h"
#include "imaging/band_codecs.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_block.h"
#include "imaging/exif_orientation.h"
#include "imaging/file_rows.h"
#include "imaging/format_registry.h"
#include "imaging/limits.h"
#include "imaging/tiff_internal.h"

namespace imaging {

namespace tiff {
namespace {

// Contiguous strips larger than this are read row by row, so that a file stored as one big
// strip does not need a second copy of the whole picture.
constexpr uint64_t kWholeStripLimit = uint64_t{8} << 20;

// Hands out decoded rows in order, as raw samples of every plane that is needed.
class TiffRowReader {
public:
    TiffRowReader(TIFF* tif, const TiffLayout& layout, const LibraryMessages& messages,
                  uint64_t fileSize, const DecodeOptions& opt)
        : m_tif(tif), m_layout(layout), m_messages(messages), m_fileSize(fileSize), m_opt(opt)
    {
    }

    // Works out the band geometry and reserves the buffers; fails on absurd strip or tile
    // sizes before reserving anything.
    Status Start(uint64_t bufferCap);
    // Points planes[p] at row y of plane p (contiguous data: planes[0] only). Rows must be
    // asked for in increasing order.
    Status Fetch(uint32_t y, const uint8_t* planes[]);
    uint32_t PlaneCount() const { return m_planes; }
    // For a file libtiff reads through its read procedure, where it reads an uncompressed strip
    // or tile as long as the layout says, not as its byte count does: one whose byte count is
    // too small for its rows fails as it does when the file is in memory.
    void CheckUncompressedCounts() { m_checkCounts = true; }

private:
    Status FillBand(uint32_t y);
    Status CheckStrile(uint32_t index, const char* what);

    TIFF* m_tif;
    const TiffLayout& m_layout;
    const LibraryMessages& m_messages;
    uint64_t m_fileSize;
    const DecodeOptions& m_opt;
    bool m_tiled = false;
    bool m_scanlines = false;
    bool m_checkCounts = false;
    uint32_t m_planes = 1;      // planes read: 1 for contiguous data
    uint32_t m_bandRows = 0;    // rows per strip or tile (clipped to the height)
    uint32_t m_bandStart = 0;   // first row in the band
    uint32_t m_bandFilled = 0;  // rows held in the band
    uint64_t m_rowBytes = 0;    // bytes of one row of one plane in the band
    uint32_t m_tileWidth = 0;
    uint64_t m_tileRowBytes = 0;
    uint32_t m_tilesAcross = 0;
    std::vector<std::vector<uint8_t>> m_band;
    std::vector<uint8_t> m_tile;
};

Status TiffRowReader::Start(uint64_t bufferCap)
{
    const TiffLayout& l = m_layout;
    m_tiled = TIFFIsTiled(m_tif) != 0;
    if (l.planar == PLANARCONFIG_SEPARATE) {
        // Only the planes that make colour and alpha are read; others may be missing.
        m_planes = l.alphaSample >= 0 ? uint32_t(l.alphaSample) + 1 : l.colourSamples;
    }
    const uint64_t samplesInRow = l.planar == PLANARCONFIG_SEPARATE ? 1 : l.samplesPerPixel;
    uint64_t bits = 0;
    if (m_tiled) {
        uint32_t tileLength = 0;
        if (!TIFFGetField(m_tif, TIFFTAG_TILEWIDTH, &m_tileWidth) ||
            !TIFFGetField(m_tif, TIFFTAG_TILELENGTH, &tileLength) || m_tileWidth == 0 ||
            tileLength == 0)
            return LibraryFail("tiff", ErrorCode::Corrupt, "tiles without a tile size", m_messages);
        if (!CheckedMul(uint64_t{m_tileWidth} * samplesInRow, l.bitsPerSample, bits) ||
            bits % 8 != 0)
            return LibraryFail("tiff", ErrorCode::Unsupported,
                               "tile rows that do not end on a byte boundary", m_messages);
        m_tileRowBytes = bits / 8;
        m_tilesAcross = uint32_t((uint64_t{l.width} + m_tileWidth - 1) / m_tileWidth);
        m_bandRows = std::min(tileLength, l.height);
        uint64_t tileBytes = 0;
        if (!CheckedMul(m_tileRowBytes, tileLength, tileBytes) || tileBytes > bufferCap ||
            !CheckedMul(m_tileRowBytes, m_tilesAcross, m_rowBytes) ||
            m_rowBytes * m_bandRows > bufferCap)
            return LibraryFail("tiff", ErrorCode::TooLarge,
                               "tiles of " + std::to_string(m_tileWidth) + " x " +
                                   std::to_string(tileLength) + " pixels are too large",
                               m_messages);
        m_tile.resize(tileBytes);
    } else {
        uint32_t rowsPerStrip = l.height;
        if (!TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0)
            rowsPerStrip = l.height;
        m_bandRows = std::min(rowsPerStrip, l.height);
        if (!CheckedMul(uint64_t{l.width} * samplesInRow, l.bitsPerSample, bits))
            return LibraryFail("tiff", ErrorCode::TooLarge, "rows are too long", m_messages);
        m_rowBytes = (bits + 7) / 8;
        uint64_t stripBytes = 0;
        if (!CheckedMul(m_rowBytes, m_bandRows, stripBytes))
            return LibraryFail("tiff", ErrorCode::TooLarge, "strips are too large", m_messages);
        if (stripBytes > kWholeStripLimit && l.planar == PLANARCONFIG_CONTIG) {
            m_scanlines = true;
            m_bandRows = 1;
            stripBytes = m_rowBytes;
        }
        if (stripBytes > bufferCap)
            return LibraryFail("tiff", ErrorCode::TooLarge, "strips are too large", m_messages);
    }
    m_band.resize(m_planes);
    for (auto& band : m_band)
        band.resize(m_rowBytes * m_bandRows);
    return Status::Ok();
}

// A strip or tile that points past the end of the file is a cut-off file.
Status TiffRowReader::CheckStrile(uint32_t index, const char* what)
{
    int failed = 0;
    const uint64_t offset = TIFFGetStrileOffsetWithErr(m_tif, index, &failed);
    const uint64_t count = failed ? 0 : TIFFGetStrileByteCountWithErr(m_tif, index, &failed);
    if (failed)
        return LibraryFail("tiff", ErrorCode::Corrupt,
                           std::string("no offset for ") + what + " " + std::to_string(index),
                           m_messages);
    if (offset > m_fileSize || count > m_fileSize - offset)
        return Status::Fail(ErrorCode::Truncated, std::string("tiff: ") + what + " " +
                                                      std::to_string(index) +
                                                      " lies past the end of the file");
    if (m_checkCounts && m_layout.compression == COMPRESSION_NONE) {
        const uint64_t need = m_tiled ? m_tile.size() : m_rowBytes * m_bandFilled;
        if (count < need)
            return Status::Fail(ErrorCode::Corrupt, std::string("tiff: cannot read ") + what + " " +
                                                        std::to_string(index) + " (its " +
                                                        std::to_string(count) +
                                                        " bytes are fewer than the " +
                                                        std::to_string(need) + " of its pixels)");
    }
    return Status::Ok();
}

Status TiffRowReader::FillBand(uint32_t y)
{
    const TiffLayout& l = m_layout;
    m_bandStart = y - y % m_bandRows;
    m_bandFilled = std::min(m_bandRows, l.height - m_bandStart);
    if (m_opt.IsCancelled())
        return Status::Fail(ErrorCode::Cancelled,
                            "tiff: decoding given up in row " + std::to_string(y + 1));
    if (m_scanlines) {
        if (TIFFReadScanline(m_tif, m_band[0].data(), y, 0) < 0)
            return LibraryFail("tiff", ErrorCode::Corrupt,
                               "cannot read row " + std::to_string(y + 1) + " of " +
                                   std::to_string(l.height),
                               m_messages);
        return Status::Ok();
    }
    for (uint32_t p = 0; p < m_planes; ++p) {
        uint8_t* band = m_band[p].data();
        if (!m_tiled) {
            const uint32_t strip = TIFFComputeStrip(m_tif, m_bandStart, uint16_t(p));
            if (Status s = CheckStrile(strip, "strip"); !s)
                return s;
            const uint64_t want = m_rowBytes * m_bandFilled;
            const tmsize_t got =
                TIFFReadEncodedStrip(m_tif, strip, band, static_cast<tmsize_t>(want));
            if (got < 0 || static_cast<uint64_t>(got) < want)
                return LibraryFail("tiff", got < 0 ? ErrorCode::Corrupt : ErrorCode::Truncated,
                                   "cannot read strip " + std::to_string(strip), m_messages);
            continue;
        }
        for (uint32_t column = 0; column < m_tilesAcross; ++column) {
            const uint32_t tile =
                TIFFComputeTile(m_tif, column * m_tileWidth, m_bandStart, 0, uint16_t(p));
            if (Status s = CheckStrile(tile, "tile"); !s)
                return s;
            if (TIFFReadEncodedTile(m_tif, tile, m_tile.data(),
                                    static_cast<tmsize_t>(m_tile.size())) < 0)
                return LibraryFail("tiff", ErrorCode::Corrupt,
                                   "cannot read tile " + std::to_string(tile), m_messages);
            for (uint32_t row = 0; row < m_bandFilled; ++row)
                std::memcpy(band + row * m_rowBytes + column * m_tileRowBytes,
                            m_tile.data() + row * m_tileRowBytes, m_tileRowBytes);
        }
    }
    return Status::Ok();
}

Status TiffRowReader::Fetch(uint32_t y, const uint8_t* planes[])
{
    if (m_bandFilled == 0 || y < m_bandStart || y >= m_bandStart + m_bandFilled)
        if (Status s = FillBand(y); !s)
            return s;
    for (uint32_t p = 0; p < m_planes; ++p)
        planes[p] = m_band[p].data() + (y - m_bandStart) * m_rowBytes;
    return Status::Ok();
}

Status DecodeDirect(TIFF* tif, const TiffLayout& l, const LibraryMessages& messages,
                    uint64_t fileSize, uint64_t bufferCap, const DecodeOptions& opt,
                    const CmykConverter* cmykProfile, Image& out)
{
    // 8-bit interleaved CMYK without alpha goes through the file's profile when it has one.
    const bool throughProfile = cmykProfile && l.photometric == PHOTOMETRIC_SEPARATED &&
                                l.bitsPerSample == 8 && l.samplesPerPixel == 4 &&
                                l.alphaSample < 0 && l.planar == PLANARCONFIG_CONTIG;
    TiffRowReader reader(tif, l, messages, fileSize, opt);
    if (Status s = reader.Start(bufferCap); !s)
        return s;
    if (l.compression == COMPRESSION_NONE) {
        // Uncompressed samples must all be in the file before we make room for them.
        const bool separate = l.planar == PLANARCONFIG_SEPARATE;
        const uint64_t samplesInRow = separate ? 1 : l.samplesPerPixel;
        const uint64_t rowBytes =
            (uint64_t{l.width} * samplesInRow * l.bitsPerSample + 7) / 8 * reader.PlaneCount();
        uint64_t bytes = 0;
        if (!CheckedMul(rowBytes, l.height, bytes) || bytes > fileSize)
            return Status::Fail(ErrorCode::Truncated,
                                "tiff: the file is too short for " + std::to_string(l.width) +
                                    " x " + std::to_string(l.height) + " uncompressed pixels");
    }
    if (Status s = out.Allocate(l.width, l.height, l.alphaSample >= 0); !s)
        return s;
    std::vector<uint16_t> samples(size_t{l.width} * l.samplesPerPixel);
    const uint8_t* planes[kMaxSamples] = {};
    for (uint32_t y = 0; y < l.height; ++y) {
        if (Status s = reader.Fetch(y, planes); !s)
            return s;
        uint8_t* alpha = out.HasAlpha() ? out.AlphaRow(y) : nullptr;
        if (throughProfile) {
            cmykProfile->Convert(planes[0], out.Row(y), l.width);
            continue;
        }
        if (ConvertRowFast(l, planes[0], out.Row(y), alpha))
            continue;
        if (l.planar == PLANARCONFIG_CONTIG) {
            UnpackSamples(planes[0], l.width * uint32_t(l.samplesPerPixel), l.bitsPerSample,
                          samples.data(), 1);
        } else {
            for (uint32_t p = 0; p < reader.PlaneCount(); ++p)
                UnpackSamples(planes[p], l.width, l.bitsPerSample, samples.data() + p,
                              l.samplesPerPixel);
        }
        ConvertRow(l, samples.data(), out.Row(y), alpha);
    }
    return Status::Ok();
}

// The general path through libtiff's RGBA interface, for what the direct reader does not
// handle (subsampled YCbCr, old-style JPEG, CIE L*a*b*, LogLuv, ...).
Status DecodeThroughRgba(TIFF* tif, const TiffLayout& l, const LibraryMessages& messages,
                         Image& out)
{
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tif, reason))
        return Status::Fail(ErrorCode::Unsupported, "tiff: " + std::to_string(l.bitsPerSample) +
                                                        "-bit samples of photometric type " +
                                                        std::to_string(l.photometric) +
                                                        " are not supported (" + reason + ")");
    TIFFRGBAImage rgba;
    if (!TIFFRGBAImageBegin(&rgba, tif, 0, reason))
        return LibraryFail("tiff", ErrorCode::Unsupported, "cannot set up the general reader",
                           messages);
    // Stored row order, top row first; the orientation is applied afterwards like elsewhere.
    rgba.req_orientation = rgba.orientation;
    std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[size_t{l.width} * l.height]);
    if (!raster) {
        TIFFRGBAImageEnd(&rgba);
        return Status::Fail(ErrorCode::OutOfMemory, "tiff: no memory for the picture");
    }
    const int ok = TIFFRGBAImageGet(&rgba, raster.get(), l.width, l.height);
    const bool hasAlpha = rgba.alpha != 0;
    TIFFRGBAImageEnd(&rgba);
    if (!ok)
        return LibraryFail("tiff", ErrorCode::Corrupt, "cannot read the pixels", messages);
    if (Status s = out.Allocate(l.width, l.height, hasAlpha); !s)
        return s;
    for (uint32_t y = 0; y < l.height; ++y) {
        const uint32_t* src = raster.get() + size_t{y} * l.width;
        uint8_t* rgb = out.Row(y);
        for (uint32_t x = 0; x < l.width; ++x, rgb += 3) {
            rgb[0] = uint8_t(TIFFGetR(src[x]));
            rgb[1] = uint8_t(TIFFGetG(src[x]));
            rgb[2] = uint8_t(TIFFGetB(src[x]));
            if (hasAlpha) {
                // libtiff hands out premultiplied colour whatever the file holds.
                const uint8_t a = uint8_t(TIFFGetA(src[x]));
                out.AlphaRow(y)[x] = a;
                Unpremultiply(rgb, a);
            }
        }
    }
    return Status::Ok();
}

// The embedded ICC profile; empty when there is none or it is implausibly large.
std::vector<uint8_t> ReadProfile(TIFF* tif)
{
    uint32_t size = 0;
    const void* data = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &data) || !data || size == 0 ||
        size > kMaxProfileBytes)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

Status DecodeOpenTiff(TIFF* tif, LibraryMessages& messages, uint64_t fileSize,
                      const DecodeOptions& opt, Image& out)
{
    TiffLayout layout;
    if (Status s = ReadLayout(tif, messages, layout); !s)
        return s;
    if (Status s = CheckDimensions("tiff", layout.width, layout.height, opt.maxPixels); !s)
        return s;
    if (layout.photometric == PHOTOMETRIC_CIELAB || layout.photometric == PHOTOMETRIC_ICCLAB ||
        layout.photometric == PHOTOMETRIC_ITULAB)
        return Status::Fail(ErrorCode::Unsupported,
                            "tiff: L*a*b* colour is not supported, only grey, palette, RGB, "
                            "CMYK and YCbCr");
    // Complaints while the directory was read were recovered from; from here on any error
    // means the pixels are damaged, even where libtiff carries on with a guess.
    messages.Clear();
    std::vector<uint8_t> profile = ReadProfile(tif);
    std::unique_ptr<CmykConverter> cmykProfile;
    if (layout.photometric == PHOTOMETRIC_SEPARATED) {
        // CMYK pixels come out as sRGB: through the profile where it serves, else the formula.
        cmykProfile = CmykConverter::Create(profile, false);
        profile.clear();
    }
    const uint64_t bufferCap = static_cast<uint64_t>(LibraryAllocationCap(opt.maxPixels));
    Status s = PrepareDirectRead(tif, layout) ? DecodeDirect(tif, layout, messages, fileSize,
                                                             bufferCap, opt, cmykProfile.get(), out)
                                              : DecodeThroughRgba(tif, layout, messages, out);
    if (s && !messages.Empty())
        s = LibraryFail("tiff", ErrorCode::Corrupt, "the pixel data is damaged", messages);
    if (s && opt.applyOrientation)
        s = TurnUpright(layout.orientation, out);
    if (s) {
        out.Meta().iccProfile = std::move(profile);
        uint32_t size = 0;
        const void* xmp = nullptr;
        if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &size, &xmp) && xmp && size > 0 &&
            size <= kMaxProfileBytes)
            out.Meta().xmp.assign(static_cast<const uint8_t*>(xmp),
                                  static_cast<const uint8_t*>(xmp) + size);
    }
    return s;
}

// A file up to this size is read whole, as DecodeTiff reads it; a larger one is read from its
// descriptor. Lowered by tests.
std::atomic<uint64_t> g_readWholeBytes{uint64_t{64} << 20};

// A large file as far as its EXIF block is read from it: the parts looked at, read into place
// in a mapping as large as the file (a classic TIFF file's offsets reach 4 GiB),
// whose other pages stay unwritten, so that they take no memory.
class FileParts {
public:
    FileParts(int fd, uint64_t size)
        : m_fd(fd), m_size(std::min<uint64_t>(size, (uint64_t{1} << 32) + (uint64_t{1} << 20)))
    {
        void* map = ::mmap(nullptr, size_t(m_size), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        m_data = map == MAP_FAILED ? nullptr : static_cast<uint8_t*>(map);
    }
    ~FileParts()
    {
        if (m_data)
            ::munmap(m_data, size_t(m_size));
    }
    FileParts(const FileParts&) = delete;
    FileParts& operator=(const FileParts&) = delete;

    const uint8_t* Data() const { return m_data; }
    uint8_t* Data() { return m_data; }
    uint64_t Size() const { return m_size; }
    // Reads the n bytes at `offset` that lie in the mapping; false when they are not all read.
    bool Read(uint64_t offset, uint64_t n)
    {
        if (offset >= m_size)
            return true;
        n = std::min(n, m_size - offset);
        return ReadFileAt(m_fd, offset, m_data + offset, size_t(n));
    }
    TiffReadFn Reader()
    {
        return [this](uint64_t offset, uint8_t* dst, size_t n) {
            return ReadFileAt(m_fd, offset, dst, n);
        };
    }

private:
    int m_fd;
    uint64_t m_size;
    uint8_t* m_data = nullptr;
};

// The first page of a file of strips or tiles read band by band, as DecodeTiff reads it: the
// same checks and pixels, the same reasons. A file of up to g_readWholeBytes is read into
// memory whole, so that one that shrinks meanwhile is read as far as it goes; a larger one is
// read from its descriptor a strip or tile at a time (never mapped, so that one cut by another
// program meanwhile fails with a reason, not a fault), and what is held is the band.
class TiffBands final : public BandSource {
public:
    TiffBands(int fd, uint64_t fileSize, const DecodeOptions& opt, HeldBytes* held)
        : m_options(opt), m_meter(held), m_size(fileSize)
    {
        if (fileSize > g_readWholeBytes.load()) {
            m_fd = fd;
            m_file = TiffFileSource{fd, fileSize, 0, false, 0};
            return;
        }
        m_bytes.resize(size_t(fileSize));
        const size_t done = ReadFileUpTo(fd, 0, m_bytes.data(), m_bytes.size());
        m_bytes.resize(done);
        m_size = done;
        m_map = m_bytes.data();
        m_whole.Reset(held, done);
        ::close(fd);
    }
    ~TiffBands() override
    {
        m_reader.reset();
        if (m_handle.tif) {
            TIFFClose(m_handle.tif);
            m_handle.tif = nullptr;
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TiffBands(const TiffBands&) = delete;
    TiffBands& operator=(const TiffBands&) = delete;

    // False (nothing said) when the whole decoder is to read the file: a layout its own reader
    // does not take, alpha, CMYK, L*a*b*, a grey profile, or anything it refuses. The rows come
    // in stored order, with the orientation the page needs in Info().
    bool Open(uint64_t maxPixels)
    {
        // What the whole file says it is, as the loader decides: a format built on TIFF's
        // structure is not read as a TIFF.
        std::unique_ptr<FileParts> parts;
        if (m_fd >= 0) {
            // What the file's first bytes and its directories say, as SniffFormat on the whole.
            parts = std::make_unique<FileParts>(m_fd, m_size);
            if (!parts->Data() || parts->Size() < 16 || !parts->Read(0, 16) ||
                SniffFormat(parts->Data(), 16) != ImageType::Tiff || FileLooksLikeRaw(m_fd, m_size))
                return false;
        } else if (!m_map || m_size < 8 || SniffFormat(m_map, size_t(m_size)) != ImageType::Tiff) {
            return false;
        }
        m_handle.options = MakeOptions(m_messages, LibraryAllocationCap(kMaxPixels));
        if (!m_handle.options)
            return false;
        if (parts) {
            m_handle.tif = OpenFileSource(m_file, m_handle.options);
        } else {
            m_source = TiffSource{m_map, m_size, 0};
            m_handle.tif = OpenSource(m_source, m_handle.options);
        }
        TiffLayout& l = m_layout;
        if (!m_handle.tif || !ReadLayout(m_handle.tif, m_messages, l) ||
            !CheckDimensions("tiff", l.width, l.height, maxPixels) ||
            l.photometric == PHOTOMETRIC_CIELAB || l.photometric == PHOTOMETRIC_ICCLAB ||
            l.photometric == PHOTOMETRIC_ITULAB || l.photometric == PHOTOMETRIC_SEPARATED)
            return false;
        if (m_options.applyOrientation && l.orientation >= 2 && l.orientation <= 8)
            m_info.orientation = l.orientation;
        m_messages.Clear();
        if (!PrepareDirectRead(m_handle.tif, l) || l.alphaSample >= 0)
            return false;
        m_reader = std::make_unique<TiffRowReader>(m_handle.tif, l, m_messages, m_size, m_options);
        if (parts)
            m_reader->CheckUncompressedCounts();
        if (!m_reader->Start(uint64_t(LibraryAllocationCap(kMaxPixels))))
            return false;
        if (l.compression == COMPRESSION_NONE) {
            const uint64_t samplesInRow = l.planar == PLANARCONFIG_SEPARATE ? 1 : l.samplesPerPixel;
            const uint64_t rowBytes = (uint64_t{l.width} * samplesInRow * l.bitsPerSample + 7) / 8 *
                                      m_reader->PlaneCount();
            uint64_t bytes = 0;
            if (!CheckedMul(rowBytes, l.height, bytes) || bytes > m_size)
                return false;
        }
        Metadata& meta = m_info.meta;
        meta.iccProfile = ReadProfile(m_handle.tif);
        if (!meta.iccProfile.empty()) {
            // As the whole decode settles it: a grey profile needs every pixel seen first.
            const ProfileKind kind = InspectProfile(meta.iccProfile.data(), meta.iccProfile.size());
            if (kind == ProfileKind::Grey)
                return false;
            if (kind != ProfileKind::Rgb)
                meta.iccProfile.clear();
        }
        uint32_t size = 0;
        const void* xmp = nullptr;
        if (TIFFGetField(m_handle.tif, TIFFTAG_XMLPACKET, &size, &xmp) && xmp && size > 0 &&
            size <= kMaxProfileBytes)
            meta.xmp.assign(static_cast<const uint8_t*>(xmp),
                            static_cast<const uint8_t*>(xmp) + size);
        const auto directory = uint32_t(TIFFCurrentDirOffset(m_handle.tif));
        if (!parts)
            meta.exif = ExifBlockOfTiff(m_map, size_t(m_size), directory);
        else if (ReadTiffExifParts(parts->Reader(), parts->Data(), parts->Size(), directory))
            meta.exif = ExifBlockOfTiff(parts->Data(), size_t(parts->Size()), directory);
        FitMetadataToSize(meta, l.width, l.height);
        m_info.width = m_info.sourceWidth = l.width;
        m_info.height = m_info.sourceHeight = l.height;
        m_samples.resize(size_t{l.width} * l.samplesPerPixel);
        // The reader's band of strips or tiles, and the samples of a row.
        m_working.Reset(m_meter, BandBytes() + m_samples.size() * 2);
        return true;
    }

    const BandInfo& Info() const override { return m_info; }

    Status ReadRows(uint32_t count, uint8_t* const* rgb, uint8_t* const*) override
    {
        if (m_failed)
            return m_failure;
        const TiffLayout& l = m_layout;
        if (count > l.height - m_rowsRead)
            return Status::Fail(ErrorCode::Library, "tiff: more rows asked for than there are");
        const uint8_t* planes[kMaxSamples] = {};
        for (uint32_t i = 0; i < count; ++i, ++m_rowsRead) {
            const uint32_t y = m_rowsRead;
            if (Status s = m_reader->Fetch(y, planes); !s)
                return Fail(FileFailure(s));
            if (ConvertRowFast(l, planes[0], rgb[i], nullptr))
                continue;
            if (l.planar == PLANARCONFIG_CONTIG) {
                UnpackSamples(planes[0], l.width * uint32_t(l.samplesPerPixel), l.bitsPerSample,
                              m_samples.data(), 1);
            } else {
                for (uint32_t p = 0; p < m_reader->PlaneCount(); ++p)
                    UnpackSamples(planes[p], l.width, l.bitsPerSample, m_samples.data() + p,
                                  l.samplesPerPixel);
            }
            ConvertRow(l, m_samples.data(), rgb[i], nullptr);
        }
        if (m_rowsRead == l.height && !m_messages.Empty())
            return Fail(
                LibraryFail("tiff", ErrorCode::Corrupt, "the pixel data is damaged", m_messages));
        return Status::Ok();
    }

private:
    Status Fail(Status s)
    {
        m_failed = true;
        m_failure = s;
        return s;
    }

    // What went wrong with a file read from its descriptor, when that is why a band failed.
    Status FileFailure(Status s) const
    {
        if (m_fd < 0)
            return s;
        if (m_file.error != 0)
            return Status::Fail(ErrorCode::Io, std::string("tiff: cannot read the file: ") +
                                                   std::strerror(m_file.error));
        struct stat st {};
        const uint64_t now = ::fstat(m_fd, &st) == 0 ? uint64_t(st.st_size) : m_size;
        if (m_file.cut || now < m_size)
            return Status::Fail(ErrorCode::Truncated,
                                "tiff: the file was cut short while it was read (" +
                                    std::to_string(now) + " of its " + std::to_string(m_size) +
                                    " bytes left)");
        return s;
    }

    uint64_t BandBytes() const
    {
        const uint64_t rowBytes =
            (uint64_t{m_layout.width} * m_layout.samplesPerPixel * m_layout.bitsPerSample + 7) / 8;
        uint32_t rows = 0;
        if (TIFFIsTiled(m_handle.tif))
            TIFFGetField(m_handle.tif, TIFFTAG_TILELENGTH, &rows);
        else
            TIFFGetFieldDefaulted(m_handle.tif, TIFFTAG_ROWSPERSTRIP, &rows);
        return rowBytes * std::min(std::max(rows, 1u), m_layout.height);
    }

    DecodeOptions m_options;
    HeldBytes* m_meter;
    uint64_t m_size;
    const uint8_t* m_map = nullptr;
    std::vector<uint8_t> m_bytes;  // a file read whole
    HeldShare m_whole;
    TiffSource m_source{};
    int m_fd = -1;  // a file read from its descriptor
    TiffFileSource m_file{};
    LibraryMessages m_messages;
    TiffHandle m_handle;
    TiffLayout m_layout;
    std::unique_ptr<TiffRowReader> m_reader;
    std::vector<uint16_t> m_samples;
    BandInfo m_info;
    HeldShare m_working;
    bool m_failed = false;
    Status m_failure;
};

}  // namespace
}  // namespace tiff

uint64_t SetTiffReadWholeBytes(uint64_t bytes)
{
    return tiff::g_readWholeBytes.exchange(bytes);
}

std::unique_ptr<BandSource> OpenTiffBands(int fd, uint64_t fileSize, const DecodeOptions& opt,
                                          HeldBytes* held, uint64_t maxPixels)
{
    return MakeOpenedBands<tiff::TiffBands>(fd, ::close, fileSize, opt, held, maxPixels);
}

Status DecodeTiff(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    out.Clear();
    if (in.Remaining() < 8)
        return Status::Fail(ErrorCode::Truncated, "tiff: the file ends inside its header");
    return GuardDecode("tiff", out, [&] {
        LibraryMessages messages;
        tiff::TiffSource source{in.Data() + in.Position(), in.Remaining(), 0};
        tiff::TiffHandle handle;
        handle.options = tiff::MakeOptions(messages, tiff::LibraryAllocationCap(opt.maxPixels));
        if (!handle.options)
            return Status::Fail(ErrorCode::OutOfMemory, "tiff: no memory to open the file");
        handle.tif = tiff::OpenSource(source, handle.options);
        if (!handle.tif)
            return LibraryFail("tiff", ErrorCode::Corrupt, "cannot read the first directory",
                               messages);
        Status s = tiff::DecodeOpenTiff(handle.tif, messages, source.size, opt, out);
        if (s)
            out.Meta().exif = ExifBlockOfTiff(source.data, source.size,
                                              uint32_t(TIFFCurrentDirOffset(handle.tif)));
        return s;
    });
}

}  // namespace imaging
