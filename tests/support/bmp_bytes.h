// SPDX-License-Identifier: GPL-3.0-or-later
// BMP files built field by field, for the decoder tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace testsupport {

// A BMP file whose fields the test sets. Pixel data defaults to zero bytes of the size the
// header implies (rows padded to 4 bytes); the palette defaults to none.
class BmpBytes {
public:
    // headerSize 12 writes an OS/2 1.x header (16-bit sizes, 3-byte palette entries); 16 to 64
    // an OS/2 2.x one cut to that size; 40, 52, 56, 108 and 124 the Windows versions.
    BmpBytes(int32_t width, int32_t height, uint16_t bitCount, uint32_t headerSize = 40);

    BmpBytes& Compression(uint32_t compression);
    // Three or four masks: inside a header of 52 bytes or more, else after the header.
    BmpBytes& Masks(std::vector<uint32_t> masks);
    BmpBytes& Palette(std::vector<imaging::Rgb> colours);
    // The colours-used field; by default the number of palette entries given.
    BmpBytes& ColorsUsed(uint32_t count);
    // The pixel data exactly as it is to appear in the file.
    BmpBytes& Pixels(std::vector<uint8_t> data);
    // Overrides the pixel data offset the file header gives.
    BmpBytes& DataOffset(uint32_t offset);

    std::vector<uint8_t> Bytes() const;
    // The first n bytes of the file.
    std::vector<uint8_t> Cut(size_t n) const;
    // The file without its pixel data.
    std::vector<uint8_t> HeaderOnly() const;

private:
    std::vector<uint8_t> Headers() const;

    int32_t m_width;
    int32_t m_height;
    uint16_t m_bitCount;
    uint32_t m_headerSize;
    uint32_t m_compression = 0;
    std::vector<uint32_t> m_masks;
    std::vector<imaging::Rgb> m_palette;
    uint32_t m_colorsUsed = 0;
    bool m_hasPixels = false;
    std::vector<uint8_t> m_pixels;
    bool m_hasOffset = false;
    uint32_t m_offset = 0;
};

// Decodes BMP bytes held in a vector.
imaging::Status DecodeBmpBytes(const std::vector<uint8_t>& bytes, imaging::Image& out,
                               uint64_t maxPixels = imaging::kMaxPixels);

}  // namespace testsupport
