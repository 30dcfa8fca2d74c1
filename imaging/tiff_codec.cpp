// TIFF reading and writing through libtiff, from and to memory. Reads the first page: strips
// and tiles, grey, palette, RGB, CMYK and YCbCr, extra alpha; writes 8-bit RGB or RGBA.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/exif_block.h"
#include "imaging/exif_orientation.h"

namespace imaging {

namespace {

// The name libtiff gives the data in its messages; left out of ours.
constexpr const char* kTiffName = "tiff data";

// Contiguous strips larger than this are read row by row, so that a file stored as one big
// strip does not need a second copy of the whole picture.
constexpr uint64_t kWholeStripLimit = uint64_t{8} << 20;

// Colour, alpha and a few extra channels; files with more are multispectral data rather
// than pictures, and libtiff's general path would reserve buffers for every sample.
constexpr uint16_t kMaxSamples = 16;

// Where a file of ours keeps its EXIF directories: right after the 8-byte header.
constexpr uint32_t kExifAt = 8;

int OnTiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* messages = static_cast<LibraryMessages*>(user);
    if (!messages->Empty())
        return 1;
    char text[400];
    std::vsnprintf(text, sizeof text, fmt, ap);
    char withModule[sizeof text + 100];
    if (module && *module && std::strcmp(module, kTiffName) != 0) {
        std::snprintf(withModule, sizeof withModule, "%s: %s", module, text);
        messages->Keep(withModule);
    } else {
        messages->Keep(text);
    }
    return 1;  // handled: nothing reaches the process-wide handlers, nothing is printed
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The file bytes libtiff reads through its client procedures.
struct TiffSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
};

tmsize_t ReadSource(thandle_t handle, void* dst, tmsize_t n)
{
    auto* src = static_cast<TiffSource*>(handle);
    if (n <= 0 || src->pos >= src->size)
        return 0;
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), src->size - src->pos);
    std::memcpy(dst, src->data + src->pos, count);
    src->pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t SeekSource(thandle_t handle, toff_t offset, int whence)
{
    auto* src = static_cast<TiffSource*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = src->pos;
    else if (whence == SEEK_END)
        base = src->size;
    uint64_t target = 0;
    if (!CheckedAdd(base, offset, target) || target > (uint64_t{1} << 62))
        return static_cast<toff_t>(-1);
    src->pos = target;
    return target;
}

int CloseSource(thandle_t)
{
    return 0;
}
toff_t SizeOfSource(thandle_t handle)
{
    return static_cast<TiffSource*>(handle)->size;
}

// Lets libtiff read strips in place. It maps read-only files only, so the bytes are not written.
int MapSource(thandle_t handle, void** base, toff_t* size)
{
    auto* src = static_cast<TiffSource*>(handle);
    *base = const_cast<uint8_t*>(src->data);
    *size = src->size;
    return 1;
}

void UnmapSource(thandle_t, void*, toff_t)
{
}

// Owns an open TIFF handle and its options.
struct TiffHandle {
    TIFF* tif = nullptr;
    TIFFOpenOptions* options = nullptr;
    ~TiffHandle()
    {
        if (tif)
            TIFFClose(tif);
        if (options)
            TIFFOpenOptionsFree(options);
    }
};

// The largest single allocation libtiff may make for one file: room for a strip of the largest
// picture we accept, yet a forged directory cannot make it reserve gigabytes.
tmsize_t LibraryAllocationCap(uint64_t maxPixels)
{
    uint64_t cap = 0;
    if (!CheckedMul(maxPixels, 8, cap))
        cap = ~uint64_t{0};
    cap = std::clamp<uint64_t>(cap, uint64_t{64} << 20, uint64_t{2} << 30);
    return static_cast<tmsize_t>(cap);
}

TIFFOpenOptions* MakeOptions(LibraryMessages& messages, tmsize_t allocationCap)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, &messages);
    if (allocationCap > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, allocationCap);
    return options;
}

// What the first directory says about the pixels, as far as the direct reader needs it.
struct TiffLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t colourSamples = 1;  // 1 grey or palette index, 3 RGB, 4 CMYK
    int alphaSample = -1;        // index of the sample holding alpha, -1 for none
    bool premultiplied = false;  // associated alpha
    const uint16_t* colourMap[3] = {};
    bool eightBitMap = false;  // an old writer's colour map of 0..255 values
};

uint16_t GetTag16(TIFF* tif, uint32_t tag, uint16_t fallback)
{
    uint16_t value = 0;
    return TIFFGetFieldDefaulted(tif, tag, &value) ? value : fallback;
}

