// SPDX-License-Identifier: GPL-3.0-or-later
// TGA reading (colour-mapped, true colour and grey, raw or RLE, any origin) and writing
// (uncompressed 24-bit, or 32-bit with 8 declared alpha bits), and the header sniffer.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/band_codecs.h"
#include "imaging/codecs.h"
#include "imaging/tga_internal.h"

namespace imaging {

namespace tga {

namespace {

Status Fail(ErrorCode code, const std::string& what)
{
    return Status::Fail(code, "tga: " + what);
}

}  // namespace

// Copies fields without judging them, so that the decoder and the sniffer can apply different
// rules. `p` must point at 18 readable bytes; multi-byte fields are little-endian, and bytes 8 to
// 11, the picture's origin on a screen, are not read.
void ParseHeader(const uint8_t* p, TgaHeader& h)
{
    h.idLength = p[0];
    h.mapType = p[1];
    h.imageType = p[2];
    h.mapFirst = LoadU16LE(p + 3);
    h.mapLength = LoadU16LE(p + 5);
    h.mapEntryBits = p[7];
    h.width = LoadU16LE(p + 12);
    h.height = LoadU16LE(p + 14);
    h.depth = p[16];
    h.descriptor = p[17];
}

namespace {

bool IsMapEntryDepth(uint8_t bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// 5-bit channel values widened to 8 bits (v * 255 / 31, rounded).
struct Five {
    // Adding 15, just under half of 31, before dividing rounds to nearest: 16 gives (4080 + 15) /
    // 31 = 132, 0 stays 0 and 31 becomes 255.
    uint8_t v[32];
    Five()
    {
        for (uint32_t i = 0; i < 32; ++i)
            v[i] = uint8_t((i * 255 + 15) / 31);
    }
};

}  // namespace

// Validates the raw fields and fills the derived ones. The image type is settled first because the
// depth rules depend on `kind`. Size limits are not tested here; DecodeTga does that next with
// CheckDimensions.
Status CheckHeader(TgaHeader& h)
{
    if (h.mapType > 1)
        return Fail(ErrorCode::Corrupt,
                    "colour map type " + std::to_string(h.mapType) + " is not valid");
    switch (h.imageType) {
    case 1:
    case 9:
        h.kind = Kind::Mapped;
        break;
    case 2:
    case 10:
        h.kind = Kind::TrueColour;
        break;
    case 3:
    case 11:
        h.kind = Kind::Grey;
        break;
    case 0:
        return Fail(ErrorCode::Corrupt, "the file holds no image data (type 0)");
    case 32:
    case 33:
        return Fail(ErrorCode::Unsupported, "huffman-compressed image type " +
                                                std::to_string(h.imageType) + " is not supported");
    default:
        return Fail(ErrorCode::Corrupt,
                    "image type " + std::to_string(h.imageType) + " is not valid");
    }
    // Only types 1, 2, 3, 9, 10 and 11 get past the switch, so a simple comparison separates raw
    // from RLE.
    h.rle = h.imageType >= 9;
    // The top two descriptor bits ask for interleaved row order, while DecodePixels can only place
    // rows straight up or straight down.
    if ((h.descriptor & 0xc0) != 0)
        return Fail(ErrorCode::Unsupported, "interleaved rows are not supported");
    // The low four descriptor bits declare how many alpha bits a pixel has. Here they matter only
    // for 16-bit true colour.
    const uint32_t attributeBits = h.descriptor & 15;
    const std::string depth = std::to_string(h.depth) + " bits per pixel";
    switch (h.kind) {
    case Kind::Mapped:
        if (h.mapType != 1 || h.mapLength == 0)
            return Fail(ErrorCode::Corrupt, "colour-mapped picture without a colour map");
        if (!IsMapEntryDepth(h.mapEntryBits))
            return Fail(ErrorCode::Unsupported, "colour map entries of " +
                                                    std::to_string(h.mapEntryBits) +
                                                    " bits are not supported");
        if (h.depth != 8 && h.depth != 16)
            return Fail(ErrorCode::Corrupt, "colour indices of " + depth + " are not valid");
        h.format = h.depth == 8 ? PixelFormat::Index8 : PixelFormat::Index16;
        // Only 32-bit map entries carry alpha. The top bit of a 15- or 16-bit entry is ignored, so
        // such pictures are opaque.
        h.hasAlpha = h.mapEntryBits == 32;
        break;
    case Kind::TrueColour:
        if (h.depth == 15 || h.depth == 16) {
            // Only a declared single attribute bit is alpha; other values are ambiguous.
            h.hasAlpha = h.depth == 16 && attributeBits == 1;
            h.format = h.hasAlpha ? PixelFormat::Bgr16Alpha : PixelFormat::Bgr15;
        } else if (h.depth == 24) {
            h.format = PixelFormat::Bgr24;
        } else if (h.depth == 32) {
            // The fourth byte is alpha even when the attribute bits or the extension area say
            // otherwise: writers get those wrong, and an all-zero channel is dropped anyway.
            h.format = PixelFormat::Bgra32;
            h.hasAlpha = true;
        } else {
            return Fail(ErrorCode::Corrupt, "true colour with " + depth + " is not valid");
        }
        break;
    case Kind::Grey:
        if (h.depth != 8 && h.depth != 16)
            return Fail(ErrorCode::Corrupt, "grey with " + depth + " is not valid");
        h.format = h.depth == 8 ? PixelFormat::Grey8 : PixelFormat::GreyAlpha16;
        h.hasAlpha = h.depth == 16;
        break;
    }
    // Rounds up to whole bytes, so 15-bit pixels take (15 + 7) / 8 = 2 bytes, the same as 16-bit
    // ones.
    h.pixelBytes = (h.depth + 7) / 8u;
    return Status::Ok();
}

// Consumes the map from the reader and, for colour-mapped pictures, builds the lookup tables. A
// true colour or grey file may carry a map too; its bytes still have to be taken, or the pixel
// data would be read from the wrong place.
Status ReadColourMap(ByteReader& in, const TgaHeader& h, ColourMap& map)
{
    const uint32_t entryBytes = (h.mapEntryBits + 7) / 8u;
    const size_t bytes = size_t{h.mapLength} * entryBytes;
    const uint8_t* src = in.Take(bytes);
    if (!src)
        return Fail(ErrorCode::Truncated,
                    "colour map of " + std::to_string(h.mapLength) + " entries cut short");
    if (h.kind != Kind::Mapped)
        return Status::Ok();
    // One slot for each value a pixel can hold, 256 or 65536, so StoreRow can index the tables
    // with any raw value and needs only the `valid` test. Alpha starts at 255 because entries
    // without a fourth byte are opaque.
    const size_t values = size_t{1} << h.depth;
    map.rgb.assign(values * 3, 0);
    map.alpha.assign(values, 255);
    map.valid.assign(values, 0);
    static const Five five;
    for (uint32_t i = 0; i < h.mapLength; ++i, src += entryBytes) {
        // The first map entry stands for pixel value mapFirst, not 0: with mapFirst 10 and 3
        // entries, only the values 10, 11 and 12 become valid.
        const size_t value = size_t{h.mapFirst} + i;
        // Entries beyond the largest pixel value can never be used. With 8-bit indices, mapFirst
        // 250 and 10 entries, the loop stores 250 to 255 and stops at 256, before writing past the
        // tables.
        if (value >= values)
            break;
        uint8_t* dst = &map.rgb[value * 3];
        // Two-byte entries hold red in bits 10 to 14, green in 5 to 9 and blue in 0 to 4; longer
        // ones are stored as blue, green, red and are swapped here.
        if (entryBytes == 2) {
            const uint32_t v = LoadU16LE(src);
            dst[0] = five.v[(v >> 10) & 31];
            dst[1] = five.v[(v >> 5) & 31];
            dst[2] = five.v[v & 31];
        } else {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (entryBytes == 4)
                map.alpha[value] = src[3];
        }
        map.valid[value] = 1;
    }
    return Status::Ok();
}

namespace {

// Converts one row of file pixels into the picture row, mirrored for right-to-left files.
// Returns false, with the bad value in `badIndex`, for a colour index outside the map.
template <PixelFormat F>
bool StoreRow(const uint8_t* src, uint32_t width, bool mirrored, const ColourMap& map, uint8_t* rgb,
              uint8_t* alpha, uint32_t& alphaSeen, uint32_t& badIndex)
{
    // Built on the first call of each instantiation and shared by later rows.
    static const Five five;
    const ptrdiff_t step = mirrored ? -1 : 1;
    // Only the destination runs backwards: in a mirrored row 4 pixels wide, source pixels 0, 1, 2,
    // 3 land in columns 3, 2, 1, 0.
    ptrdiff_t x = mirrored ? ptrdiff_t(width) - 1 : 0;
    uint32_t seen = 0;
    for (uint32_t i = 0; i < width; ++i, x += step) {
        uint8_t* dst = rgb + x * 3;
        if constexpr (F == PixelFormat::Bgr24) {
            dst[0] = src[3 * i + 2];
            dst[1] = src[3 * i + 1];
            dst[2] = src[3 * i];
        } else if constexpr (F == PixelFormat::Bgra32) {
            dst[0] = src[4 * i + 2];
            dst[1] = src[4 * i + 1];
            dst[2] = src[4 * i];
            // Alpha is written here with no null test, which holds because CheckHeader sets
            // hasAlpha whenever it picks this format; the 16-bit formats with alpha rely on the
            // same pairing.
            alpha[x] = src[4 * i + 3];
            seen |= src[4 * i + 3];
        } else if constexpr (F == PixelFormat::Bgr15 || F == PixelFormat::Bgr16Alpha) {
            const uint32_t v = LoadU16LE(src + 2 * i);
            dst[0] = five.v[(v >> 10) & 31];
            dst[1] = five.v[(v >> 5) & 31];
            dst[2] = five.v[v & 31];
            if constexpr (F == PixelFormat::Bgr16Alpha) {
                alpha[x] = v & 0x8000 ? 255 : 0;
                seen |= v >> 15;
            }
        } else if constexpr (F == PixelFormat::Grey8) {
            dst[0] = dst[1] = dst[2] = src[i];
        } else if constexpr (F == PixelFormat::GreyAlpha16) {
            dst[0] = dst[1] = dst[2] = src[2 * i];
            alpha[x] = src[2 * i + 1];
            seen |= src[2 * i + 1];
        } else {
            // This branch serves Index8 and Index16, and any format without a branch of its own
            // would land here too.
            const uint32_t v = F == PixelFormat::Index8 ? src[i] : LoadU16LE(src + 2 * i);
            if (!map.valid[v]) {
                badIndex = v;
                return false;
            }
            std::memcpy(dst, &map.rgb[size_t{v} * 3], 3);
            // For indexed pictures alpha depends on the map entry size and not on the format, so
            // the pointer may be null.
            if (alpha) {
                alpha[x] = map.alpha[v];
                seen |= map.alpha[v];
            }
        }
    }
    // Gathers alpha bits over all rows, so that DecodePixels can tell a channel of nothing but
    // zeros. A row that fails skips this, but then the whole decode fails.
    alphaSeen |= seen;
    return true;
}

}  // namespace

// Picks the converter once per picture, so the format is not tested for each pixel. DecodePixels
// calls the result without a null test, so a new PixelFormat needs a case here.
StoreRowFn PickStoreRow(PixelFormat f)
{
    switch (f) {
    case PixelFormat::Index8:
        return StoreRow<PixelFormat::Index8>;
    case PixelFormat::Index16:
        return StoreRow<PixelFormat::Index16>;
    case PixelFormat::Bgr15:
        return StoreRow<PixelFormat::Bgr15>;
    case PixelFormat::Bgr16Alpha:
        return StoreRow<PixelFormat::Bgr16Alpha>;
    case PixelFormat::Bgr24:
        return StoreRow<PixelFormat::Bgr24>;
    case PixelFormat::Bgra32:
        return StoreRow<PixelFormat::Bgra32>;
    case PixelFormat::Grey8:
        return StoreRow<PixelFormat::Grey8>;
    case PixelFormat::GreyAlpha16:
        return StoreRow<PixelFormat::GreyAlpha16>;
    }
    return nullptr;
}

Status RleEnds(uint32_t row, uint32_t height)
{
    return Fail(ErrorCode::Truncated,
                "rle data ends in row " + std::to_string(row) + " of " + std::to_string(height));
}

Status RleOverrun(uint64_t pixels)
{
    return Fail(ErrorCode::Corrupt, "rle packet runs " + std::to_string(pixels) +
                                        " pixels past the end of the picture");
}

Status BadColourIndex(const TgaHeader& h, uint32_t index, uint32_t row)
{
    return Fail(ErrorCode::Corrupt, "colour index " + std::to_string(index) +
                                        " outside the map of " + std::to_string(h.mapLength) +
                                        " entries from " + std::to_string(h.mapFirst) + " in row " +
                                        std::to_string(row));
}

bool PixelBytesNeeded(const TgaHeader& h, uint64_t& needed)
{
    // Raw data needs every byte; RLE needs a packet head and one pixel per 128 pixels.
    uint64_t pixels = 0;
    return CheckedMul(h.width, h.height, pixels) &&
           (h.rle ? CheckedMul((pixels + kMaxPacket - 1) / kMaxPacket, 1 + h.pixelBytes, needed)
                  : CheckedMul(pixels, h.pixelBytes, needed));
}

Status ShortPixelData(const TgaHeader& h, uint64_t remaining)
{
    return Fail(ErrorCode::Truncated, std::string(h.rle ? "rle data" : "pixel data") + " of " +
                                          std::to_string(remaining) + " bytes cannot hold " +
                                          std::to_string(h.width) + " x " +
                                          std::to_string(h.height) + " pixels");
}

namespace {

// Expands RLE packets into file rows; a packet may continue into the next row.
class RleRows {
public:
    RleRows(ByteReader& in, uint32_t pixelBytes) : m_in(in), m_pixelBytes(pixelBytes) {}

