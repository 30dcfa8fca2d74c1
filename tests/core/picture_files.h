// SPDX-License-Identifier: GPL-3.0-or-later
// Small pictures built in code and written to a test's own temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "imaging/image_io.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace testsupport {

// A fresh, empty folder named after the running test.
// The test's own empty folder, "conv_<suite>_<test>".
inline std::filesystem::path FreshFolder()
{
    return MakeFolderForTest("conv_");
}

// A picture of one colour, with an alpha plane of `alpha` when asked.
inline imaging::Image SolidImage(uint32_t width, uint32_t height, imaging::Rgb colour,
                                 int alpha = -1)
{
    imaging::Image image;
    EXPECT_TRUE(static_cast<bool>(image.Allocate(width, height, alpha >= 0)));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            image.SetPixel(x, y, colour);
            if (alpha >= 0)
                image.AlphaRow(y)[x] = static_cast<uint8_t>(alpha);
        }
    return image;
}

// Writes the picture in the format; fails the test when that is not possible.
inline void WritePicture(const imaging::Image& image, const std::filesystem::path& path,
                         imaging::ImageType type)
{
    const imaging::Status s = imaging::SaveFile(image, path.string(), type, {});
    ASSERT_TRUE(static_cast<bool>(s)) << s.Message();
}

// Loads a picture by its content; an empty image when that fails.
inline imaging::Image ReadPicture(const std::filesystem::path& path)
{
    imaging::Image image;
    const imaging::Status s = imaging::LoadFile(path.string(), imaging::ImageType::None, {}, image);
    EXPECT_TRUE(static_cast<bool>(s)) << path << ": " << s.Message();
    return image;
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    EXPECT_TRUE(WriteBytes(path, text)) << path;
}

}  // namespace testsupport