// Reads the size and sample description of the first directory.
Status ReadLayout(TIFF* tif, const LibraryMessages& messages, TiffLayout& l)
{
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return LibraryFail("tiff", ErrorCode::Corrupt, "the directory gives no image size",
                           messages);
    l.bitsPerSample = GetTag16(tif, TIFFTAG_BITSPERSAMPLE, 1);
    l.samplesPerPixel = GetTag16(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    l.planar = GetTag16(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    l.sampleFormat = GetTag16(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    l.compression = GetTag16(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    l.orientation = GetTag16(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (l.orientation < ORIENTATION_TOPLEFT || l.orientation > ORIENTATION_LEFTBOT)
        l.orientation = ORIENTATION_TOPLEFT;
    uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return LibraryFail("tiff", ErrorCode::Corrupt,
                           "the directory gives no photometric interpretation", messages);
    l.photometric = photometric;
    if (l.samplesPerPixel == 0 || l.bitsPerSample == 0)
        return LibraryFail("tiff", ErrorCode::Corrupt, "the directory gives zero samples or bits",
                           messages);
    if (l.samplesPerPixel > kMaxSamples)
        return Status::Fail(ErrorCode::Unsupported, "tiff: " + std::to_string(l.samplesPerPixel) +
                                                        " samples a pixel; we read up to " +
                                                        std::to_string(kMaxSamples));
    return Status::Ok();
}

// Decides whether our own reader handles the layout, and where colour and alpha are.
bool PrepareDirectRead(TIFF* tif, TiffLayout& l)
{
    if (l.sampleFormat != SAMPLEFORMAT_UINT && l.sampleFormat != SAMPLEFORMAT_VOID)
        return false;
    if (l.bitsPerSample > 16 ||
        (l.planar != PLANARCONFIG_CONTIG && l.planar != PLANARCONFIG_SEPARATE))
        return false;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        l.colourSamples = 1;
        break;
    case PHOTOMETRIC_PALETTE: {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return false;
        l.colourSamples = 1;
        l.colourMap[0] = red;
        l.colourMap[1] = green;
        l.colourMap[2] = blue;
        // Some writers store 8-bit values; taking their high byte would give a black picture.
        const size_t entries = size_t{1} << l.bitsPerSample;
        l.eightBitMap = true;
        for (size_t i = 0; i < entries && l.eightBitMap; ++i)
            l.eightBitMap = red[i] < 256 && green[i] < 256 && blue[i] < 256;
        break;
    }
    case PHOTOMETRIC_RGB:
        l.colourSamples = 3;
        break;
    case PHOTOMETRIC_SEPARATED:
        if (GetTag16(tif, TIFFTAG_INKSET, INKSET_CMYK) != INKSET_CMYK)
            return false;
        l.colourSamples = 4;
        break;
    case PHOTOMETRIC_YCBCR:
        // The JPEG codec converts to RGB itself; other YCbCr data takes the general path.
        if (l.compression != COMPRESSION_JPEG || l.planar != PLANARCONFIG_CONTIG ||
            l.bitsPerSample != 8 || l.samplesPerPixel < 3)
            return false;
        if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
            return false;
        l.photometric = PHOTOMETRIC_RGB;
        l.colourSamples = 3;
        break;
    default:
        return false;
    }
    if (l.samplesPerPixel < l.colourSamples)
        return false;
    if (l.photometric == PHOTOMETRIC_PALETTE && l.bitsPerSample > 16)
        return false;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) || !extraTypes)
        extraCount = 0;
    // Four RGB samples without an ExtraSamples tag are RGBA from a writer that left it out.
    if (extraCount == 0 && l.photometric == PHOTOMETRIC_RGB && l.samplesPerPixel == 4) {
        l.alphaSample = 3;
    } else {
        for (uint16_t i = 0; i < extraCount && l.colourSamples + i < l.samplesPerPixel; ++i) {
            if (extraTypes[i] == EXTRASAMPLE_ASSOCALPHA ||
                extraTypes[i] == EXTRASAMPLE_UNASSALPHA) {
                l.alphaSample = l.colourSamples + i;
                l.premultiplied = extraTypes[i] == EXTRASAMPLE_ASSOCALPHA;
                break;
            }
        }
    }
    return true;
}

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

// Unpacks `count` samples of `bits` bits each (MSB first, 16-bit ones in native order) into
// dst[0], dst[stride], dst[2 * stride], ...
void UnpackSamples(const uint8_t* src, uint32_t count, unsigned bits, uint16_t* dst,
                   uint32_t stride)
{
    if (bits == 8) {
        for (uint32_t i = 0; i < count; ++i)
            dst[size_t{i} * stride] = src[i];
        return;
    }
    if (bits == 16) {
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, src + size_t{i} * 2, 2);
            dst[size_t{i} * stride] = v;
        }
        return;
    }
    uint64_t bitPos = 0;
    for (uint32_t i = 0; i < count; ++i, bitPos += bits) {
        uint32_t v = 0;
        for (unsigned b = 0; b < bits; ++b) {
            const uint64_t at = bitPos + b;
            v = (v << 1) | ((src[at >> 3] >> (7 - (at & 7))) & 1u);
        }
        dst[size_t{i} * stride] = uint16_t(v);
    }
}

