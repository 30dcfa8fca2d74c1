// SPDX-License-Identifier: GPL-3.0-or-later
// PCX reading (versions 0-5: 1 to 4 bit palettes, 8-bit VGA palette, 24 and 32-bit planes,
// raw or RLE) and writing (version 5, 24-bit as three RLE planes).
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codec_support.h"
#include "imaging/codecs.h"

namespace imaging {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr uint8_t kManufacturer = 0x0a;
// The 256-colour palette sits in the last 769 bytes: a 0x0c marker, then 256 RGB triples.
constexpr size_t kVgaPaletteSize = 769;
constexpr uint8_t kVgaPaletteMarker = 0x0c;
// An RLE pair (0xc0 | count, value) repeats a byte at most 63 times.
constexpr size_t kMaxRun = 63;

// The colours of the standard 16-colour EGA palette, for files that say they carry none.
constexpr uint8_t kDefaultEgaPalette[48] = {
    0,  0,   0,   0,   0,   170, 0,   170, 0,  0,   170, 170, 170, 0,   0,   170,
    0,  170, 170, 85,  0,   170, 170, 170, 85, 85,  85,  85,  85,  255, 85,  255,
    85, 85,  255, 255, 255, 85,  85,  255, 85, 255, 255, 255, 85,  255, 255, 255,
};

struct PcxHeader {
    uint8_t version = 0;
    uint8_t encoding = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t planes = 0;
    uint16_t bytesPerLine = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t egaPalette[48] = {};
};

std::string Hex(unsigned value)
{
    static const char digits[] = "0123456789abcdef";
    return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
}

// Checks what makes a header a PCX header: the mark, known version, encoding and depth, one
// to four planes and a non-empty window.
Status ParseHeader(const uint8_t (&bytes)[kHeaderSize], PcxHeader& h)
{
    if (bytes[0] != kManufacturer)
        return Status::Fail(ErrorCode::Corrupt,
                            "pcx: first byte is " + Hex(bytes[0]) + ", not the pcx mark 0x0a");
    h.version = bytes[1];
    h.encoding = bytes[2];
    h.bitsPerPixel = bytes[3];
    h.planes = bytes[65];
    h.bytesPerLine = LoadU16LE(bytes + 66);
    std::memcpy(h.egaPalette, bytes + 16, sizeof h.egaPalette);
    if (h.version > 5)
        return Status::Fail(ErrorCode::Corrupt,
                            "pcx: unknown version " + std::to_string(h.version));
    if (h.encoding > 1)
        return Status::Fail(ErrorCode::Corrupt,
                            "pcx: unknown encoding " + std::to_string(h.encoding));
    if (h.bitsPerPixel != 1 && h.bitsPerPixel != 2 && h.bitsPerPixel != 4 && h.bitsPerPixel != 8)
        return Status::Fail(ErrorCode::Corrupt, "pcx: " + std::to_string(h.bitsPerPixel) +
                                                    " bits per pixel is not a pcx depth");
    if (h.planes < 1 || h.planes > 4)
        return Status::Fail(ErrorCode::Corrupt,
                            "pcx: " + std::to_string(h.planes) + " colour planes is not valid");
    const uint16_t xMin = LoadU16LE(bytes + 4), yMin = LoadU16LE(bytes + 6);
    const uint16_t xMax = LoadU16LE(bytes + 8), yMax = LoadU16LE(bytes + 10);
    if (xMax < xMin || yMax < yMin)
        return Status::Fail(ErrorCode::Corrupt, "pcx: window " + std::to_string(xMin) + "," +
                                                    std::to_string(yMin) + " to " +
                                                    std::to_string(xMax) + "," +
                                                    std::to_string(yMax) + " is empty");
    h.width = uint32_t(xMax) - xMin + 1;
    h.height = uint32_t(yMax) - yMin + 1;
    return Status::Ok();
}

enum class Layout { Mono, HeaderPalette, VgaPalette, Rgb, Rgba, None };

Layout LayoutOf(const PcxHeader& h)
{
    if (h.bitsPerPixel == 8)
        return h.planes == 1   ? Layout::VgaPalette
               : h.planes == 3 ? Layout::Rgb
               : h.planes == 4 ? Layout::Rgba
                               : Layout::None;
    if (h.bitsPerPixel == 1 && h.planes == 1)
        return Layout::Mono;
    return h.bitsPerPixel * h.planes <= 4 ? Layout::HeaderPalette : Layout::None;
}

// The palette of a 2 to 16 colour picture: the header's, or the standard one when the file
// says it has none (version 3) or leaves it all black (no image is drawn in black only).
std::array<Rgb, 256> HeaderPalette(const PcxHeader& h)
{
    const bool allBlack = std::all_of(std::begin(h.egaPalette), std::end(h.egaPalette),
                                      [](uint8_t v) { return v == 0; });
    const uint8_t* source = h.version == 3 || allBlack ? kDefaultEgaPalette : h.egaPalette;
    std::array<Rgb, 256> palette{};
    for (size_t i = 0; i < 16; ++i)
        palette[i] = {source[i * 3], source[i * 3 + 1], source[i * 3 + 2]};
    return palette;
}

// The palette of an 8-bit picture from the end of the file; without the marker the indices
// are taken as grey levels.
std::array<Rgb, 256> VgaPalette(ByteReader& in)
{
    std::array<Rgb, 256> palette;
    for (size_t i = 0; i < 256; ++i)
        palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    const size_t start = in.Position();
    uint8_t bytes[kVgaPaletteSize];
    if (in.Size() - start >= kVgaPaletteSize && in.Seek(in.Size() - kVgaPaletteSize) &&
        in.Read(bytes, sizeof bytes) && bytes[0] == kVgaPaletteMarker) {
        for (size_t i = 0; i < 256; ++i)
            palette[i] = {bytes[1 + i * 3], bytes[2 + i * 3], bytes[3 + i * 3]};
    }
    in.Seek(start);
    return palette;
}

enum class LineResult { Ok, Ended, Overrun };

// Expands one scan line (every plane) of RLE data. A run may cross from one plane into the
// next, as encoders that code the whole line at once produce, but never past the line.
LineResult UnpackRleLine(ByteReader& in, uint8_t* line, size_t size, size_t& runLength)
{
    size_t x = 0;
    while (x < size) {
        uint8_t code = 0;
        if (!in.ReadU8(code))
            return LineResult::Ended;
        if ((code & 0xc0) != 0xc0) {
            line[x++] = code;
            continue;
        }
        uint8_t value = 0;
        if (!in.ReadU8(value))
            return LineResult::Ended;
        runLength = code & 0x3f;
        if (runLength > size - x)
            return LineResult::Overrun;
        std::memset(line + x, value, runLength);
        x += runLength;
    }
    return LineResult::Ok;
}

// Turns one decoded scan line into RGB (and alpha) pixels.
void StoreRow(const PcxHeader& h, Layout layout, const std::array<Rgb, 256>& palette,
              const uint8_t* line, uint8_t* rgb, uint8_t* alpha)
{
    const size_t plane = h.bytesPerLine;
    switch (layout) {
    case Layout::Rgb:
    case Layout::Rgba:
        for (uint32_t x = 0; x < h.width; ++x) {
            rgb[x * 3] = line[x];
            rgb[x * 3 + 1] = line[plane + x];
            rgb[x * 3 + 2] = line[2 * plane + x];
        }
        if (layout == Layout::Rgba)
            std::memcpy(alpha, line + 3 * plane, h.width);
        break;
    case Layout::VgaPalette:
        for (uint32_t x = 0; x < h.width; ++x) {
            const Rgb c = palette[line[x]];
            rgb[x * 3] = c.r;
            rgb[x * 3 + 1] = c.g;
            rgb[x * 3 + 2] = c.b;
        }
        break;
    case Layout::Mono:
        for (uint32_t x = 0; x < h.width; ++x) {
            const uint8_t v = (line[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
            rgb[x * 3] = rgb[x * 3 + 1] = rgb[x * 3 + 2] = v;
        }
        break;
    case Layout::HeaderPalette: {
        // Pixels are packed from the high bits; plane p supplies bits p*depth and up of the index.
        const unsigned depth = h.bitsPerPixel;
        const unsigned perByte = 8 / depth;
        const unsigned mask = (1u << depth) - 1;
        for (uint32_t x = 0; x < h.width; ++x) {
            const size_t byte = x / perByte;
            const unsigned shift = 8 - depth * (x % perByte + 1);
            unsigned index = 0;
            for (unsigned p = 0; p < h.planes; ++p)
                index |= ((line[p * plane + byte] >> shift) & mask) << (p * depth);
            const Rgb c = palette[index];
            rgb[x * 3] = c.r;
            rgb[x * 3 + 1] = c.g;
            rgb[x * 3 + 2] = c.b;
        }
        break;
    }
    case Layout::None:
        break;
    }
}

std::string RowText(uint32_t y, uint32_t height)
{
    return std::to_string(y + 1) + " of " + std::to_string(height);
}

Status DecodeData(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    uint8_t bytes[kHeaderSize];
    if (!in.Read(bytes, sizeof bytes))
        return Status::Fail(ErrorCode::Truncated, "pcx: file of " + std::to_string(in.Size()) +
                                                      " bytes is shorter than the " +
                                                      std::to_string(kHeaderSize) + "-byte header");
    PcxHeader h;
    if (Status s = ParseHeader(bytes, h); !s)
        return s;
    const uint32_t needed = (h.width * h.bitsPerPixel + 7) / 8;  // at most 65536 * 8 bits
    if (h.bytesPerLine < needed)
        return Status::Fail(ErrorCode::Corrupt, "pcx: " + std::to_string(h.bytesPerLine) +
                                                    " bytes per line cannot hold " +
                                                    std::to_string(h.width) + " pixels of " +
                                                    std::to_string(h.bitsPerPixel) +
                                                    (h.bitsPerPixel == 1 ? " bit" : " bits"));
    const Layout layout = LayoutOf(h);
    if (layout == Layout::None)
        return Status::Fail(ErrorCode::Unsupported, "pcx: " + std::to_string(h.bitsPerPixel) +
                                                        " bits x " + std::to_string(h.planes) +
                                                        " planes is not a layout we read");
    if (Status s = CheckDimensions("pcx", h.width, h.height, opt.maxPixels); !s)
        return s;

    // Each RLE byte yields at most 63/2 bytes on average, so a line of L bytes needs at least
    // ceil(2L/63) of them; raw data needs all L.
    const uint64_t lineBytes = uint64_t{h.bytesPerLine} * h.planes;
    const uint64_t leastPerLine =
        h.encoding == 1 ? (2 * lineBytes + kMaxRun - 1) / kMaxRun : lineBytes;
    uint64_t leastData = 0;
    if (!CheckedMul(leastPerLine, h.height, leastData) || leastData > in.Remaining())
        return Status::Fail(ErrorCode::Truncated, "pcx: " + std::to_string(in.Remaining()) +
                                                      " bytes of image data cannot hold " +
                                                      std::to_string(h.height) + " lines of " +
                                                      std::to_string(lineBytes) + " bytes");

    std::array<Rgb, 256> palette{};
    if (layout == Layout::HeaderPalette)
        palette = HeaderPalette(h);
    else if (layout == Layout::VgaPalette)
        palette = VgaPalette(in);

    if (Status s = out.Allocate(h.width, h.height, layout == Layout::Rgba, opt.maxPixels); !s)
        return s;
    std::vector<uint8_t> line(lineBytes);
    for (uint32_t y = 0; y < h.height; ++y) {
        if (h.encoding == 0) {
            if (!in.Read(line.data(), line.size()))
                return Status::Fail(ErrorCode::Truncated,
                                    "pcx: image data ends in row " + RowText(y, h.height));
        } else {
            size_t runLength = 0;
            const LineResult r = UnpackRleLine(in, line.data(), line.size(), runLength);
            if (r == LineResult::Ended)
                return Status::Fail(ErrorCode::Truncated,
                                    "pcx: image data ends in row " + RowText(y, h.height));
            if (r == LineResult::Overrun)
                return Status::Fail(ErrorCode::Corrupt,
                                    "pcx: a run of " + std::to_string(runLength) +
                                        " bytes overruns the end of row " + RowText(y, h.height));
        }
        StoreRow(h, layout, palette, line.data(), out.Row(y),
                 out.HasAlpha() ? out.AlphaRow(y) : nullptr);
    }
    return Status::Ok();
}

// Writes the RLE form of `data` to `packed`, which has room for 2 * size bytes (the worst
// case: single bytes of 0xc0 and above), and returns its length. Runs of two or more and single
// bytes that would read as a run code become pairs; other bytes stay as they are.
size_t PackRle(const uint8_t* data, size_t size, uint8_t* packed)
{
    size_t length = 0;
    size_t i = 0;
    while (i < size) {
        const uint8_t value = data[i];
        size_t run = 1;
        while (i + run < size && run < kMaxRun && data[i + run] == value)
            ++run;
        if (run > 1 || value >= 0xc0)
            packed[length++] = uint8_t(0xc0 | run);
        packed[length++] = value;
        i += run;
    }
    return length;
}

}  // namespace

Status DecodePcx(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    return GuardDecode("pcx", out, [&] { return DecodeData(in, opt, out); });
}

Status EncodePcx(const Image& image, const EncodeOptions&, ByteWriter& out)
{
    if (!image.IsValid())
        return Status::Fail(ErrorCode::Corrupt, "pcx: no picture to write");
    const uint32_t width = image.Width(), height = image.Height();
    // The window's corners are 16-bit and the line length is rounded up to an even count.
    if (width > 65534 || height > 65536)
        return Status::Fail(ErrorCode::TooLarge,
                            "pcx: " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels exceeds the 65534 x 65536 a pcx file can hold");
    const size_t bytesPerLine = (width + 1) & ~size_t{1};

    uint8_t header[kHeaderSize] = {};
    header[0] = kManufacturer;
    header[1] = 5;  // version 3.0 and later: the one that holds 24-bit pictures
    header[2] = 1;  // RLE
    header[3] = 8;
    StoreU16LE(header + 8, width - 1);
    StoreU16LE(header + 10, height - 1);
    StoreU16LE(header + 12, 72);
    StoreU16LE(header + 14, 72);
    header[65] = 3;
    StoreU16LE(header + 66, uint32_t(bytesPerLine));
    StoreU16LE(header + 68, 1);  // colour, not grey
    if (!out.Write(header, sizeof header))
        return Status::Fail(ErrorCode::Io, "pcx: cannot write the header" + WriteFailureText(out));

    // Each plane of each line is packed on its own, so no run crosses a plane.
    std::vector<uint8_t> plane(bytesPerLine, 0);
    std::vector<uint8_t> packed(3 * 2 * bytesPerLine);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = image.Row(y);
        size_t length = 0;
        for (int c = 0; c < 3; ++c) {
            for (uint32_t x = 0; x < width; ++x)
                plane[x] = row[x * 3 + c];
            length += PackRle(plane.data(), plane.size(), packed.data() + length);
        }
        if (!out.Write(packed.data(), length))
            return Status::Fail(ErrorCode::Io, "pcx: cannot write row " + RowText(y, height) +
                                                   WriteFailureText(out));
    }
    return Status::Ok();
}

bool LooksLikePcx(const uint8_t* data, size_t size)
{
    if (size < kHeaderSize || data[1] == 1)  // version 1 was never used
        return false;
    uint8_t bytes[kHeaderSize];
    std::memcpy(bytes, data, kHeaderSize);
    PcxHeader h;
    return static_cast<bool>(ParseHeader(bytes, h));
}

}  // namespace imaging
