// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG 2000 decoder and encoder: round trips as JP2 file and code stream, reduced decoding
// for thumbnails, and hostile headers.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openjpeg-2.5/openjpeg.h>

#include "imaging/codecs.h"
#include "support/bad_files.h"
#include "support/test_data.h"

namespace {

using imaging::ErrorCode;

// Feeds bytes held in memory to DecodeJpeg2000 and hands back its status unchecked, so the caller
// decides whether a refusal is a failure. Pictures reach it from Encode, which runs our own
// encoder, and from SyccFile, which drives OpenJPEG directly. Broken headers are put together by
// CodeStreamHeader and Jp2File on top of Put16 and Put32, and go to DecodeJpeg2000 without passing
// through here.
imaging::Status Decode(const std::vector<uint8_t>& bytes, imaging::Image& image,
                       const imaging::DecodeOptions& opt = {})
{
    imaging::ByteReader in(bytes.data(), bytes.size());
    return imaging::DecodeJpeg2000(in, opt, image);
}

// The tests use a ratio of 0 for lossless coding. A failed encode is recorded with EXPECT, since
// ASSERT cannot be used in a function that returns a value, and whatever the writer holds is still
// returned.
std::vector<uint8_t> Encode(const imaging::Image& image, bool asFile, float ratio = 0)
{
    imaging::EncodeOptions opt;
    opt.jpeg2000Ratio = ratio;
    imaging::MemoryWriter out;
    EXPECT_OK(imaging::EncodeJpeg2000(image, opt, asFile, out));
    return out.Take();
}

// A picture of smooth gradients, where lossy coding has a small, predictable error.
imaging::Image GradientImage(uint32_t width, uint32_t height)
{
    imaging::Image image;
    EXPECT_OK(image.Allocate(width, height, false));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.SetPixel(x, y,
                           {uint8_t(x * 255 / width), uint8_t(y * 255 / height),
                            uint8_t((x + y) * 127 / (width + height))});
    return image;
}

// High byte first, the order JPEG 2000 uses in its markers and boxes; bits above the low 16 are
// dropped.
void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v & 0xffff);
}

// SOC and a SIZ segment: one tile of `tile` x `tile` pixels (0: the whole picture) and a
// component of `bits` bits (signed when `bits` is negative) for each entry.
std::vector<uint8_t> CodeStreamHeader(uint32_t width, uint32_t height, const std::vector<int>& bits,
                                      uint32_t tile = 0)
{
    std::vector<uint8_t> b = {0xff, 0x4f, 0xff, 0x51};
    // The segment length counts itself and the fields after it but not the marker: 38 fixed bytes
    // and 3 for each component, so 47 for three.
    Put16(b, uint32_t(38 + 3 * bits.size()));
    Put16(b, 0);
    Put32(b, width);
    Put32(b, height);
    Put32(b, 0);
    Put32(b, 0);
    // With the tile offset at 0, the tile size alone sets the grid: 1 on a 1000 x 1000 picture
    // claims a million tiles.
    Put32(b, tile ? tile : width);
    Put32(b, tile ? tile : height);
    Put32(b, 0);
    Put32(b, 0);
    Put16(b, uint32_t(bits.size()));
    for (int component : bits) {
        // Stored as depth minus one, with the top bit for signed samples: 8 becomes 0x07, 20
        // becomes 0x13 and -8 becomes 0x87.
        b.push_back(uint8_t(component < 0 ? 0x80 | (-component - 1) : component - 1));
        b.push_back(1);
        b.push_back(1);
    }
    // The stream stops after SIZ, with no coding parameters or tile data, so a decoder has nothing
    // but these fields to judge.
    return b;
}

