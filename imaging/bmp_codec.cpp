// SPDX-License-Identifier: GPL-3.0-or-later
// BMP reading (OS/2 and Windows headers, palettes, bit fields, RLE4/RLE8) and writing
// (24-bit BI_RGB, or 32-bit with a declared alpha channel).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/band_codecs.h"
#include "imaging/bmp_internal.h"
#include "imaging/codecs.h"
#include "imaging/colour.h"

namespace imaging {

namespace bmp {

namespace {

// Decodes BMP data into an Image and writes an Image as BMP through the band sink. ReadHeaders
// fills a BmpHeader and leaves the reader at the pixel data; uncompressed rows then go through
// DecodeUncompressed and StoreRow, RLE data through two passes of WalkRle. The band reader uses
// ReadHeaders, RowBytes, StoreRow and ShortData too, so a change to one of them affects both ways
// of reading. The row code indexes the palette and scale tables on the strength of the header
// checks, so ReadHeaders must have succeeded before a row is decoded.
Status Fail(ErrorCode code, const std::string& what)
{
    return Status::Fail(code, "bmp: " + what);
}

// The longest result, "0xffffffff", takes 10 characters and a terminator, so 16 are enough.
std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

// Splits a channel mask into a shift and a width and tabulates its values scaled to 0..255. Mask
// 0x3e0 gives shift 5 and 5 bits.
Status SetUpField(const char* name, uint32_t mask, int bitCount, BitField& f)
{
    // Must come before the shift search below, which ends only at a set bit.
    if (mask == 0)
        return Fail(ErrorCode::Corrupt, std::string("the ") + name + " bit field is empty");
    // Shifting a 32-bit value by 32 is undefined, hence the test of bitCount first. With 16-bit
    // pixels, mask 0x10000 leaves 1 and is refused.
    if (bitCount < 32 && (mask >> bitCount) != 0)
        return Fail(ErrorCode::Corrupt, std::string("the ") + name + " bit field " + Hex(mask) +
                                            " lies outside " + std::to_string(bitCount) +
                                            "-bit pixels");
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    int bits = 0;
    // The bound is tested first so that a mask reaching the top bit, such as 0xff000000 (24 + 8 =
    // 32), never causes a shift by 32.
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0)
        ++bits;
    // Bits left above the run mean a gap: mask 0x5 gives shift 0 and one bit, and 0x5 >> 1 is
    // still not zero.
    if (shift + bits < 32 && (mask >> (shift + bits)) != 0)
        return Fail(ErrorCode::Corrupt,
                    std::string("the ") + name + " bit field " + Hex(mask) + " is not contiguous");
    f.mask = mask;
    f.shift = shift;
    f.bits = bits;
    f.scale.clear();
    // A wider field would need a table of more than 65536 entries, so it gets none and `scale`
    // stays empty; code that indexes `scale` directly must know that the field has at most 16
    // bits.
    if (bits <= 16) {
        const uint32_t max = (1u << bits) - 1;
        f.scale.resize(size_t{max} + 1);
        // Adding max / 2 rounds to nearest: for 5 bits, v = 16 gives (4080 + 15) / 31 = 132. The
        // largest product, 65535 * 255, still fits in 32 bits.
        for (uint32_t v = 0; v <= max; ++v)
            f.scale[v] = uint8_t((v * 255 + max / 2) / max);
    }
    return Status::Ok();
}

// `masks` holds red, green, blue and alpha in that order. A colour mask of zero is an error, while
// a zero alpha mask means that there is no alpha.
Status SetUpBitFields(BmpHeader& h, const uint32_t masks[4])
{
    const int bits = h.bitCount;
    if (Status s = SetUpField("red", masks[0], bits, h.red); !s)
        return s;
    if (Status s = SetUpField("green", masks[1], bits, h.green); !s)
        return s;
    if (Status s = SetUpField("blue", masks[2], bits, h.blue); !s)
        return s;
    h.hasAlpha = masks[3] != 0;
    if (h.hasAlpha)
        if (Status s = SetUpField("alpha", masks[3], bits, h.alpha); !s)
            return s;
    // Each pair of colours is compared, then alpha against the three together, so no pixel bit can
    // belong to two channels.
    if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2]) ||
        ((masks[0] | masks[1] | masks[2]) & masks[3]))
        return Fail(ErrorCode::Corrupt, "bit fields " + Hex(masks[0]) + "/" + Hex(masks[1]) + "/" +
                                            Hex(masks[2]) + "/" + Hex(masks[3]) + " overlap");
    return Status::Ok();
}

}  // namespace