    // Fills `row` with `width` pixels; false when the data ends first.
    bool Next(uint8_t* row, uint32_t width)
    {
        uint32_t x = 0;
        while (x < width) {
            if (m_left == 0) {
                uint8_t head = 0;
                if (!m_in.ReadU8(head))
                    return false;
                // The low seven bits hold the count less one and the top bit marks a run: 0x83 is
                // one pixel repeated 4 times, 0x03 is 4 separate pixels.
                m_left = (head & 0x7fu) + 1;
                m_run = (head & 0x80) != 0;
                if (m_run && !m_in.Read(m_value, m_pixelBytes))
                    return false;
            }
            // Stops at the end of the row and keeps the rest of the packet. A run of 5 in rows of
            // 3 pixels fills the first row and leaves m_left at 2; the next call starts with those
            // 2 from m_value without reading a new head.
            const uint32_t n = std::min(m_left, width - x);
            uint8_t* dst = row + size_t{x} * m_pixelBytes;
            if (m_run) {
                for (uint32_t i = 0; i < n; ++i, dst += m_pixelBytes)
                    std::memcpy(dst, m_value, m_pixelBytes);
            } else if (!m_in.Read(dst, size_t{n} * m_pixelBytes)) {
                return false;
            }
            m_left -= n;
            x += n;
        }
        return true;
    }