// A JP2 file whose boxes are the signature, a file type and a code stream box holding `body`.
std::vector<uint8_t> Jp2File(const std::vector<uint8_t>& body, uint32_t codeStreamBoxLength = 0)
{
    std::vector<uint8_t> b = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};
    Put32(b, 20);
    // The length is given explicitly because the text holds zero bytes, at which a plain C string
    // would end. These 16 bytes and the 4 of the length field make up the 20 announced.
    for (char c : std::string("ftypjp2 \0\0\0\0jp2 ", 16))
        b.push_back(uint8_t(c));
    // A box length includes its own 8-byte header. A non-zero argument replaces the true length,
    // so that a test can claim 4, less than the header itself.
    Put32(b, codeStreamBoxLength ? codeStreamBoxLength : uint32_t(8 + body.size()));
    for (char c : std::string("jp2c"))
        b.push_back(uint8_t(c));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST(Jpeg2000Encode, RoundTripsLosslesslyAsFileAndCodeStreamWithAndWithoutAlpha)
{
    for (bool asFile : {true, false}) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::string(asFile ? "JP2 file" : "code stream") +
                         (alpha ? " with alpha" : " without alpha"));
            const imaging::Image source = testsupport::PatternImage(67, 45, alpha);
            const std::vector<uint8_t> bytes = Encode(source, asFile);
            ASSERT_GT(bytes.size(), 12u);
            if (asFile)
                EXPECT_EQ(std::memcmp(bytes.data(), "\0\0\0\x0cjP  \r\n\x87\n", 12), 0);
            else
                EXPECT_EQ(std::memcmp(bytes.data(), "\xff\x4f\xff\x51", 4), 0);
            imaging::Image decoded;
            ASSERT_OK(Decode(bytes, decoded));
            EXPECT_EQ(decoded.HasAlpha(), alpha);
            EXPECT_EQ(testsupport::MaxDifference(source, decoded, true), 0);
        }
    }
}

TEST(Jpeg2000Encode, RoundTripsPicturesTooSmallForTheUsualResolutionLevels)
{
    // Each halving rounds up, so a 17 x 3 picture is down to one row after two (3, 2, 1), and 1 x
    // 1 has nothing to halve at all.
    for (const auto& size : {std::pair<uint32_t, uint32_t>{1, 1}, {1, 300}, {2, 2}, {17, 3}}) {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        const imaging::Image source = testsupport::PatternImage(size.first, size.second, false);
        imaging::Image decoded;
        ASSERT_OK(Decode(Encode(source, false), decoded));
        EXPECT_EQ(testsupport::MaxDifference(source, decoded, false), 0);
    }
}

TEST(Jpeg2000Encode, LossyRateShrinksTheFileAndStaysCloseOnSmoothPictures)
{
    const imaging::Image source = GradientImage(128, 96);
    const std::vector<uint8_t> lossless = Encode(source, true);
    const std::vector<uint8_t> lossy = Encode(source, true, 20);
    EXPECT_LT(lossy.size() * 4, lossless.size());
    imaging::Image decoded;
    ASSERT_OK(Decode(lossy, decoded));
    // A 20:1 rate on gradients this gentle keeps every channel within 8 levels.
    EXPECT_LE(testsupport::MaxDifference(source, decoded, false), 8);
}

TEST(Jpeg2000Decode, HandsBackAReducedPictureWhenAThumbnailIsEnough)
{
    const std::vector<uint8_t> bytes = Encode(GradientImage(256, 128), true);
    imaging::DecodeOptions opt;
    // One side reaching the box is enough: at 32 x 16 the width meets 30 although the height does
    // not.
    opt.minWidth = 30;
    opt.minHeight = 30;
    imaging::Image image;
    ASSERT_OK(Decode(bytes, image, opt));
    // Halving four times gives 16 x 8, too small on both sides; three times gives 32 x 16.
    EXPECT_EQ(image.Width(), 32u);
    EXPECT_EQ(image.Height(), 16u);
    ASSERT_OK(Decode(bytes, image));
    EXPECT_EQ(image.Width(), 256u);
}

// A lossless JP2 file in sYCC with chroma at half resolution on both axes, written by
// OpenJPEG itself (our encoder writes RGB only).
std::vector<uint8_t> SyccFile(uint32_t width, uint32_t height,
                              uint8_t (*sample)(int component, uint32_t x, uint32_t y))
{
    opj_image_cmptparm_t parts[3] = {};
    for (int c = 0; c < 3; ++c) {
        const uint32_t step = c == 0 ? 1 : 2;
        parts[c].dx = parts[c].dy = step;
        // Rounded up so that an odd side keeps its last pixel covered: a width of 15 needs 8
        // chroma columns.
        parts[c].w = (width + step - 1) / step;
        parts[c].h = (height + step - 1) / step;
        parts[c].prec = 8;
    }
    opj_image_t* image = opj_image_create(3, parts, OPJ_CLRSPC_SYCC);
    // opj_image_create sizes the component planes but leaves the picture's extent at zero, so it
    // is set here before encoding.
    image->x1 = width;
    image->y1 = height;
    for (int c = 0; c < 3; ++c)
        for (uint32_t y = 0; y < parts[c].h; ++y)
            for (uint32_t x = 0; x < parts[c].w; ++x)
                image->comps[c].data[y * parts[c].w + x] = sample(c, x, y);
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.numresolution = 3;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    const std::string path = testing::TempDir() + "sycc.jp2";
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    // The calls depend on this order, and && stops at the first failure while the clean-up below
    // still runs.
    const bool written = opj_setup_encoder(codec, &parameters, image) &&
                         opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                         opj_end_compress(codec, stream);
    // Destroying the stream closes the file, so what it buffered is on disk before ReadBytes opens
    // it.
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    EXPECT_TRUE(written);
    return testsupport::ReadBytes(path);
}