// Reads the file header, info header, masks and palette in file order, then moves to the pixel
// data. `h` should be freshly made: fields that a header version lacks, such as the compression of
// a core header, are not written here.
Status ReadHeaders(ByteReader& in, BmpHeader& h)
{
    uint8_t file[kFileHeaderSize];
    if (!in.Read(file, sizeof file))
        return Fail(ErrorCode::Truncated,
                    "file header cut short (" + std::to_string(in.Size()) + " of 14 bytes)");
    if (file[0] != 'B' || file[1] != 'M')
        return Fail(ErrorCode::Corrupt, "no bitmap signature at the start");
    h.dataOffset = LoadU32LE(file + 10);

    uint32_t headerSize = 0;
    if (!in.ReadU32LE(headerSize))
        return Fail(ErrorCode::Truncated, "info header missing");
    h.headerSize = headerSize;
    // The header's version is known only by its size. The 40-byte form counts as Windows, so OS/2
    // gets the remaining even sizes from 16 to 64; 16 bytes are just enough to reach the bit
    // count.
    const bool windows = headerSize == 40 || headerSize == 52 || headerSize == 56 ||
                         headerSize == 108 || headerSize == 124;
    h.core = headerSize == kCoreHeaderSize;
    h.os2 = !windows && !h.core && headerSize >= 16 && headerSize <= 64 && headerSize % 2 == 0;
    if (!windows && !h.core && !h.os2)
        return Fail(ErrorCode::Unsupported, "info header of " + std::to_string(headerSize) +
                                                " bytes is not a known version");
    // The header fields after the size, zero where a short OS/2 header leaves them out.
    uint8_t info[kV5HeaderSize] = {};
    // The size field is already consumed, so info[0] is byte 4 of the header and offsets below are
    // 4 less than those in the header. The size checks above keep this read within `info`.
    if (!in.Read(info, headerSize - 4))
        return Fail(ErrorCode::Truncated, "info header cut short (" +
                                              std::to_string(in.Remaining()) + " of " +
                                              std::to_string(headerSize - 4) + " bytes left)");
    int64_t width = 0, height = 0;
    uint32_t colorsUsed = 0;
    // Core headers have unsigned 16-bit dimensions, so their rows are always bottom-up. They have
    // no colour count either; colorsUsed stays 0, which later stands for a full palette.
    if (h.core) {
        width = LoadU16LE(info);
        height = LoadU16LE(info + 2);
        h.bitCount = LoadU16LE(info + 6);
    } else {
        // Both dimensions are signed here; 64-bit variables let the height be negated below
        // without overflow.
        width = int32_t(LoadU32LE(info));
        height = int32_t(LoadU32LE(info + 4));
        h.bitCount = LoadU16LE(info + 10);
        h.compression = LoadU32LE(info + 12);
        colorsUsed = LoadU32LE(info + 28);
    }
    // The planes field is ignored: it is meaningless in a file and often wrong.
    if (width <= 0)
        return Fail(ErrorCode::Corrupt, "width " + std::to_string(width) + " is not valid");
    if (height == 0 || height == INT32_MIN)
        return Fail(ErrorCode::Corrupt, "height " + std::to_string(height) + " is not valid");
    // The sign of the height gives the row order: -480 means 480 rows stored from the top, 480 the
    // same rows stored from the bottom.
    h.topDown = height < 0;
    h.width = uint32_t(width);
    h.height = uint32_t(height < 0 ? -height : height);

    const uint32_t c = h.compression;
    // Codes 3 and 4 mean something else in OS/2 files than in Windows files, where 3 is bit fields
    // and 4 is JPEG, so they have to be caught before the general tests.
    if (h.os2 && c == 3)
        return Fail(ErrorCode::Unsupported, "huffman 1d compression is not supported");
    if (h.os2 && c == 4)
        return Fail(ErrorCode::Unsupported, "rle24 compression is not supported");
    if (c == kJpeg)
        return Fail(ErrorCode::Unsupported, "embedded jpeg data is not supported");
    if (c == kPng)
        return Fail(ErrorCode::Unsupported, "embedded png data is not supported");
    if (c > kAlphaBitFields)
        return Fail(ErrorCode::Unsupported,
                    "compression " + std::to_string(c) + " is not supported");
    const uint16_t bits = h.bitCount;
    if (bits == 64)
        return Fail(ErrorCode::Unsupported, "64 bits per pixel is not supported");
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(ErrorCode::Corrupt, std::to_string(bits) + " bits per pixel is not valid");
    // Later code relies on this pairing: WalkRle takes the index size from the compression alone,
    // and an RLE picture is sure to have a depth that loads a palette.
    if ((c == kRle8 && bits != 8) || (c == kRle4 && bits != 4) ||
        ((c == kBitFields || c == kAlphaBitFields) && bits != 16 && bits != 32))
        return Fail(ErrorCode::Corrupt, "compression " + std::to_string(c) + " with " +
                                            std::to_string(bits) + " bits per pixel");

    if (headerSize == kV5HeaderSize && LoadU32LE(info + 52) == kProfileEmbedded) {
        // The profile's place is counted from the start of the info header.
        h.profileOffset = kFileHeaderSize + uint64_t{LoadU32LE(info + 108)};
        // Neither place nor size is compared with the file here. A profile that does not fit is
        // dropped later and does not fail the picture.
        h.profileSize = LoadU32LE(info + 112);
    }

    // Where the palette begins unless masks stand between it and the header; in that case it is
    // moved on below.
    uint64_t paletteStart = kFileHeaderSize + uint64_t{headerSize};
    if (c == kBitFields || c == kAlphaBitFields) {
        uint32_t masks[4] = {};
        // Headers of 52 bytes or more hold the masks themselves, from header byte 40; the alpha
        // mask exists only from 56 bytes on.
        if (headerSize >= 52) {
            for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i)
                masks[i] = LoadU32LE(info + 36 + 4 * i);
        } else {
            // After a shorter header the masks follow in the stream. Reading them moves the reader
            // by 12 or 16 bytes, and paletteStart must move by as much because the palette is
            // taken from the reader's position.
            const int count = c == kAlphaBitFields ? 4 : 3;
            for (int i = 0; i < count; ++i)
                if (!in.ReadU32LE(masks[i]))
                    return Fail(ErrorCode::Truncated, "bit fields cut short");
            paletteStart += 4 * count;
        }
        if (Status s = SetUpBitFields(h, masks); !s)
            return s;
    } else if (bits == 16 || bits == 32) {
        // Without masks in the file, 16-bit pixels are 5-5-5 with the top bit unused and 32-bit
        // pixels have 8 bits per colour with blue in the lowest byte.
        const uint32_t masks[4] = {
            bits == 16 ? 0x7c00u : 0xff0000u, bits == 16 ? 0x3e0u : 0xff00u,
            bits == 16 ? 0x1fu : 0xffu,
            // A V4/V5 header may declare the spare byte of BI_RGB 32-bit pixels as alpha.
            bits == 32 && headerSize >= 108 && LoadU32LE(info + 48) == 0xff000000u ? 0xff000000u
                                                                                   : 0u};
        if (Status s = SetUpBitFields(h, masks); !s)
            return s;
    }

    const uint32_t entrySize = h.core ? 3 : 4;
    // The first test keeps the subtraction in the second from wrapping. The count is checked at
    // every depth, though entries are loaded only up to 8 bits.
    if (paletteStart > in.Size() || uint64_t{colorsUsed} * entrySize > in.Size() - paletteStart)
        return Fail(ErrorCode::Corrupt, "palette of " + std::to_string(colorsUsed) +
                                            " entries does not fit in the file");
    // Also keeps dataOffset - paletteStart from wrapping in the palette size below.
    if (h.dataOffset < paletteStart)
        return Fail(ErrorCode::Corrupt, "pixel data offset " + std::to_string(h.dataOffset) +
                                            " lies inside the headers");
    if (bits <= 8) {
        // A palette may be shorter than the depth allows (OS/2 files say so only by where the
        // pixel data starts); indices past it are refused while decoding.
        uint64_t declared = colorsUsed != 0 ? colorsUsed : 1u << bits;
        // The smallest limit wins. An 8-bit file with its palette at 54, pixel data at 118 and no
        // colour count starts from 256 and ends with (118 - 54) / 4 = 16 entries.
        declared = std::min<uint64_t>(declared, 1u << bits);
        declared = std::min<uint64_t>(declared, (h.dataOffset - paletteStart) / entrySize);
        declared = std::min<uint64_t>(declared, (in.Size() - paletteStart) / entrySize);
        h.paletteSize = uint32_t(declared);
        // The reader stands at paletteStart here, and the limits above keep the entries within the
        // data. They are stored blue first and kept as red, green, blue.
        const uint8_t* p = in.Take(size_t{h.paletteSize} * entrySize);
        for (uint32_t i = 0; i < h.paletteSize; ++i, p += entrySize) {
            h.palette[i][0] = p[2];
            h.palette[i][1] = p[1];
            h.palette[i][2] = p[0];
        }
    }
    // Skips any gap after the palette; callers count on the reader being at the first stored row
    // when this returns.
    if (!in.Seek(h.dataOffset))
        return Fail(ErrorCode::Truncated, "pixel data offset " + std::to_string(h.dataOffset) +
                                              " lies past the end of the file");
    return Status::Ok();
}