// A sample of `bits` bits as 8 bits: wider samples keep their high bits, narrower ones are
// stretched so that the largest value is 255.
inline uint8_t ToEightBits(uint32_t v, unsigned bits)
{
    if (bits == 8)
        return uint8_t(v);
    if (bits > 8)
        return uint8_t(v >> (bits - 8));
    return uint8_t(v * 255 / ((1u << bits) - 1));
}

// Undoes associated alpha the way our reference decoder does: a colour divided by its alpha.
inline void Unpremultiply(uint8_t* rgb, uint8_t alpha)
{
    if (alpha == 255)
        return;
    for (int c = 0; c < 3; ++c)
        rgb[c] = alpha == 0 ? 0 : uint8_t(std::min(255, rgb[c] * 255 / alpha));
}

// Converts one row of raw samples (width * samplesPerPixel of them) to RGB and alpha.
void ConvertRow(const TiffLayout& l, const uint16_t* samples, uint8_t* rgb, uint8_t* alpha)
{
    const unsigned bits = l.bitsPerSample;
    const uint32_t spp = l.samplesPerPixel;
    for (uint32_t x = 0; x < l.width; ++x, samples += spp, rgb += 3) {
        switch (l.photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE: {
            uint8_t v = ToEightBits(samples[0], bits);
            if (l.photometric == PHOTOMETRIC_MINISWHITE)
                v = uint8_t(255 - v);
            rgb[0] = rgb[1] = rgb[2] = v;
            break;
        }
        case PHOTOMETRIC_PALETTE: {
            const uint16_t index = samples[0];  // below 2^bits, the size of the map
            for (int c = 0; c < 3; ++c)
                rgb[c] = l.eightBitMap ? uint8_t(l.colourMap[c][index])
                                       : uint8_t(l.colourMap[c][index] >> 8);
            break;
        }
        case PHOTOMETRIC_RGB:
            for (int c = 0; c < 3; ++c)
                rgb[c] = ToEightBits(samples[c], bits);
            break;
        case PHOTOMETRIC_SEPARATED: {
            // Naive CMYK, no colour management: R = (255 - C)(255 - K) / 255, rounded.
            const uint32_t inkFree = 255 - ToEightBits(samples[3], bits);
            for (int c = 0; c < 3; ++c) {
                uint32_t t = ToEightBits(samples[c], bits) * inkFree + 128;
                t = ((t >> 8) + t) >> 8;
                rgb[c] = uint8_t(inkFree - t);
            }
            break;
        }
        default:
            break;
        }
        if (alpha) {
            const uint8_t a = ToEightBits(samples[l.alphaSample], bits);
            alpha[x] = a;
            if (l.premultiplied)
                Unpremultiply(rgb, a);
        }
    }
}

