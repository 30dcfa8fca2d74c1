// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel storage and access of imaging::Image.
#include "imaging/image.h"

#include <cstring>
#include <new>
#include <string>

#include "imaging/large_pages.h"

namespace imaging {

// Checks picture sizes and manages the pixel planes of Image. Allocate passes a size through
// CheckDimensions before asking for memory and records width and height only once the planes
// exist, so a failure leaves an empty image. Clone builds on Allocate and then restores what
// Allocate resets, while the pixel accessors rely on an empty image having zero width and height.
Status CheckDimensions(const char* format, uint64_t width, uint64_t height, uint64_t maxPixels)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0)
        return Status::Fail(ErrorCode::Corrupt,
                            std::string(format) + ": " + size + " pixels is not a valid size");
    uint64_t pixels = 0;
    // The product is compared with maxPixels only after CheckedMul has succeeded, so an overflowed
    // value cannot pass as a small one.
    if (width > kMaxSide || height > kMaxSide || !CheckedMul(width, height, pixels) ||
        pixels > maxPixels)
        return Status::Fail(ErrorCode::TooLarge, std::string(format) + ": " + size +
                                                     " pixels exceeds the limit of " +
                                                     std::to_string(maxPixels) + " pixels");
    return Status::Ok();
}

Status Image::Allocate(uint32_t width, uint32_t height, bool withAlpha, uint64_t maxPixels)
{
    // Runs before the size check, so a rejected size empties the image too, and the old planes are
    // freed before new ones are requested.
    Clear();
    if (Status s = CheckDimensions("image", width, height, maxPixels); !s)
        return s;
    // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0.
    const size_t pixels = size_t{width} * height;
    m_rgb.reset(new (std::nothrow) uint8_t[pixels * 3]);
    if (m_rgb)
        AdviseLargePages(m_rgb.get(), pixels * 3);
    if (withAlpha && m_rgb) {
        m_alpha.reset(new (std::nothrow) uint8_t[pixels]);
        if (m_alpha) {
            AdviseLargePages(m_alpha.get(), pixels);
            std::memset(m_alpha.get(), 255, pixels);
        }
    }
    // Catches either plane failing; a colour plane obtained without its requested alpha is
    // released again.
    if (!m_rgb || (withAlpha && !m_alpha)) {
        Clear();
        return Status::Fail(ErrorCode::OutOfMemory, "image: no memory for " +
                                                        std::to_string(width) + " x " +
                                                        std::to_string(height) + " pixels");
    }
    m_width = width;
    m_height = height;
    m_sourceWidth = width;
    m_sourceHeight = height;
    return Status::Ok();
}

void Image::Clear()
{
    m_rgb.reset();
    m_alpha.reset();
    m_width = 0;
    m_height = 0;
    m_sourceWidth = 0;
    m_sourceHeight = 0;
    m_meta = Metadata();
}

Status Image::Clone(Image& out) const
{
    // `out` must be another object, as clearing it would otherwise free the pixels about to be
    // copied.
    out.Clear();
    if (!IsValid())
        return Status::Ok();
    // The pixel limit is lifted because this picture already exists, perhaps under a larger limit
    // than the default; kMaxSide still applies.
    if (Status s = out.Allocate(m_width, m_height, HasAlpha(), ~uint64_t{0}); !s)
        return s;
    std::memcpy(out.m_rgb.get(), m_rgb.get(), RowBytes() * m_height);
    if (HasAlpha())
        std::memcpy(out.m_alpha.get(), m_alpha.get(), size_t{m_width} * m_height);
    // Allocate set the source size to the present size, so a reduced picture would otherwise lose
    // its original one.
    out.SetSourceSize(m_sourceWidth, m_sourceHeight);
    // Copying the metadata's vectors and string can throw; the pixels already copied are then
    // dropped, so `out` is never half a copy.
    try {
        out.m_meta = m_meta;
    } catch (const std::bad_alloc&) {
        out.Clear();
        return Status::Fail(ErrorCode::OutOfMemory, "image: no memory to copy the picture");
    }
    return Status::Ok();
}

Status Image::AddAlpha()
{
    if (!IsValid() || HasAlpha())
        return Status::Ok();
    const size_t pixels = size_t{m_width} * m_height;
    m_alpha.reset(new (std::nothrow) uint8_t[pixels]);
    // The colour plane is untouched here, so the image stays valid without alpha.
    if (!m_alpha)
        return Status::Fail(ErrorCode::OutOfMemory, "image: no memory for an alpha channel");
    std::memset(m_alpha.get(), 255, pixels);
    return Status::Ok();
}

bool Image::HasTransparency() const
{
    if (!HasAlpha())
        return false;
    const size_t pixels = size_t{m_width} * m_height;
    // Stops at the first pixel below 255; a fully opaque plane is read to its end.
    for (size_t i = 0; i < pixels; ++i)
        if (m_alpha[i] != 255)
            return true;
    return false;
}

Rgb Image::GetPixel(int64_t x, int64_t y) const
{
    // Signed 64-bit coordinates let negative positions be caught before the casts below, which
    // then lose nothing.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return {};
    const uint8_t* p = Row(uint32_t(y)) + size_t(x) * 3;
    return {p[0], p[1], p[2]};
}

void Image::SetPixel(int64_t x, int64_t y, Rgb colour)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    uint8_t* p = Row(uint32_t(y)) + size_t(x) * 3;
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

}  // namespace imaging