namespace {

// `row` counts from 0 in file order, so in a bottom-up file row 1 of the message is the bottom of
// the picture.
Status BadIndex(uint32_t index, const BmpHeader& h, uint32_t row)
{
    return Fail(ErrorCode::Corrupt, "palette index " + std::to_string(index) + " outside " +
                                        std::to_string(h.paletteSize) + " entries in row " +
                                        std::to_string(row + 1));
}

// Rows of 1, 2, 4 or 8-bit palette indices.
template <int Bits>
Status StoreIndexRow(const BmpHeader& h, const uint8_t* src, uint32_t row, uint8_t* dst)
{
    constexpr int perByte = 8 / Bits;
    constexpr uint32_t mask = (1u << Bits) - 1;
    // With all 2^Bits entries present no index can be out of range, and the test per pixel is
    // skipped.
    const bool fullPalette = h.paletteSize == (1u << Bits);
    for (uint32_t x = 0; x < h.width; ++x, dst += 3) {
        uint32_t index;
        // The leftmost pixel is in the highest bits. For 1-bit pixels, x = 10 reads src[1] shifted
        // right by 8 - 1 - 2 = 5.
        if (Bits == 8)
            index = src[x];
        else
            index = (src[x / perByte] >> (8 - Bits - Bits * (x % perByte))) & mask;
        if (!fullPalette && index >= h.paletteSize)
            return BadIndex(index, h, row);
        dst[0] = h.palette[index][0];
        dst[1] = h.palette[index][1];
        dst[2] = h.palette[index][2];
    }
    return Status::Ok();
}

}  // namespace

