// SPDX-License-Identifier: GPL-3.0-or-later
// Building BMP files field by field.
#include "support/bmp_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "imaging/codecs.h"

namespace testsupport {

namespace {

// Assembles BMP files in memory from fields that tests set, and decodes the result. The setters
// only store values, so their order does not matter and contradictory fields are written as given.
// Headers() then lays out the file header, info header, masks and palette, and Bytes() appends the
// pixels and fills in the file size, which depends on both. Cut() shortens that finished file,
// while HeaderOnly() stops before the pixels.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

// Low half first, so 0x00010203 is stored as 03 02 01 00.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    Put16(out, at, v & 0xffff);
    Put16(out, at + 2, v >> 16);
}

}  // namespace

BmpBytes::BmpBytes(int32_t width, int32_t height, uint16_t bitCount, uint32_t headerSize)
    : m_width(width), m_height(height), m_bitCount(bitCount), m_headerSize(headerSize)
{
}

BmpBytes& BmpBytes::Compression(uint32_t compression)
{
    m_compression = compression;
    return *this;
}

BmpBytes& BmpBytes::Masks(std::vector<uint32_t> masks)
{
    m_masks = std::move(masks);
    return *this;
}

BmpBytes& BmpBytes::Palette(std::vector<imaging::Rgb> colours)
{
    m_palette = std::move(colours);
    return *this;
}

BmpBytes& BmpBytes::ColorsUsed(uint32_t count)
{
    m_colorsUsed = count;
    return *this;
}

BmpBytes& BmpBytes::Pixels(std::vector<uint8_t> data)
{
    m_pixels = std::move(data);
    m_hasPixels = true;
    return *this;
}

BmpBytes& BmpBytes::DataOffset(uint32_t offset)
{
    m_offset = offset;
    m_hasOffset = true;
    return *this;
}

std::vector<uint8_t> BmpBytes::Headers() const
{
    const bool core = m_headerSize == 12;
    const bool masksInHeader = m_headerSize >= 52 && !core;
    const size_t masksAfter = masksInHeader ? 0 : m_masks.size() * 4;
    const size_t entrySize = core ? 3 : 4;
    // Zero-filled, so whatever is not written below reads as 0. A 40-byte header with three masks
    // and no palette gives 14 + 40 + 12 = 66 bytes.
    std::vector<uint8_t> out(14 + std::max<uint32_t>(m_headerSize, 4) + masksAfter +
                             m_palette.size() * entrySize);
    out[0] = 'B';
    out[1] = 'M';
    const size_t info = 14;
    // The header is built at its full Windows size and then cut to m_headerSize.
    std::vector<uint8_t> header(124);
    Put32(header, 0, m_headerSize);
    if (core) {
        Put16(header, 4, uint32_t(m_width));
        Put16(header, 6, uint32_t(m_height));
        Put16(header, 8, 1);
        Put16(header, 10, m_bitCount);
    } else {
        Put32(header, 4, uint32_t(m_width));
        // A negative height goes in as two's complement: -2 becomes 0xfffffffe.
        Put32(header, 8, uint32_t(m_height));
        Put16(header, 12, 1);
        Put16(header, 14, m_bitCount);
        Put32(header, 16, m_compression);
        // Zero counts as "not set" here, so ColorsUsed(0) still writes the palette's entry count.
        Put32(header, 32, m_colorsUsed != 0 ? m_colorsUsed : uint32_t(m_palette.size()));
        if (masksInHeader)
            for (size_t i = 0; i < m_masks.size() && i < 4; ++i)
                Put32(header, 40 + 4 * i, m_masks[i]);
    }
    // The cut decides which fields survive: a fourth mask sits at bytes 52 to 55, so a 52-byte
    // header loses it and a 56-byte one keeps it.
    std::copy(header.begin(), header.begin() + std::min<size_t>(m_headerSize, 124),
              out.begin() + info);
    size_t at = info + m_headerSize;
    if (!masksInHeader)
        for (uint32_t mask : m_masks) {
            Put32(out, at, mask);
            at += 4;
        }
    for (const imaging::Rgb& c : m_palette) {
        // Entries are stored blue first; in the 4-byte form the last byte stays 0.
        out[at] = c.b;
        out[at + 1] = c.g;
        out[at + 2] = c.r;
        at += entrySize;
    }
    // The default is the end of the headers, where Bytes() puts the pixels. An override changes
    // this field only and moves no data.
    Put32(out, 10, m_hasOffset ? m_offset : uint32_t(out.size()));
    return out;
}

std::vector<uint8_t> BmpBytes::Bytes() const
{
    std::vector<uint8_t> out = Headers();
    // The flag, not the vector's size, decides, so Pixels({}) gives a file with no pixel data
    // instead of the default zeros.
    if (m_hasPixels) {
        out.insert(out.end(), m_pixels.begin(), m_pixels.end());
    } else {
        // Rounds each row up to 32 bits: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 =
        // 16 bytes. Widening to 64 bits first keeps abs() defined for INT32_MIN.
        const uint64_t rowBytes = (uint64_t(std::abs(int64_t{m_width})) * m_bitCount + 31) / 32 * 4;
        out.resize(out.size() + rowBytes * uint64_t(std::abs(int64_t{m_height})));
    }
    Put32(out, 2, uint32_t(out.size()));
    return out;
}

std::vector<uint8_t> BmpBytes::Cut(size_t n) const
{
    std::vector<uint8_t> out = Bytes();
    // The size field still holds the full length after the cut. Without min(), a larger n would
    // pad the file with zeros.
    out.resize(std::min(n, out.size()));
    return out;
}

std::vector<uint8_t> BmpBytes::HeaderOnly() const
{
    return Headers();
}

imaging::Status DecodeBmpBytes(const std::vector<uint8_t>& bytes, imaging::Image& out,
                               uint64_t maxPixels)
{
    imaging::ByteReader in(bytes.data(), bytes.size());
    imaging::DecodeOptions opt;
    opt.maxPixels = maxPixels;
    return imaging::DecodeBmp(in, opt, out);
}

}  // namespace testsupport
