// SPDX-License-Identifier: GPL-3.0-or-later
// Building TGA files field by field.
#include "support/tga_bytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "imaging/codecs.h"

namespace testsupport {

// Collects the fields of a TGA file through chained setters and puts them together when the bytes
// are asked for. Head() writes the header, id and colour map; Bytes() adds the pixels and the
// optional footer, and Cut() shortens that result. The fields are not checked against each other,
// so a test can build contradictory files.
TgaBytes::TgaBytes(uint16_t width, uint16_t height, uint8_t imageType, uint8_t depth)
    : m_width(width), m_height(height), m_imageType(imageType), m_depth(depth)
{
}

TgaBytes& TgaBytes::Descriptor(uint8_t descriptor)
{
    m_descriptor = descriptor;
    return *this;
}

TgaBytes& TgaBytes::Id(std::string id)
{
    m_id = std::move(id);
    return *this;
}

TgaBytes& TgaBytes::ColourMap(uint16_t first, uint16_t entries, uint8_t entryBits,
                              std::vector<uint8_t> bytes)
{
    // This sets the map type too, so a MapType() call meant to override it has to come after.
    m_mapType = 1;
    m_mapFirst = first;
    m_mapEntries = entries;
    m_mapEntryBits = entryBits;
    m_map = std::move(bytes);
    return *this;
}

TgaBytes& TgaBytes::MapType(uint8_t mapType)
{
    m_mapType = mapType;
    return *this;
}

TgaBytes& TgaBytes::Pixels(std::vector<uint8_t> data)
{
    m_pixels = std::move(data);
    // The flag tells an explicitly empty pixel block from one never set, which Bytes() fills with
    // default data.
    m_hasPixels = true;
    return *this;
}

TgaBytes& TgaBytes::Footer()
{
    m_footer = true;
    return *this;
}

std::vector<uint8_t> TgaBytes::Head() const
{
    std::vector<uint8_t> out(18);
    // The length field is one byte, so it matches ids of up to 255 characters.
    out[0] = uint8_t(m_id.size());
    out[1] = m_mapType;
    out[2] = m_imageType;
    // Two-byte fields are stored low byte first: 300 becomes 0x2C, 0x01. Bytes 8 to 11, the
    // picture's origin, stay zero.
    out[3] = uint8_t(m_mapFirst);
    out[4] = uint8_t(m_mapFirst >> 8);
    out[5] = uint8_t(m_mapEntries);
    out[6] = uint8_t(m_mapEntries >> 8);
    out[7] = m_mapEntryBits;
    out[12] = uint8_t(m_width);
    out[13] = uint8_t(m_width >> 8);
    out[14] = uint8_t(m_height);
    out[15] = uint8_t(m_height >> 8);
    out[16] = m_depth;
    out[17] = m_descriptor;
    for (char c : m_id)
        out.push_back(uint8_t(c));
    out.insert(out.end(), m_map.begin(), m_map.end());
    return out;
}

std::vector<uint8_t> TgaBytes::Bytes() const
{
    std::vector<uint8_t> out = Head();
    // Rounds the bits up to whole bytes: a depth of 15 takes 2, 24 takes 3.
    const size_t pixelBytes = (m_depth + 7) / 8u;
    if (m_hasPixels) {
        out.insert(out.end(), m_pixels.begin(), m_pixels.end());
    } else if (m_imageType >= 9) {
        for (size_t left = size_t{m_width} * m_height; left > 0;) {
            const size_t n = std::min<size_t>(left, 128);
            // The high bit marks a run and the low seven hold its length less one. 200 pixels
            // become 0xFF for 128 and 0xC7 for the other 72, each followed by one zero pixel.
            out.push_back(uint8_t(0x80 | (n - 1)));
            out.resize(out.size() + pixelBytes);
            left -= n;
        }
    } else {
        out.resize(out.size() + size_t{m_width} * m_height * pixelBytes);
    }
    if (m_footer) {
        // Eight zero bytes stand for the two footer offsets, meaning that neither area is present.
        out.resize(out.size() + 8);
        const char signature[] = "TRUEVISION-XFILE.";
        // sizeof counts the terminating NUL, which belongs to the format: 8 + 18 bytes make the
        // 26-byte footer.
        out.insert(out.end(), signature, signature + sizeof signature);
    }
    return out;
}

std::vector<uint8_t> TgaBytes::Cut(size_t n) const
{
    std::vector<uint8_t> out = Bytes();
    // Without the min, a cut beyond the end would pad the file with zeros.
    out.resize(std::min(n, out.size()));
    return out;
}

std::vector<uint8_t> TgaBytes::HeaderOnly() const
{
    // The id and the colour map come along with the 18 fixed bytes.
    return Head();
}

imaging::Status DecodeTgaBytes(const std::vector<uint8_t>& bytes, imaging::Image& out,
                               uint64_t maxPixels)
{
    imaging::ByteReader in(bytes.data(), bytes.size());
    imaging::DecodeOptions opt;
    opt.maxPixels = maxPixels;
    return imaging::DecodeTga(in, opt, out);
}

}  // namespace testsupport