// Converts one stored row to RGB, without reading its padding. `row` only serves error messages;
// the caller picks `dst`. Pass `alpha` only when h.hasAlpha is set, since the alpha tables are not
// filled otherwise. Alpha values are ORed into alphaSeen, which the caller starts at 0 and carries
// over all rows.
Status StoreRow(const BmpHeader& h, const uint8_t* src, uint32_t row, uint8_t* dst, uint8_t* alpha,
                uint32_t& alphaSeen)
{
    const uint32_t width = h.width;  // a local: stores through dst could alias h
    switch (h.bitCount) {
    case 1:
        return StoreIndexRow<1>(h, src, row, dst);
    case 2:
        return StoreIndexRow<2>(h, src, row, dst);
    case 4:
        return StoreIndexRow<4>(h, src, row, dst);
    case 8:
        return StoreIndexRow<8>(h, src, row, dst);
    case 24:
        for (uint32_t x = 0; x < width; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        break;
    // A field of a 16-bit pixel has at most 16 bits, so its scale table exists and can be indexed
    // directly. In 5-5-5, the value 0x7c00 has red 31, which becomes 255.
    case 16:
        for (uint32_t x = 0; x < h.width; ++x, src += 2, dst += 3) {
            const uint32_t v = LoadU16LE(src);
            dst[0] = h.red.scale[(v & h.red.mask) >> h.red.shift];
            dst[1] = h.green.scale[(v & h.green.mask) >> h.green.shift];
            dst[2] = h.blue.scale[(v & h.blue.mask) >> h.blue.shift];
            if (alpha) {
                alpha[x] = h.alpha.scale[(v & h.alpha.mask) >> h.alpha.shift];
                alphaSeen |= alpha[x];
            }
        }
        break;
    case 32:
        // In this usual layout each channel is a whole byte, so bytes are copied without shifts or
        // scaling. An alpha field elsewhere in the pixel forces the general loop.
        if (h.red.mask == 0xff0000u && h.green.mask == 0xff00u && h.blue.mask == 0xffu &&
            (!h.hasAlpha || h.alpha.mask == 0xff000000u)) {
            for (uint32_t x = 0; x < width; ++x, src += 4, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                if (alpha) {
                    alpha[x] = src[3];
                    alphaSeen |= src[3];
                }
            }
        } else {
            for (uint32_t x = 0; x < h.width; ++x, src += 4, dst += 3) {
                const uint32_t v = LoadU32LE(src);
                // Fields of 32-bit pixels may be wider than 16 bits and then have no scale table,
                // hence Get in place of an index.
                dst[0] = h.red.Get(v);
                dst[1] = h.green.Get(v);
                dst[2] = h.blue.Get(v);
                if (alpha) {
                    alpha[x] = h.alpha.Get(v);
                    alphaSeen |= alpha[x];
                }
            }
        }
        break;
    }
    return Status::Ok();
}

// Rows are padded to 4 bytes. A 24-bit picture 5 wide and 3 high has 16 bytes per row, 15 in the
// last, and needs 2 * 16 + 15 = 47. Returns false when a size overflows 64 bits; the height must
// be at least 1.
bool RowBytes(const BmpHeader& h, uint64_t& rowBytes, uint64_t& lastRowBytes, uint64_t& needed)
{
    uint64_t bitsPerRow = 0;
    needed = 0;
    if (!CheckedMul(h.width, h.bitCount, bitsPerRow))
        return false;
    rowBytes = (bitsPerRow + 31) / 32 * 4;
    lastRowBytes = (bitsPerRow + 7) / 8;
    // The last row's padding may be missing; everything else must be there.
    return CheckedMul(rowBytes, h.height - 1, needed) && CheckedAdd(needed, lastRowBytes, needed);
}

// Only words the failure; the caller has already compared the sizes.
Status ShortData(uint64_t needed, uint64_t holds, uint32_t dataOffset)
{
    return Fail(ErrorCode::Truncated, "pixel data needs " + std::to_string(needed) +
                                          " bytes, the file holds " + std::to_string(holds) +
                                          " after offset " + std::to_string(dataOffset));
}

namespace {

// Uncompressed (BI_RGB or bit-field) pixel rows.
Status DecodeUncompressed(ByteReader& in, const BmpHeader& h, Image& out)
{
    uint64_t rowBytes = 0, lastRowBytes = 0, needed = 0;
    // With all the bytes known to be there, Take in the loop cannot run short, which is why `src`
    // is not tested.
    if (!RowBytes(h, rowBytes, lastRowBytes, needed) || needed > in.Remaining())
        return ShortData(needed, in.Remaining(), h.dataOffset);
    uint32_t alphaSeen = 0;
    // `r` counts rows as stored and `y` as shown: in a bottom-up picture of 480 rows, stored row 0
    // goes to y = 479.
    for (uint32_t r = 0; r < h.height; ++r) {
        const uint8_t* src = in.Take(size_t(r + 1 < h.height ? rowBytes : lastRowBytes));
        const uint32_t y = h.topDown ? r : h.height - 1 - r;
        uint8_t* alpha = h.hasAlpha ? out.AlphaRow(y) : nullptr;
        if (Status s = StoreRow(h, src, r, out.Row(y), alpha, alphaSeen); !s)
            return s;
    }
    // Writers that leave the spare bits zero mean an opaque picture, not an invisible one.
    if (h.hasAlpha && alphaSeen == 0)
        out.DropAlpha();
    return Status::Ok();
}

// Walks RLE8 or RLE4 data, checking every code; with Store it also draws the pixels into `out`.
// Pixels the data skips (deltas, early ends of line or bitmap) take palette entry 0, as the
// reference decoders show them.
template <bool Store> Status WalkRle(ByteReader& in, const BmpHeader& h, Image* out)
{
    const bool rle4 = h.compression == kRle4;
    // Needs a palette of at least one entry, which DecodeBmp makes sure of before either pass.
    if constexpr (Store) {
        for (uint32_t y = 0; y < h.height; ++y) {
            uint8_t* dst = out->Row(y);
            for (uint32_t x = 0; x < h.width; ++x)
                std::memcpy(dst + size_t{x} * 3, h.palette[0], 3);
        }
    }
    const std::string rowOf = " of " + std::to_string(h.height);
    uint32_t x = 0, r = 0;
    // At the top of each turn x <= width and r < height. The overrun tests below subtract on the
    // strength of this, so a new code must keep it.
    for (;;) {
        uint8_t op[2];
        if (!in.Read(op, 2))
            return Fail(ErrorCode::Truncated,
                        "rle data ends in row " + std::to_string(r + 1) + rowOf);
        uint8_t* dst = nullptr;
        // At x == width this points just past the row; nothing is drawn there, as a run or literal
        // of one pixel or more is refused.
        if constexpr (Store)
            dst = out->Row(h.topDown ? r : h.height - 1 - r) + size_t{x} * 3;
        if (op[0] != 0) {
            const uint32_t count = op[0];
            if (count > h.width - x)
                return Fail(ErrorCode::Corrupt,
                            "rle run of " + std::to_string(count) + " pixels overruns row " +
                                std::to_string(r + 1) + " at column " + std::to_string(x));
            // An RLE4 run alternates two indices, high half first: count 5 with byte 0x12 draws 1,
            // 2, 1, 2, 1. For RLE8 both are the same.
            const uint32_t first = rle4 ? op[1] >> 4 : op[1];
            const uint32_t second = rle4 ? op[1] & 15 : op[1];
            if (first >= h.paletteSize)
                return BadIndex(first, h, r);
            // A run of one pixel never uses the second index, so a bad one there is let pass.
            if (count > 1 && second >= h.paletteSize)
                return BadIndex(second, h, r);
            if constexpr (Store)
                for (uint32_t i = 0; i < count; ++i)
                    std::memcpy(dst + 3 * i, h.palette[i & 1 ? second : first], 3);
            // A full row does not lead on to the next; only an end of line or a delta changes the
            // row.
            x += count;
            continue;
        }
        // After a zero byte, 0 to 2 are commands and 3 or more is the number of literal pixels.
        switch (op[1]) {
        case 0:  // end of line
            x = 0;
            // Ending the last row finishes the picture even without an end-of-bitmap code.
            if (++r == h.height)
                return Status::Ok();
            break;
        case 1:  // end of bitmap
            return Status::Ok();
        case 2: {
            uint8_t delta[2];
            if (!in.Read(delta, 2))
                return Fail(ErrorCode::Truncated,
                            "rle data ends in row " + std::to_string(r + 1) + rowOf);
            // A delta may land exactly on the right edge or just past the last row; the latter
            // ends the picture below, before a row pointer is formed from it.
            if (delta[0] > h.width - x || delta[1] > h.height - r)
                return Fail(ErrorCode::Corrupt, "rle delta moves outside the picture from row " +
                                                    std::to_string(r + 1));
            x += delta[0];
            r += delta[1];
            if (r == h.height)
                return Status::Ok();
            break;
        }
        default: {
            const uint32_t count = op[1];
            if (count > h.width - x)
                return Fail(ErrorCode::Corrupt,
                            "rle literal of " + std::to_string(count) + " pixels overruns row " +
                                std::to_string(r + 1) + " at column " + std::to_string(x));
            // Two RLE4 pixels share a byte: 5 pixels take 3 bytes, and Take below consumes 4 to
            // stay on a word boundary.
            const uint32_t bytes = rle4 ? (count + 1) / 2 : count;
            const uint8_t* src = in.Take((bytes + 1) & ~1u);  // literals end on a word
            if (!src)
                return Fail(ErrorCode::Truncated,
                            "rle data ends in row " + std::to_string(r + 1) + rowOf);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t index = rle4 ? (i & 1 ? src[i / 2] & 15 : src[i / 2] >> 4) : src[i];
                if (index >= h.paletteSize)
                    return BadIndex(index, h, r);
                if constexpr (Store)
                    std::memcpy(dst + 3 * i, h.palette[index], 3);
            }
            x += count;
            break;
        }
        }
    }
}

// Hands the embedded colour profile to the picture; one that lies outside the file or is
// larger than any real profile is left out, and the pixels stand as they are.
void KeepProfile(const ByteReader& in, const BmpHeader& h, Image& out)
{
    // The tests run in this order so that Size() - profileOffset cannot wrap. Offsets count from
    // the start of the data, so the reader's position does not matter.
    if (h.profileSize == 0 || h.profileSize > kMaxProfileBytes || h.profileOffset > in.Size() ||
        h.profileSize > in.Size() - h.profileOffset)
        return;
    const uint8_t* profile = in.Data() + h.profileOffset;
    out.Meta().iccProfile.assign(profile, profile + h.profileSize);
}

}  // namespace

}  // namespace bmp

