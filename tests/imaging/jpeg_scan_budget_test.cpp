// SPDX-License-Identifier: GPL-3.0-or-later
// Progressive JPEGs whose scans multiply the work: refused before decoding when the scans times
// the pixels, or the coefficients kept between scans, exceed what a photograph needs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/image_io.h"
#include "support/jpeg_bytes.h"
#include "support/test_data.h"

using imaging::ErrorCode;
using imaging::ImageType;
using testsupport::CompressWithLibjpeg;
using testsupport::ScanBomb;

namespace {

TEST(JpegScanBudget, RefusesScanBombsBeforeDecodingWithTheReason)
{
    const struct {
        const char* what;
        int scans;
        uint32_t width, height;
        ErrorCode expected;
        const char* reason;
    } cases[] = {
        {"490 scans over 16000 x 16000", 490, 16000, 16000, ErrorCode::TooLarge,
         "jpeg: 490 scans over 16000 x 16000 pixels are more work than we decode (at most 16 "
         "scans at this size)"},
        {"43 scans over a 100-megapixel frame", 43, 10000, 10000, ErrorCode::TooLarge,
         "jpeg: 43 scans over 10000 x 10000 pixels are more work than we decode (at most 42 "
         "scans at this size)"},
        {"2000 scans over 1024 x 1024", 2000, 1024, 1024, ErrorCode::Corrupt,
         "jpeg: 2000 scans in a progressive file, more than the 500 we decode"},
        {"2 scans over 16384 x 16384 in full colour", 2, 16384, 16384, ErrorCode::TooLarge,
         "jpeg: a file of several scans of 16384 x 16384 pixels needs 1536 MiB of "
         "coefficients, more than the 1024 MiB we allow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bomb = ScanBomb(c.scans, c.width, c.height, 40000);
        imaging::Image image;
        const imaging::Status s =
            imaging::LoadMemory(bomb.data(), bomb.size(), ImageType::None, {}, image);
        EXPECT_STATUS(s, c.expected, c.reason);
        EXPECT_FALSE(image.IsValid());
    }
}

// A camera's frame of 30 megapixels in libjpeg's usual progression (10 scans, halved colour)
// is well inside the budget.
TEST(JpegScanBudget, DecodesA30MegapixelProgressivePhotograph)
{
    const uint32_t width = 6720, height = 4480;
    const imaging::Image picture = testsupport::PatternImage(width, height, false);
    const std::vector<uint8_t> photo = CompressWithLibjpeg(
        picture, [](jpeg_compress_struct& cinfo) { jpeg_simple_progression(&cinfo); });
    imaging::Image image;
    ASSERT_OK(imaging::LoadMemory(photo.data(), photo.size(), ImageType::None, {}, image));
    EXPECT_EQ(image.Width(), width);
    EXPECT_EQ(image.Height(), height);
}

}  // namespace
