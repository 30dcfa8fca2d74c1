// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the Orientation tag in an EXIF block, every offset checked against the block.
#include "imaging/exif_orientation.h"

#include <cstring>
#include <utility>

#include "imaging/exif_tiff_reader.h"

namespace imaging {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = ExifTiffReader::kTypeShort;
constexpr uint16_t kTypeLong = ExifTiffReader::kTypeLong;

}  // namespace

int ReadExifOrientation(const uint8_t* data, size_t size)
{
    static const char kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (!data || size < sizeof kExifId + 8 || std::memcmp(data, kExifId, sizeof kExifId) != 0)
        return 1;
    const uint8_t* tiff = data + sizeof kExifId;
    const size_t tiffSize = size - sizeof kExifId;
    bool bigEndian = false;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else
        return 1;

    ExifTiffReader in(tiff, tiffSize, bigEndian);
    uint16_t magic = 0, entries = 0;
    uint32_t ifdOffset = 0;
    if (!in.Skip(2) || !in.U16(magic) || magic != 42 || !in.U32(ifdOffset) || !in.Seek(ifdOffset) ||
        !in.U16(entries))
        return 1;
    // A directory cannot hold more entries than the block has room for, so a forged count
    // ends the loop at the first read past the end.
    for (uint16_t i = 0; i < entries; ++i) {
        uint16_t tag = 0, type = 0;
        uint32_t count = 0;
        if (!in.U16(tag) || !in.U16(type) || !in.U32(count))
            return 1;
        if (tag != kOrientationTag) {
            if (!in.Skip(4))
                return 1;
            continue;
        }
        uint32_t value = 0;
        if (count != 1)
            return 1;
        if (type == kTypeShort) {
            uint16_t v = 0;
            if (!in.U16(v))
                return 1;
            value = v;
        } else if (type == kTypeLong) {
            if (!in.U32(value))
                return 1;
        } else {
            return 1;
        }
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

void PlaceStoredRow(Image& upright, const uint8_t* rgb, const uint8_t* alpha, uint32_t sy,
                    uint32_t sw, uint32_t sh, int orientation)
{
    // Stored pixel sx of the row lands at column x0 + sx * dx, row y0 + sx * dy.
    int64_t x0 = 0, y0 = sy, dx = 1, dy = 0;
    switch (orientation) {
    case 2:  // mirrored left to right
        x0 = sw - 1, dx = -1;
        break;
    case 3:  // turned half way
        x0 = sw - 1, dx = -1, y0 = sh - 1 - sy;
        break;
    case 4:  // upside down
        y0 = sh - 1 - sy;
        break;
    case 5:  // the stored row becomes a column, from the top
        x0 = sy, y0 = 0, dx = 0, dy = 1;
        break;
    case 6:
        x0 = sh - 1 - sy, y0 = 0, dx = 0, dy = 1;
        break;
    case 7:  // the stored row becomes a column, from the bottom
        x0 = sh - 1 - sy, y0 = sw - 1, dx = 0, dy = -1;
        break;
    case 8:
        x0 = sy, y0 = sw - 1, dx = 0, dy = -1;
        break;
    default:
        break;
    }
    const bool withAlpha = alpha && upright.HasAlpha();
    if (dx == 1) {
        std::memcpy(upright.Row(uint32_t(y0)), rgb, size_t{sw} * 3);
        if (withAlpha)
            std::memcpy(upright.AlphaRow(uint32_t(y0)), alpha, sw);
        return;
    }
    for (uint32_t sx = 0; sx < sw; ++sx) {
        const auto x = uint32_t(x0 + sx * dx), y = uint32_t(y0 + sx * dy);
        std::memcpy(upright.Row(y) + size_t{x} * 3, rgb + size_t{sx} * 3, 3);
        if (withAlpha)
            upright.AlphaRow(y)[x] = alpha[sx];
    }
}

Status TurnUpright(int orientation, Image& image)
{
    if (orientation < 2 || orientation > 8)
        return Status::Ok();
    const uint32_t w = image.Width(), h = image.Height();
    const bool swap = OrientationSwapsSides(orientation);
    Image turned;
    if (Status s = turned.Allocate(swap ? h : w, swap ? w : h, image.HasAlpha(), ~uint64_t{0}); !s)
        return s;
    for (uint32_t sy = 0; sy < h; ++sy)
        PlaceStoredRow(turned, image.Row(sy), image.HasAlpha() ? image.AlphaRow(sy) : nullptr, sy,
                       w, h, orientation);
    Metadata meta = std::move(image.Meta());
    image = std::move(turned);
    image.Meta() = std::move(meta);
    return Status::Ok();
}

}  // namespace imaging
