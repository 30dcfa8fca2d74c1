// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures for the round trips through our writers and other readers.
#include "support/round_trip_pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "support/conformance.h"
#include "support/test_data.h"

namespace testsupport {

std::vector<NamedPicture> RoundTripPictures()
{
    // Reference pixels (read with libpng alone, so no reader of ours is involved) of every
    // decodable PCX and PNM suite file and of a few others with palettes, grey and alpha.
    const std::vector<std::string> others = {
        "bmpsuite/g/rgb24.bmp",    "bmpsuite/g/pal8.bmp",
        "bmpsuite/q/rgba32-1.bmp", "pillow/tga/200x32_rgba_bl_raw.tga",
        "pillow/tga/la.tga",       "pillow/tga/200x32_rgb_tl_raw.tga",
        "pillow/tga/rgb32rle.tga", "pillow/tga/p_16.tga",
    };
    std::vector<NamedPicture> pictures;
    for (const ManifestRow& row : Manifest()) {
        const bool chosen = row.format == "pcx" || row.format == "pnm" ||
                            std::find(others.begin(), others.end(), row.path) != others.end();
        if (!chosen || row.expect != "decode")
            continue;
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        if (!ReadReferencePng(DataPath("conformance/" + row.reference), width, height, rgba)) {
            ADD_FAILURE() << "cannot read " << row.reference;
            continue;
        }
        bool hasAlpha = false;
        for (size_t i = 3; i < rgba.size(); i += 4)
            hasAlpha |= rgba[i] != 255;
        imaging::Image image;
        if (!image.Allocate(width, height, hasAlpha)) {
            ADD_FAILURE() << "cannot hold " << row.reference;
            continue;
        }
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = &rgba[(size_t{y} * width + x) * 4];
                image.SetPixel(x, y, {p[0], p[1], p[2]});
                if (hasAlpha)
                    image.AlphaRow(y)[x] = p[3];
            }
        pictures.push_back({row.path, std::move(image)});
    }
    // Every row padding of the four-byte aligned formats, with and without alpha.
    for (uint32_t width = 1; width <= 4; ++width)
        for (bool alpha : {false, true})
            pictures.push_back({"pattern " + std::to_string(width) + "x3" + (alpha ? " rgba" : ""),
                                PatternImage(width, 3, alpha)});
    pictures.push_back({"pattern 130x7", PatternImage(130, 7, false)});
    return pictures;
}

}  // namespace testsupport
