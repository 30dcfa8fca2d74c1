// SPDX-License-Identifier: GPL-3.0-or-later
// Photographs with a camera preview.
#include "support/jpeg_preview.h"

#include <iterator>

#include <gtest/gtest.h>

#include "support/jpeg_bytes.h"

namespace testsupport {

namespace {

// Makes JPEG photographs that carry a smaller JPEG in their EXIF block. The bytes from PreviewJpeg
// can go to ExifWithPreview, which lays out the directories with the Put helpers, and its payload
// to PhotoWithExif, which writes it as a marker ahead of the pixels.
imaging::Image Solid(uint32_t width, uint32_t height, imaging::Rgb colour)
{
    imaging::Image image;
    EXPECT_TRUE(bool(image.Allocate(width, height, false)));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.SetPixel(x, y, colour);
    return image;
}

// Low byte first whatever the host's order, to match the "II" header: 0x0112 becomes 0x12, 0x01.
void PutU16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

void PutU32(std::vector<uint8_t>& v, uint32_t x)
{
    PutU16(v, uint16_t(x));
    PutU16(v, uint16_t(x >> 16));
}

// Appends a 12-byte directory entry with a count of 1. A type 3 value is 16 bits wide and sits at
// the front of the 4-byte field, so zeros follow it.
void PutEntry(std::vector<uint8_t>& v, uint16_t tag, uint16_t type, uint32_t value)
{
    PutU16(v, tag);
    PutU16(v, type);
    PutU32(v, 1);
    if (type == 3) {
        PutU16(v, uint16_t(value));
        PutU16(v, 0);
    } else {
        PutU32(v, value);
    }
}

}  // namespace

std::vector<uint8_t> PreviewJpeg(uint32_t width, uint32_t height)
{
    imaging::Image preview = Solid(width, height, kPreviewRest);
    for (uint32_t y = 0; y < height / 2; ++y)
        for (uint32_t x = 0; x < width / 2; ++x)
            preview.SetPixel(x, y, kPreviewCorner);
    return CompressWithLibjpeg(preview);
}

std::vector<uint8_t> ExifWithPreview(int orientation, const std::vector<uint8_t>& preview)
{
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0};
    PutU32(tiff, 8);
    PutU16(tiff, 1);
    PutEntry(tiff, 0x0112, 3, uint32_t(orientation));
    // 8 header bytes, a 2-byte count, one 12-byte entry and this 4-byte link: 26.
    PutU32(tiff, 26);  // the second directory
    PutU16(tiff, 3);
    PutEntry(tiff, 0x0103, 3, 6);  // JPEG
    // 26 + 2 + 3 * 12 + 4 = 68; another entry in either directory would move the preview by 12.
    PutEntry(tiff, 0x0201, 4, 68);
    PutEntry(tiff, 0x0202, 4, uint32_t(preview.size()));
    PutU32(tiff, 0);
    tiff.insert(tiff.end(), preview.begin(), preview.end());
    const uint8_t id[] = {'E', 'x', 'i', 'f', 0, 0};
    // Put in front last, because the offsets count from the "II", not from the identifier.
    tiff.insert(tiff.begin(), std::begin(id), std::end(id));
    return tiff;
}

std::vector<uint8_t> PhotoWithExif(uint32_t width, uint32_t height,
                                   const std::vector<uint8_t>& exif,
                                   const std::vector<uint8_t>& profile)
{
    return CompressWithLibjpeg(
        Solid(width, height, kPhotoColour), nullptr, [&](jpeg_compress_struct& c) {
            // The block goes into a single segment, so it must not exceed 65533 bytes.
            if (!exif.empty())
                jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
            if (!profile.empty())
                jpeg_write_icc_profile(&c, profile.data(), unsigned(profile.size()));
        });
}

}  // namespace testsupport