// Converts the common layouts without per-sample work: 8-bit RGB, RGBA with unassociated
// alpha, 8-bit grey, and bilevel scans. False for every other layout.
bool ConvertRowFast(const TiffLayout& l, const uint8_t* src, uint8_t* rgb, uint8_t* alpha)
{
    const uint32_t spp = l.samplesPerPixel;
    const bool grey =
        l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    if (l.bitsPerSample == 1 && spp == 1 && grey) {
        // Bilevel scans: a whole byte of pixels at a time.
        const uint8_t zero = l.photometric == PHOTOMETRIC_MINISWHITE ? 255 : 0;
        for (uint32_t x = 0; x < l.width; x += 8) {
            const uint8_t bits = src[x >> 3];
            const uint32_t end = std::min(l.width - x, 8u);
            for (uint32_t i = 0; i < end; ++i, rgb += 3)
                rgb[0] = rgb[1] = rgb[2] = ((bits >> (7 - i)) & 1) ? uint8_t(~zero) : zero;
        }
        return true;
    }
    if (l.bitsPerSample != 8 || l.planar != PLANARCONFIG_CONTIG || l.premultiplied)
        return false;
    if (l.photometric == PHOTOMETRIC_RGB) {
        if (spp == 3 && !alpha) {
            std::memcpy(rgb, src, size_t{l.width} * 3);
            return true;
        }
        for (uint32_t x = 0; x < l.width; ++x, src += spp, rgb += 3) {
            rgb[0] = src[0];
            rgb[1] = src[1];
            rgb[2] = src[2];
            if (alpha)
                alpha[x] = src[l.alphaSample];
        }
        return true;
    }
    if (l.photometric == PHOTOMETRIC_MINISBLACK) {
        for (uint32_t x = 0; x < l.width; ++x, src += spp, rgb += 3) {
            rgb[0] = rgb[1] = rgb[2] = src[0];
            if (alpha)
                alpha[x] = src[l.alphaSample];
        }
        return true;
    }
    return false;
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

// The client procedures libtiff writes through.
tmsize_t ReadSink(thandle_t handle, void* dst, tmsize_t n)
{
    if (n <= 0)
        return 0;
    return static_cast<tmsize_t>(
        static_cast<ByteWriter*>(handle)->Read(dst, static_cast<size_t>(n)));
}

tmsize_t WriteSink(thandle_t handle, void* src, tmsize_t n)
{
    if (n <= 0)
        return 0;
    return WriteFromLibrary(*static_cast<ByteWriter*>(handle), src, static_cast<size_t>(n)) ? n
                                                                                            : -1;
}

toff_t SeekSink(thandle_t handle, toff_t offset, int whence)
{
    auto* sink = static_cast<ByteWriter*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = sink->Tell();
    else if (whence == SEEK_END)
        base = sink->Size();
    uint64_t target = 0;
    if (!CheckedAdd(base, offset, target) || !sink->Seek(target))
        return static_cast<toff_t>(-1);
    return target;
}

int CloseSink(thandle_t)
{
    return 0;
}
toff_t SizeOfSink(thandle_t handle)
{
    return static_cast<ByteWriter*>(handle)->Size();
}
int NoMap(thandle_t, void**, toff_t*)
{
    return 0;
}
void NoUnmap(thandle_t, void*, toff_t)
{
}

// Writes the EXIF and GPS directories of `exif` right after the file's header, where libtiff
// leaves them alone (it appends strips and its directory at the end), and points the file's
// directory at them; the descriptive entries become the directory's own tags.
bool WriteExif(TIFF* tif, const TiffExif& exif, ByteWriter& out)
{
    if (!exif.directories.empty() && (out.Size() != kExifAt || !out.Seek(kExifAt) ||
                                      !out.Write(exif.directories.data(), exif.directories.size())))
        return false;
    bool ok = true;
    if (exif.exifIfd != 0)
        ok = TIFFSetField(tif, TIFFTAG_EXIFIFD, uint64_t{exif.exifIfd});
    if (ok && exif.gpsIfd != 0)
        ok = TIFFSetField(tif, TIFFTAG_GPSIFD, uint64_t{exif.gpsIfd});
    for (const auto& [tag, text] : exif.texts)
        ok = ok && TIFFSetField(tif, tag, text.c_str());
    return ok;
}

Status EncodeOpenTiff(TIFF* tif, const Image& image, uint16_t compression, const TiffExif* exif,
                      const LibraryMessages& messages, ByteWriter& out)
{
    const uint32_t w = image.Width(), h = image.Height();
    const uint16_t spp = image.HasAlpha() ? 4 : 3;
    const size_t rowBytes = size_t{w} * spp;
    // About 64 KiB a strip: small enough for any reader's buffers, large enough to be cheap.
    const uint32_t rowsPerStrip = uint32_t(std::clamp<size_t>((64 << 10) / rowBytes, 1, size_t{h}));
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0) &&
              TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (ok && compression != COMPRESSION_NONE)
        ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    const std::vector<uint8_t>& profile = image.Meta().iccProfile;
    if (ok && !profile.empty() && profile.size() <= kMaxProfileBytes)
        ok = TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.data());
    const std::vector<uint8_t>& xmp = image.Meta().xmp;
    if (ok && !xmp.empty())
        ok = TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.data());
    if (ok && exif)
        ok = WriteExif(tif, *exif, out);
    if (ok && image.HasAlpha()) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!ok)
        return LibraryFail("tiff", ErrorCode::Library, "cannot set up the directory", messages);
    // libtiff's predictor works on the buffer it is given, so strips go through a copy.
    std::vector<uint8_t> strip(rowBytes * rowsPerStrip);
    for (uint32_t top = 0, index = 0; top < h; top += rowsPerStrip, ++index) {
        const uint32_t rows = std::min(rowsPerStrip, h - top);
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* rgb = image.Row(top + r);
            uint8_t* dst = strip.data() + r * rowBytes;
            if (spp == 3) {
                std::memcpy(dst, rgb, rowBytes);
                continue;
            }
            const uint8_t* alpha = image.AlphaRow(top + r);
            for (uint32_t x = 0; x < w; ++x, dst += 4, rgb += 3) {
                dst[0] = rgb[0];
                dst[1] = rgb[1];
                dst[2] = rgb[2];
                dst[3] = alpha[x];
            }
        }
        if (TIFFWriteEncodedStrip(tif, index, strip.data(),
                                  static_cast<tmsize_t>(rows * rowBytes)) < 0)
            return LibraryFail(
                "tiff", ErrorCode::Io,
                "cannot write strip " + std::to_string(index) + WriteFailureText(out), messages);
    }
    if (!TIFFFlush(tif))
        return LibraryFail("tiff", ErrorCode::Io,
                           "cannot write the directory" + WriteFailureText(out), messages);
    return Status::Ok();
}

}  // namespace

