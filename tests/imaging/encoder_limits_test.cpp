// SPDX-License-Identifier: GPL-3.0-or-later
// Encoders refuse a picture beyond their format's limits with the size and the limit, before a
// file is made, and a raised stop flag ends an encode with Cancelled and no file.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "imaging/band_codecs.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "support/test_data.h"

namespace {

using imaging::ErrorCode;
using imaging::ImageType;

// A folder of its own under /tmp, empty again when the test ends.
struct Folder {
    Folder()
    {
        char name[] = "/tmp/rodivivaz-limits-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { ::rmdir(path.c_str()); }
    int Count() const
    {
        int n = 0;
        DIR* dir = ::opendir(path.c_str());
        while (dirent* e = dir ? ::readdir(dir) : nullptr)
            n += e->d_name[0] == '.' && (e->d_name[1] == '\0' || e->d_name[1] == '.') ? 0 : 1;
        if (dir)
            ::closedir(dir);
        return n;
    }
    std::string path;
};

TEST(EncoderLimits, PicturesPastAFormatsLimitAreRefusedWithTheSizeBeforeAFileIsMade)
{
    const struct {
        ImageType type;
        uint32_t width, height;
        const char* message;
    } cases[] = {
        {ImageType::Avif, 65537, 2,
         "avif: 65537 x 2 pixels exceeds the AV1 format's limit of 65536 pixels a side"},
        {ImageType::Webp, 16384, 2,
         "webp: 16384 x 2 pixels exceeds the format's limit of 16383 pixels a side"},
        {ImageType::Jpeg, 2, 65501,
         "jpeg: 2 x 65501 pixels exceeds the format's limit of 65500 pixels a side"},
        {ImageType::Jxl, 16384, 4097,
         "jxl: picture too large for this encoder: 67 megapixels, at most 67"},
    };
    Folder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        imaging::Image image;
        ASSERT_OK(image.Allocate(c.width, c.height, false));
        EXPECT_STATUS(imaging::SaveFile(image, folder.path + "/out", c.type, {}),
                      ErrorCode::TooLarge, c.message);
        EXPECT_EQ(folder.Count(), 0);
    }
    // libpng's own limit of a million a side is for reading; ours are written.
    imaging::Image wide;
    ASSERT_OK(wide.Allocate(1000001, 1, false));
    imaging::MemoryWriter out;
    EXPECT_OK(imaging::Encode(wide, ImageType::Png, {}, out));
}

// A streamed picture may be far larger than one held whole: the encoders that take rows refuse
// what their format cannot hold at their start, before a byte is written.
TEST(EncoderLimits, RowEncodersRefuseAPictureTheirFormatCannotHoldBeforeWriting)
{
    const struct {
        ImageType type;
        uint32_t width, height;
        const char* message;
    } cases[] = {
        {ImageType::Tiff, 50000, 30000,
         "tiff: 50000 x 30000 pixels do not fit in an uncompressed tiff file"},
        {ImageType::Bmp, 40000, 40000, "bmp: 40000 x 40000 pixels do not fit in a bmp file"},
        {ImageType::Tga, 65536, 2, "tga: 65536 x 2 pixels exceed the 65535 x 65535 of the format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        imaging::MemoryWriter out;
        std::unique_ptr<imaging::BandSink> sink = imaging::MakeBandSink(c.type, {}, out);
        ASSERT_TRUE(sink);
        imaging::BandInfo info;
        info.width = c.width;
        info.height = c.height;
        EXPECT_STATUS(sink->Start(info), ErrorCode::TooLarge, c.message);
        EXPECT_EQ(out.Size(), 0u);
    }
}

TEST(EncoderLimits, AStopRaisedBeforeTheSlowEncodersStartLeavesNoFile)
{
    const imaging::Image picture = testsupport::PatternImage(64, 48, false);
    std::atomic<bool> stop{true};
    Folder folder;
    for (ImageType type : {ImageType::Avif, ImageType::Webp, ImageType::Jxl}) {
        const std::string word(imaging::FindFormat(type)->outputWord);
        SCOPED_TRACE(word);
        EXPECT_STATUS(imaging::SaveFile(picture, folder.path + "/out", type, {}, &stop),
                      ErrorCode::Cancelled, word + ": encoding given up");
        EXPECT_EQ(folder.Count(), 0);
    }
}

}  // namespace