    // Pixels of the last packet not used by the picture.
    uint32_t Left() const { return m_left; }

private:
    ByteReader& m_in;
    uint32_t m_pixelBytes;
    // These three members carry a packet across calls, so one RleRows must serve the whole
    // picture, with rows requested in file order.
    uint32_t m_left = 0;
    bool m_run = false;
    uint8_t m_value[4] = {};
};

// Follows the RLE packets without expanding them, so that a cut or overlong stream is refused
// before the picture is allocated.
Status CheckRlePackets(ByteReader in, const TgaHeader& h)
{
    uint64_t pixels = 0;
    if (!CheckedMul(h.width, h.height, pixels))
        return Fail(ErrorCode::TooLarge, "the picture is too large");
    uint64_t done = 0;
    while (done < pixels) {
        uint8_t head = 0;
        if (!in.ReadU8(head) ||
            !in.Skip(head & 0x80 ? h.pixelBytes : ((head & 0x7fu) + 1) * h.pixelBytes))
            return RleEnds(uint32_t(done / h.width + 1), h.height);
        done += (head & 0x7fu) + 1;
    }
    if (done > pixels)
        return RleOverrun(done - pixels);
    return Status::Ok();
}

Status DecodePixels(ByteReader& in, const TgaHeader& h, const ColourMap& map, Image& out)
{
    const StoreRowFn store = PickStoreRow(h.format);
    const bool mirrored = (h.descriptor & 0x10) != 0;
    const bool topDown = (h.descriptor & 0x20) != 0;
    const size_t rowBytes = size_t{h.width} * h.pixelBytes;
    std::vector<uint8_t> buffer(h.rle ? rowBytes : 0);
    RleRows rle(in, h.pixelBytes);
    uint32_t alphaSeen = 0;
    for (uint32_t r = 0; r < h.height; ++r) {
        const uint8_t* src = nullptr;
        if (h.rle) {
            if (!rle.Next(buffer.data(), h.width))
                return RleEnds(r + 1, h.height);
            src = buffer.data();
        } else {
            src = in.Take(rowBytes);  // the size was checked before allocating
        }
        const uint32_t y = topDown ? r : h.height - 1 - r;
        uint32_t badIndex = 0;
        if (!store(src, h.width, mirrored, map, out.Row(y),
                   out.HasAlpha() ? out.AlphaRow(y) : nullptr, alphaSeen, badIndex))
            return BadColourIndex(h, badIndex, r + 1);
    }
    if (h.rle && rle.Left() != 0)
        return RleOverrun(rle.Left());
    // A channel of zeros is what writers leave when they mean no alpha at all.
    if (out.HasAlpha() && alphaSeen == 0)
        out.DropAlpha();
    return Status::Ok();
}

}  // namespace

}  // namespace tga

using namespace tga;

Status DecodeTga(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    out.Clear();
    uint8_t raw[kHeaderSize];
    if (!in.Read(raw, sizeof raw))
        return Fail(ErrorCode::Truncated,
                    "header cut short (" + std::to_string(in.Size()) + " of 18 bytes)");
    TgaHeader h;
    ParseHeader(raw, h);
    if (Status s = CheckHeader(h); !s)
        return s;
    if (Status s = CheckDimensions("tga", h.width, h.height, opt.maxPixels); !s)
        return s;
    if (!in.Skip(h.idLength))
        return Fail(ErrorCode::Truncated,
                    "image id of " + std::to_string(h.idLength) + " bytes cut short");
    ColourMap map;
    if (h.mapType == 1)
        if (Status s = ReadColourMap(in, h, map); !s)
            return s;

    uint64_t needed = 0;
    if (!PixelBytesNeeded(h, needed) || needed > in.Remaining())
        return ShortPixelData(h, in.Remaining());
    if (h.rle)
        if (Status s = CheckRlePackets(in, h); !s)
            return s;
    if (Status s = out.Allocate(h.width, h.height, h.hasAlpha, opt.maxPixels); !s)
        return s;
    if (Status s = DecodePixels(in, h, map, out); !s) {
        out.Clear();
        return s;
    }
    return Status::Ok();
}

Status EncodeTga(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    if (!image.IsValid())
        return Fail(ErrorCode::Corrupt, "no picture to write");
    return WriteThroughSink(image, *MakeTgaSink(opt, out));
}

// TGA has no signature at its start, so this accepts data only when all the header fields are
// plausible together. It sees just the header: a true result does not mean that DecodeTga will
// succeed.
bool LooksLikeTga(const uint8_t* data, size_t size)
{
    if (size < kHeaderSize)
        return false;
    TgaHeader h;
    ParseHeader(data, h);
    if (h.width == 0 || h.height == 0 || h.mapType > 1 || (h.descriptor & 0xc0) != 0 ||
        (h.descriptor & 15) > 8)
        return false;
    // A map's entry size must be sensible; 8-bit entries are refused by the decoder with a
    // reason, which beats "not a format we read".
    const bool mapOk =
        h.mapType == 0
            ? h.mapLength == 0 && (h.mapEntryBits == 0 || IsMapEntryDepth(h.mapEntryBits))
            : h.mapLength != 0 && (h.mapEntryBits == 8 || IsMapEntryDepth(h.mapEntryBits));
    if (!mapOk)
        return false;
    // The depths per type match those CheckHeader accepts. Types 0, 32 and 33 are turned down
    // here, although the decoder has messages of its own for them.
    switch (h.imageType) {
    case 1:
    case 9:
        return h.mapType == 1 && (h.depth == 8 || h.depth == 16);
    case 2:
    case 10:
        return h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    case 3:
    case 11:
        return h.depth == 8 || h.depth == 16;
    default:
        return false;
    }
}

}  // namespace imaging
