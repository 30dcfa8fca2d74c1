// SPDX-License-Identifier: GPL-3.0-or-later
// The picture every part of the program works on: 8-bit RGB with an optional alpha plane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/limits.h"
#include "imaging/status.h"

namespace imaging {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// What a picture carries besides its pixels, kept from the source to the output.
struct Metadata {
    // The embedded ICC colour profile of an RGB picture, as the file held it; empty for sRGB
    // or a source without one. Loading keeps only a profile the colour engine can use.
    std::vector<uint8_t> iccProfile;
    // The EXIF block (a TIFF structure, as it follows "Exif\0\0" in a JPEG) and the XMP
    // packet, kept describing these pixels: upright, at their present size.
    std::vector<uint8_t> exif;
    std::vector<uint8_t> xmp;
    // What the decoder wants the user to know of a picture it read, though not as the file
    // meant it ("raw: the file holds only the camera's preview, which is shown"); empty
    // otherwise.
    std::string note;
};

// Width x height pixels, rows top-down, each row width*3 bytes of R, G, B with no padding.
// The alpha plane, when present, holds width*height bytes (255 = opaque). Palette and grey
// sources are expanded on decode and 16-bit samples reduced to 8, so every valid image is
// true colour. Movable, not copyable (Clone makes a deep copy). One thread at a time.
class Image {
public:
    Image() = default;
    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Makes room for width x height pixels (contents undefined; alpha 255 when withAlpha).
    // Fails with Corrupt for a zero side, TooLarge past maxPixels or kMaxSide, OutOfMemory
    // when the allocation fails; the image is then empty.
    Status Allocate(uint32_t width, uint32_t height, bool withAlpha,
                    uint64_t maxPixels = kMaxPixels);
    // Frees the pixels; the image is no longer valid.
    void Clear();
    // A deep copy; OutOfMemory leaves `out` empty.
    Status Clone(Image& out) const;

    bool IsValid() const { return m_rgb != nullptr; }
    // Size of the picture as the file describes it. Equal to Width/Height unless a decoder
    // was allowed to hand back a reduced picture (DecodeOptions::minWidth/minHeight).
    uint32_t SourceWidth() const { return m_sourceWidth; }
    uint32_t SourceHeight() const { return m_sourceHeight; }
    void SetSourceSize(uint32_t width, uint32_t height)
    {
        m_sourceWidth = width;
        m_sourceHeight = height;
    }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    size_t RowBytes() const { return size_t{m_width} * 3; }

    uint8_t* Row(uint32_t y) { return m_rgb.get() + y * RowBytes(); }
    const uint8_t* Row(uint32_t y) const { return m_rgb.get() + y * RowBytes(); }
    uint8_t* Pixels() { return m_rgb.get(); }
    const uint8_t* Pixels() const { return m_rgb.get(); }

    bool HasAlpha() const { return m_alpha != nullptr; }
    uint8_t* AlphaRow(uint32_t y) { return m_alpha.get() + size_t{y} * m_width; }
    const uint8_t* AlphaRow(uint32_t y) const { return m_alpha.get() + size_t{y} * m_width; }
    // Adds an alpha plane, fully opaque; no-op when one exists.
    Status AddAlpha();
    void DropAlpha() { m_alpha.reset(); }
    // True when an alpha plane exists and some pixel is not fully opaque.
    bool HasTransparency() const;

    // Colour of the pixel at column x, row y from the top; black outside the image.
    Rgb GetPixel(int64_t x, int64_t y) const;
    // Sets the colour at (x, y) and leaves the alpha alone; ignored outside the image.
    void SetPixel(int64_t x, int64_t y, Rgb colour);

    // The source's profile and metadata; kept by Clone and Resample, dropped by Clear.
    Metadata& Meta() { return m_meta; }
    const Metadata& Meta() const { return m_meta; }

    // Decoding already yields 24-bit colour, so there is nothing left to raise.
    void RaiseTo24Bits() {}

    // Resizes in place with bicubic interpolation, edge pixels repeated beyond the borders and,
    // on an axis that shrinks, each output pixel averaging the source area it covers. A size
    // equal to the present one, or a side below 1, leaves the image as it is (Ok). Alpha is
    // resampled with the colour.
    Status Resample(int64_t newWidth, int64_t newHeight);
    // Resample into `out`, this image left as it is: the same pixels and metadata as a Clone
    // resampled, without the copy (several sizes made of one decode).
    Status ResampleTo(int64_t newWidth, int64_t newHeight, Image& out) const;

    // Lays `overlay` over this image with its top-left pixel at (x, y): where the overlay
    // has alpha the two are composited by it (alpha 0 leaves the pixel), other overlay pixels
    // replace; this image's alpha is untouched; what falls outside is cut off.
    void Mix(const Image& overlay, int64_t x, int64_t y);

private:
    // The pixels of Resample into `result`, allocated here; no metadata.
    Status ResamplePixels(uint32_t width, uint32_t height, Image& result) const;

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_sourceWidth = 0;
    uint32_t m_sourceHeight = 0;
    std::unique_ptr<uint8_t[]> m_rgb;
    std::unique_ptr<uint8_t[]> m_alpha;
    Metadata m_meta;
};

// Checks a size read from a file before anything is allocated for it. `format` starts the
// message ("bmp: 0 x 64 pixels is not a valid size").
Status CheckDimensions(const char* format, uint64_t width, uint64_t height,
                       uint64_t maxPixels = kMaxPixels);

}  // namespace imaging