TEST(Jpeg2000Decode, ConvertsSyccAndRepeatsSubsampledChroma)
{
    // No captures, so that it converts to the plain function pointer SyccFile takes. Over 15 x 10
    // pixels the samples stay between 60 and 163, so none wraps.
    auto sample = [](int component, uint32_t x, uint32_t y) -> uint8_t {
        if (component == 0)
            return uint8_t(60 + x * 5 + y);
        return uint8_t(component == 1 ? 100 + x * 9 : 150 - y * 7);
    };
    const uint32_t width = 15, height = 10;
    imaging::Image image;
    ASSERT_OK(Decode(SyccFile(width, height, sample), image));
    ASSERT_EQ(image.Width(), width);
    ASSERT_EQ(image.Height(), height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // sYCC with full-range 8-bit samples; chroma from the 2 x 2 block the pixel is in.
            const int luma = sample(0, x, y);
            const int cb = sample(1, x / 2, y / 2) - 128, cr = sample(2, x / 2, y / 2) - 128;
            const imaging::Rgb got = image.GetPixel(x, y);
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            // For pixel (0, 0), luma is 60, cb -28 and cr 22, which gives about 91, 54 and 10. The
            // tolerance of 1 leaves room for rounding.
            EXPECT_NEAR(got.r, std::clamp(luma + 1.402 * cr, 0.0, 255.0), 1);
            EXPECT_NEAR(got.g, std::clamp(luma - 0.344 * cb - 0.714 * cr, 0.0, 255.0), 1);
            EXPECT_NEAR(got.b, std::clamp(luma + 1.772 * cb, 0.0, 255.0), 1);
        }
    }
}

TEST(Jpeg2000Decode, RefusesHostileHeadersBeforeDecoding)
{
    const std::vector<uint8_t> real = Encode(testsupport::PatternImage(40, 30, false), false);
    const std::vector<uint8_t> half(real.begin(), real.begin() + real.size() / 2);
    // The 20-byte cut falls inside SIZ and counts as Truncated, while half a stream counts as
    // Corrupt. 100000 x 100000 is 10 billion pixels, a product that does not fit in 32 bits.
    const std::vector<testsupport::BadFileCase> cases = {
        {"empty file", {}, ErrorCode::Truncated},
        {"garbage", std::vector<uint8_t>(40, 'x'), ErrorCode::Corrupt},
        {"SIZ cut short", std::vector<uint8_t>(real.begin(), real.begin() + 20),
         ErrorCode::Truncated},
        {"zero height", CodeStreamHeader(64, 0, {8}), ErrorCode::Corrupt},
        {"100000 x 100000 claim", CodeStreamHeader(100000, 100000, {8, 8, 8}), ErrorCode::TooLarge},
        {"a million 1 x 1 tiles", CodeStreamHeader(1000, 1000, {8}, 1), ErrorCode::TooLarge},
        {"five components", CodeStreamHeader(8, 8, {8, 8, 8, 8, 8}), ErrorCode::Unsupported},
        {"20-bit samples", CodeStreamHeader(8, 8, {20}), ErrorCode::Unsupported},
        {"inside a JP2 file, 100000 x 100000", Jp2File(CodeStreamHeader(100000, 100000, {8, 8, 8})),
         ErrorCode::TooLarge},
        {"JP2 box length below its header", Jp2File(real, 4), ErrorCode::Corrupt},
        {"code stream cut in half", half, ErrorCode::Corrupt},
    };
    testsupport::ExpectAllRefused(imaging::DecodeJpeg2000, cases, "jpeg2000: ");
}

}  // namespace
