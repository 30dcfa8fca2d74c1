// SPDX-License-Identifier: GPL-3.0-or-later
// What the TGA decoders share: the header, the colour map, the conversion of a row of pixels,
// and the reasons a file is refused. Private to imaging/tga_*.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/byte_reader.h"
#include "imaging/status.h"

namespace imaging {

namespace tga {

constexpr size_t kHeaderSize = 18;
constexpr uint32_t kMaxPacket = 128;  // pixels one RLE packet can cover

enum class Kind { Mapped, TrueColour, Grey };

// How the pixel bytes of a row turn into RGB and alpha.
enum class PixelFormat { Index8, Index16, Bgr15, Bgr16Alpha, Bgr24, Bgra32, Grey8, GreyAlpha16 };

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t imageType = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 0;
    uint8_t descriptor = 0;

    Kind kind = Kind::TrueColour;
    bool rle = false;
    uint32_t pixelBytes = 0;
    PixelFormat format = PixelFormat::Bgr24;
    bool hasAlpha = false;
};

// The header's fields from its 18 bytes.
void ParseHeader(const uint8_t* p, TgaHeader& h);
// Settles the kind, the pixel format and alpha, refusing what is not valid or not supported.
Status CheckHeader(TgaHeader& h);

// The colour map as lookup tables indexed by the raw pixel value, with the first-entry index
// applied; `valid` marks the values that name an entry.
struct ColourMap {
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> valid;
};

// Reads (past) the colour map, which `in` is at; keeps it for a colour-mapped picture.
Status ReadColourMap(ByteReader& in, const TgaHeader& h, ColourMap& map);

// Converts one row of file pixels into the picture row (mirrored when asked) and its alpha;
// false, with the value in the last argument, for a colour index outside the map.
using StoreRowFn = bool (*)(const uint8_t*, uint32_t, bool, const ColourMap&, uint8_t*, uint8_t*,
                            uint32_t&, uint32_t&);
StoreRowFn PickStoreRow(PixelFormat f);

// The least pixel data the picture needs (raw: every byte; RLE: a packet of 128 pixels at most
// each); false when it cannot be counted.
bool PixelBytesNeeded(const TgaHeader& h, uint64_t& needed);

// The reasons for refusing a file: pixel data shorter than PixelBytesNeeded; RLE data ending in
// `row` (from 1); a last packet running `pixels` past the picture; a colour index outside the
// map in `row` (from 1).
Status ShortPixelData(const TgaHeader& h, uint64_t remaining);
Status RleEnds(uint32_t row, uint32_t height);
Status RleOverrun(uint64_t pixels);
Status BadColourIndex(const TgaHeader& h, uint32_t index, uint32_t row);

}  // namespace tga

}  // namespace imaging
