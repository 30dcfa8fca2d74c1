// Pictures for the round trips through our writers and other readers.
#include "support/round_trip_pictures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "support/conformance.h"
#include "support/test_data.h"

namespace testsupport {

std::vector<NamedPicture> RoundTripPictures()
{
    std::vector<NamedPicture> pictures;
    for (const ManifestRow& row : ManifestRows({"pcx", "pnm"})) {
        if (row.expect != "decode")
            continue;
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        if (!ReadReferencePng(DataPath("conformance/" + row.reference), width, height, rgba)) {
            ADD_FAILURE() << "cannot read " << row.reference;
            continue;
        }
        imaging::Image image;
        if (!image.Allocate(width, height, false)) {
            ADD_FAILURE() << "cannot hold " << row.reference;
            continue;
        }
        for (size_t i = 0; i < size_t{width} * height; ++i)
            for (size_t c = 0; c < 3; ++c)
                image.Pixels()[i * 3 + c] = rgba[i * 4 + c];
        pictures.push_back({row.reference, std::move(image)});
    }
    pictures.push_back({"pattern 1x1", PatternImage(1, 1, false)});
    pictures.push_back({"pattern 3x2", PatternImage(3, 2, false)});
    pictures.push_back({"pattern 130x7", PatternImage(130, 7, false)});
    pictures.push_back({"pattern 5x4 with alpha", PatternImage(5, 4, true)});
    return pictures;
}

std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace testsupport
