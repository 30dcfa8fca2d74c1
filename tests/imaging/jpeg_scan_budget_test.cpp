// Progressive JPEGs whose scans multiply the work: refused before decoding when the scans times
// the pixels, or the coefficients kept between scans, exceed what a photograph needs.
#include <cstdio>  // jpeglib.h uses FILE without including stdio
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "imaging/image_io.h"
#include "support/test_data.h"

using imaging::ErrorCode;
using imaging::ImageType;

namespace {

struct CompressCloser {
    jpeg_compress_struct* cinfo;
    ~CompressCloser() { jpeg_destroy_compress(cinfo); }
};

// Compresses `picture` (RGB rows) with libjpeg into memory; `setUp` may change the parameters
// and `afterStart` may write markers.
template <typename SetUp, typename AfterStart>
std::vector<uint8_t> CompressWithLibjpeg(const imaging::Image& picture, SetUp setUp,
                                         AfterStart afterStart)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);  // errors only from our own mistakes: exit is fine
    jpeg_create_compress(&cinfo);
    CompressCloser closer{&cinfo};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = picture.Width();
    cinfo.image_height = picture.Height();
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    setUp(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    afterStart(cinfo);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.Row(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// A valid progressive file of an 8 x 8 picture with `scans` scans: the DC of all components,
// then single AC coefficients of one component at a time, each refined bit by bit. Its frame
// header is then made to claim width x height, and a comment of `padding` bytes keeps the file
// large enough for that claim, as a crafted file would. Every scan then costs a pass over the
// claimed picture.
std::vector<uint8_t> ScanBomb(int scans, uint32_t width, uint32_t height, size_t padding)
{
    static std::vector<jpeg_scan_info> script;
    script.clear();
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 64; ++k) {
            script.push_back({1, {c, 0, 0, 0}, k, k, 0, 10});
            for (int bit = 10; bit > 0; --bit)
                script.push_back({1, {c, 0, 0, 0}, k, k, bit, bit - 1});
        }
    EXPECT_LE(size_t(scans), script.size());
    script.resize(size_t(scans));
    std::vector<uint8_t> bytes = CompressWithLibjpeg(
        testsupport::PatternImage(8, 8, false),
        [&](jpeg_compress_struct& cinfo) {
            for (int c = 0; c < 3; ++c)
                cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
            cinfo.scan_info = script.data();
            cinfo.num_scans = scans;
        },
        [&](jpeg_compress_struct& cinfo) {
            const std::vector<uint8_t> comment(60000, 'x');
            for (size_t left = padding; left > 0;) {
                const size_t n = std::min(left, comment.size());
                jpeg_write_marker(&cinfo, JPEG_COM, comment.data(), unsigned(n));
                left -= n;
            }
        });
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xff && bytes[i + 1] == 0xc2) {  // progressive frame header
            bytes[i + 5] = uint8_t(height >> 8);
            bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8);
            bytes[i + 8] = uint8_t(width);
            return bytes;
        }
    ADD_FAILURE() << "no progressive frame header";
    return bytes;
}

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
        picture, [](jpeg_compress_struct& cinfo) { jpeg_simple_progression(&cinfo); },
        [](jpeg_compress_struct&) {});
    imaging::Image image;
    ASSERT_OK(imaging::LoadMemory(photo.data(), photo.size(), ImageType::None, {}, image));
    EXPECT_EQ(image.Width(), width);
    EXPECT_EQ(image.Height(), height);
}

}  // namespace
