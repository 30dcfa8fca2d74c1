// SPDX-License-Identifier: GPL-3.0-or-later
// Test files, the independent reference reader and picture helpers.
#include "support/test_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <png.h>

#include "imaging/colour.h"

namespace testsupport {

// Gives tests their input files, reference pixels and picture comparisons. Reference PNGs are read
// through libpng's simplified API, so the expected pixels do not depend on the imaging codecs.
// PatternImage makes repeatable pictures, and the two difference functions compare the colour rows
// byte by byte after checking that the sizes agree.
std::string DataPath(const std::string& relative)
{
    return std::string(RODIVIVAZ_TEST_DATA) + "/" + relative;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that did not open is at its end at
    // once, which gives the empty vector.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

std::string CommandOutput(const std::string& command)
{
    std::string said;
    // A command that could not be started and one that printed nothing both give an empty string;
    // the exit status is not passed on.
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return said;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        said.append(buffer, n);
    pclose(pipe);
    return said;
}

bool ReadReferencePng(const std::string& path, uint32_t& width, uint32_t& height,
                      std::vector<uint8_t>& rgba)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer from it: four bytes
    // per pixel, whatever the PNG itself stores.
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // The size is handed out only on success, though `rgba` may already have been resized when
    // reading fails.
    width = image.width;
    height = image.height;
    return true;
}

imaging::Image PatternImage(uint32_t width, uint32_t height, bool withAlpha)
{
    imaging::Image image;
    if (!image.Allocate(width, height, withAlpha))
        std::abort();
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = image.Row(y);
        for (uint32_t x = 0; x < width; ++x) {
            // The casts keep the low eight bits, so the values wrap: at x = 40, y = 0 red is 280 -
            // 256 = 24.
            row[x * 3 + 0] = uint8_t(x * 7 + y * 3);
            // Multiplication binds before ^, so x = 1, y = 1 gives 13 ^ 5 = 8.
            row[x * 3 + 1] = uint8_t(x * 13 ^ y * 5);
            row[x * 3 + 2] = uint8_t(255 - x - y * 11);
            if (withAlpha)
                image.AlphaRow(y)[x] = uint8_t((x * 31 + y * 17) % 256);
        }
    }
    return image;
}

int MaxDifference(const imaging::Image& a, const imaging::Image& b, bool compareAlpha)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return -1;
    int worst = 0;
    for (uint32_t y = 0; y < a.Height(); ++y) {
        const uint8_t* ra = a.Row(y);
        const uint8_t* rb = b.Row(y);
        for (size_t i = 0; i < a.RowBytes(); ++i)
            worst = std::max(worst, std::abs(int(ra[i]) - int(rb[i])));
        if (compareAlpha)
            for (uint32_t x = 0; x < a.Width(); ++x) {
                // Missing alpha counts as opaque, so a picture without alpha equals one whose
                // alpha is 255 throughout.
                const int aa = a.HasAlpha() ? a.AlphaRow(y)[x] : 255;
                const int ab = b.HasAlpha() ? b.AlphaRow(y)[x] : 255;
                worst = std::max(worst, std::abs(aa - ab));
            }
    }
    return worst;
}

imaging::Image InSrgb(const imaging::Image& picture)
{
    imaging::Image srgb;
    EXPECT_TRUE(static_cast<bool>(picture.Clone(srgb)));
    imaging::ConvertToSrgb(srgb);
    return srgb;
}

double MeanDifference(const imaging::Image& a, const imaging::Image& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return -1;
    uint64_t sum = 0;
    for (uint32_t y = 0; y < a.Height(); ++y)
        for (size_t i = 0; i < a.RowBytes(); ++i)
            sum += uint64_t(std::abs(int(a.Row(y)[i]) - int(b.Row(y)[i])));
    // The mean is per channel byte, not per pixel: one byte off by 12 among six gives 2.
    return double(sum) / (double(a.RowBytes()) * a.Height());
}

}  // namespace testsupport
