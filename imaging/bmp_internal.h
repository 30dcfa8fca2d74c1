// SPDX-License-Identifier: GPL-3.0-or-later
// What the BMP decoders share: the headers of a file, and the conversion of its uncompressed
// rows. Private to imaging/bmp_*.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/byte_reader.h"
#include "imaging/status.h"

namespace imaging {

namespace bmp {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'

enum Compression : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,  // OS/2 2.x: Huffman 1D
    kJpeg = 4,       // OS/2 2.x: RLE24
    kPng = 5,
    kAlphaBitFields = 6,
};

// One colour channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
struct BitField {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // value -> 8 bits (v * 255 / max, rounded) for fields up to 16 bits wide
    std::vector<uint8_t> scale;

    uint8_t Get(uint32_t pixel) const
    {
        const uint32_t v = (pixel & mask) >> shift;
        if (!scale.empty())
            return scale[v];
        const uint64_t max = (uint64_t{1} << bits) - 1;
        return uint8_t((uint64_t{v} * 255 + max / 2) / max);
    }
};

struct BmpHeader {
    uint32_t headerSize = 0;
    bool core = false;  // OS/2 1.x header and 3-byte palette entries
    bool os2 = false;   // OS/2 2.x compression codes
    uint32_t width = 0;
    uint32_t height = 0;
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t dataOffset = 0;
    BitField red, green, blue, alpha;
    bool hasAlpha = false;
    uint32_t paletteSize = 0;
    uint8_t palette[256][3] = {};
    // An embedded colour profile (V5 header): where it is in the file, and its size.
    uint64_t profileOffset = 0;
    uint32_t profileSize = 0;
};

// Reads the file header, the info header, the bit fields and the palette, and checks them all
// against each other and the file size (the reader's size); leaves `in` at the pixel data.
Status ReadHeaders(ByteReader& in, BmpHeader& h);

// One uncompressed row of the file (`row` counted in file order, for the messages) into RGB
// and, for a picture with alpha, alpha; alphaSeen gathers the alpha bits set.
Status StoreRow(const BmpHeader& h, const uint8_t* src, uint32_t row, uint8_t* rgb, uint8_t* alpha,
                uint32_t& alphaSeen);

// The bytes of an uncompressed row, of the last one (whose padding may be missing) and of the
// pixel data; false when they cannot be counted.
bool RowBytes(const BmpHeader& h, uint64_t& rowBytes, uint64_t& lastRowBytes, uint64_t& needed);

// The refusal of pixel data shorter than `needed`.
Status ShortData(uint64_t needed, uint64_t holds, uint32_t dataOffset);

}  // namespace bmp

}  // namespace imaging