using namespace bmp;

// The picture is cleared first, and again when decoding fails after allocation, so that no
// half-drawn picture is left behind.
Status DecodeBmp(ByteReader& in, const DecodeOptions& opt, Image& out)
{
    out.Clear();
    BmpHeader h;
    if (Status s = ReadHeaders(in, h); !s)
        return s;
    // Comes before any allocation, so the header's dimensions alone cannot claim memory beyond the
    // cap.
    if (Status s = CheckDimensions("bmp", h.width, h.height, opt.maxPixels); !s)
        return s;
    if (h.compression == kRle4 || h.compression == kRle8) {
        // An RLE stream may end the bitmap at once, so no byte count bounds the size (the pixel
        // cap does); instead the whole stream is checked before the picture is allocated.
        if (h.paletteSize == 0)
            return Fail(ErrorCode::Corrupt, "rle picture without a palette");
        // The copy advances on its own, leaving `in` at the start of the pixel data for the
        // drawing pass.
        ByteReader dryRun = in;
        if (Status s = WalkRle<false>(dryRun, h, nullptr); !s)
            return s;
        // No alpha plane is asked for, as RLE pixels are palette colours only.
        if (Status s = out.Allocate(h.width, h.height, false, opt.maxPixels); !s)
            return s;
        if (Status s = WalkRle<true>(in, h, &out); !s) {
            out.Clear();
            return s;
        }
        KeepProfile(in, h, out);
        return Status::Ok();
    }
    // The alpha plane follows the header's claim; DecodeUncompressed drops it again if every alpha
    // value turns out to be zero.
    if (Status s = out.Allocate(h.width, h.height, h.hasAlpha, opt.maxPixels); !s)
        return s;
    if (Status s = DecodeUncompressed(in, h, out); !s) {
        out.Clear();
        return s;
    }
    KeepProfile(in, h, out);
    return Status::Ok();
}

Status EncodeBmp(const Image& image, const EncodeOptions& opt, ByteWriter& out)
{
    if (!image.IsValid())
        return Fail(ErrorCode::Corrupt, "no picture to write");
    // The temporary sink lives until the whole expression ends, so it outlasts the call that uses
    // it. `out` must be able to seek, because the sink writes bands at their places in a bottom-up
    // file.
    return WriteThroughSink(image, *MakeBmpSink(opt, out));
}

}  // namespace imaging
