// SPDX-License-Identifier: GPL-3.0-or-later
// TGA files built field by field, for the decoder tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"

namespace testsupport {

// A TGA file whose fields the test sets. Pixel data defaults to zero bytes: width x height
// pixels for raw types, run packets covering the picture for RLE types.
class TgaBytes {
public:
    // imageType 1/2/3 raw colour-mapped/true colour/grey, 9/10/11 the RLE ones.
    TgaBytes(uint16_t width, uint16_t height, uint8_t imageType = 2, uint8_t depth = 24);

    // Alpha bits in bits 0-3, right-to-left 0x10, top-down 0x20.
    TgaBytes& Descriptor(uint8_t descriptor);
    TgaBytes& Id(std::string id);
    // A colour map whose entries are given as bytes, `entries` of `entryBits` each.
    TgaBytes& ColourMap(uint16_t first, uint16_t entries, uint8_t entryBits,
                        std::vector<uint8_t> bytes);
    // Sets the colour map type byte alone (to forge headers).
    TgaBytes& MapType(uint8_t mapType);
    // The pixel data (raw pixels or RLE packets) exactly as it is to appear in the file.
    TgaBytes& Pixels(std::vector<uint8_t> data);
    // Appends a TGA 2.0 footer.
    TgaBytes& Footer();

    std::vector<uint8_t> Bytes() const;
    std::vector<uint8_t> Cut(size_t n) const;
    std::vector<uint8_t> HeaderOnly() const;

private:
    std::vector<uint8_t> Head() const;

    uint16_t m_width;
    uint16_t m_height;
    uint8_t m_imageType;
    uint8_t m_depth;
    uint8_t m_descriptor = 0;
    std::string m_id;
    uint8_t m_mapType = 0;
    uint16_t m_mapFirst = 0;
    uint16_t m_mapEntries = 0;
    uint8_t m_mapEntryBits = 0;
    std::vector<uint8_t> m_map;
    bool m_hasPixels = false;
    std::vector<uint8_t> m_pixels;
    bool m_footer = false;
};

// Decodes TGA bytes held in a vector.
imaging::Status DecodeTgaBytes(const std::vector<uint8_t>& bytes, imaging::Image& out,
                               uint64_t maxPixels = imaging::kMaxPixels);

}  // namespace testsupport