Status DecodeTiff(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    out.Clear();
    if (in.Remaining() < 8)
        return Status::Fail(ErrorCode::Truncated, "tiff: the file ends inside its header");
    return GuardDecode("tiff", out, [&] {
        LibraryMessages messages;
        TiffSource source{in.Data() + in.Position(), in.Remaining(), 0};
        TiffHandle handle;
        handle.options = MakeOptions(messages, LibraryAllocationCap(opt.maxPixels));
        if (!handle.options)
            return Status::Fail(ErrorCode::OutOfMemory, "tiff: no memory to open the file");
        handle.tif =
            TIFFClientOpenExt(kTiffName, "r", &source, ReadSource, RefuseWrite, SeekSource,
                              CloseSource, SizeOfSource, MapSource, UnmapSource, handle.options);
        if (!handle.tif)
            return LibraryFail("tiff", ErrorCode::Corrupt, "cannot read the first directory",
                               messages);
        Status s = DecodeOpenTiff(handle.tif, messages, source.size, opt, out);
        if (s)
            out.Meta().exif = ExifBlockOfTiff(source.data, source.size,
                                              uint32_t(TIFFCurrentDirOffset(handle.tif)));
        return s;
    });
}

Status EncodeTiff(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "tiff: there is no picture to write");
    const uint16_t compression = opt.tiffCompression;
    if (compression != COMPRESSION_NONE && compression != COMPRESSION_LZW &&
        compression != COMPRESSION_ADOBE_DEFLATE)
        return Status::Fail(ErrorCode::Unsupported, "tiff: compression " +
                                                        std::to_string(compression) +
                                                        " is not one we write");
    if (!TIFFIsCODECConfigured(compression))
        return Status::Fail(ErrorCode::Unsupported, "tiff: compression " +
                                                        std::to_string(compression) +
                                                        " is missing from libtiff");
    return GuardEncode("tiff", [&] {
        LibraryMessages messages;
        TiffHandle handle;
        handle.options = MakeOptions(messages, 0);
        if (!handle.options)
            return Status::Fail(ErrorCode::OutOfMemory, "tiff: no memory to start writing");
        // The file takes the EXIF block's byte order, so its directories are copied as they are.
        TiffExif exif;
        const bool withExif =
            !image.Meta().exif.empty() && LayOutExifForTiff(image.Meta().exif, kExifAt, exif);
        // Classic TIFF holds 4 GiB, more than our largest picture as RGBA.
        const char* mode = !withExif ? "w" : exif.bigEndian ? "wb" : "wl";
        handle.tif = TIFFClientOpenExt(kTiffName, mode, &out, ReadSink, WriteSink, SeekSink,
                                       CloseSink, SizeOfSink, NoMap, NoUnmap, handle.options);
        if (!handle.tif)
            return LibraryFail("tiff", ErrorCode::Io,
                               "cannot start writing" + WriteFailureText(out), messages);
        return EncodeOpenTiff(handle.tif, image, compression, withExif ? &exif : nullptr, messages,
                              out);
    });
}

}  // namespace imaging
