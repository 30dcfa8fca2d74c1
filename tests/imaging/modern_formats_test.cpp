// SPDX-License-Identifier: GPL-3.0-or-later
// HEIF, AVIF, WebP, JPEG XL and GIF: files made by each format's own tools decode to their
// reference pixels, our writers' files read back here and elsewhere, damaged files are refused.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "support/test_data.h"

namespace {

using imaging::ImageType;

std::string Modern(const std::string& name)
{
    return testsupport::DataPath("modern/" + name);
}

imaging::Image LoadReference(const std::string& name)
{
    imaging::Image image;
    EXPECT_OK(imaging::LoadFile(Modern(name), ImageType::Png, {}, image));
    return image;
}

// How far two pictures of one size are apart: the largest channel difference and the mean one,
// colour counted only where a pixel is not fully transparent in both (what lies under alpha 0
// is the encoder's choice). Sizes that differ give -1 for both.
struct Distance {
    int largest = -1;
    double mean = -1;
};

Distance Compare(const imaging::Image& a, const imaging::Image& b)
{
    Distance d;
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return d;
    d.largest = 0;
    uint64_t sum = 0, count = 0;
    const auto add = [&](int difference) {
        d.largest = std::max(d.largest, difference);
        sum += uint64_t(difference);
        ++count;
    };
    for (uint32_t y = 0; y < a.Height(); ++y)
        for (uint32_t x = 0; x < a.Width(); ++x) {
            const int alphaA = a.HasAlpha() ? a.AlphaRow(y)[x] : 255;
            const int alphaB = b.HasAlpha() ? b.AlphaRow(y)[x] : 255;
            add(std::abs(alphaA - alphaB));
            if (alphaA == 0 && alphaB == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                add(std::abs(int(a.Row(y)[x * 3 + c]) - int(b.Row(y)[x * 3 + c])));
        }
    d.mean = double(sum) / double(count);
    return d;
}

// Lossy files of these small test pictures, sharp-edged colour ramps, made at high quality:
// a wrong channel order, orientation or bit depth is far beyond this mean; single pixels on a
// colour edge may stray further.
constexpr double kLossyMean = 6.0;

// Exact for lossless files, else within the lossy mean.
void ExpectClose(const imaging::Image& decoded, const imaging::Image& expected, bool lossy)
{
    const Distance d = Compare(decoded, expected);
    ASSERT_GE(d.largest, 0) << decoded.Width() << " x " << decoded.Height() << " instead of "
                            << expected.Width() << " x " << expected.Height();
    if (lossy) {
        EXPECT_LE(d.mean, kLossyMean) << "largest difference " << d.largest;
    } else {
        EXPECT_EQ(d.largest, 0);
    }
}

const struct DecodeCase {
    const char* file;
    ImageType type;
    const char* reference;
    bool lossy;
    bool alpha;
} kDecodeCases[] = {
    {"webp-lossless-rgb.webp", ImageType::Webp, "ref-rgb.png", false, false},
    {"webp-lossless-alpha.webp", ImageType::Webp, "ref-alpha.png", false, true},
    {"webp-lossy-rgb.webp", ImageType::Webp, "ref-rgb.png", true, false},
    {"webp-lossy-alpha.webp", ImageType::Webp, "ref-alpha.png", true, true},
    {"webp-grey.webp", ImageType::Webp, "ref-grey.png", false, false},
    {"webp-1x1.webp", ImageType::Webp, "ref-1x1.png", false, false},
    {"webp-17x9.webp", ImageType::Webp, "ref-17x9.png", false, false},
    {"webp-animated.webp", ImageType::Webp, "ref-rgb.png", false, false},  // its first frame
    {"avif-rgb.avif", ImageType::Avif, "ref-rgb.png", true, false},
    {"avif-alpha.avif", ImageType::Avif, "ref-alpha.png", true, true},
    {"avif-10bit.avif", ImageType::Avif, "ref-rgb.png", true, false},
    {"avif-grey.avif", ImageType::Avif, "ref-grey.png", true, false},
    {"avif-1x1.avif", ImageType::Avif, "ref-1x1.png", true, false},
    {"avif-17x9.avif", ImageType::Avif, "ref-17x9.png", true, false},
    {"avif-rotated.avif", ImageType::Avif, "ref-wide-ccw.png", true, false},
    {"heic-rgb.heic", ImageType::Heif, "ref-rgb.png", true, false},
    {"heic-alpha.heic", ImageType::Heif, "ref-alpha.png", true, true},
    {"heic-17x9.heic", ImageType::Heif, "ref-17x9.png", true, false},
    {"heic-rotated.heic", ImageType::Heif, "ref-wide-cw.png", true, false},
    {"heic-transposed.heic", ImageType::Heif, "ref-wide-transposed.png", true, false},
    {"jxl-lossless-rgb.jxl", ImageType::Jxl, "ref-rgb.png", false, false},
    {"jxl-lossless-alpha.jxl", ImageType::Jxl, "ref-alpha.png", false, true},
    {"jxl-lossy-rgb.jxl", ImageType::Jxl, "ref-rgb.png", true, false},
    {"jxl-grey.jxl", ImageType::Jxl, "ref-grey.png", false, false},
    {"jxl-1x1.jxl", ImageType::Jxl, "ref-1x1.png", false, false},
    {"jxl-17x9.jxl", ImageType::Jxl, "ref-17x9.png", false, false},
    {"jxl-container.jxl", ImageType::Jxl, "ref-rgb.png", false, false},
    {"jxl-animated.jxl", ImageType::Jxl, "ref-palette.png", false,
     true},  // first frame, alpha from the GIF
    {"gif-palette.gif", ImageType::Gif, "ref-palette.png", false, false},
    {"gif-interlaced.gif", ImageType::Gif, "ref-palette.png", false, false},
    {"gif-grey.gif", ImageType::Gif, "ref-gif-grey.png", false, false},
    {"gif-1x1.gif", ImageType::Gif, "ref-1x1.png", false, false},
    {"gif-17x9.gif", ImageType::Gif, "ref-17x9.png", false, false},
    {"gif-animated.gif", ImageType::Gif, "ref-palette.png", false, false},  // its first frame
    {"gif-transparent.gif", ImageType::Gif, "ref-transparent.png", false, true},
};

TEST(ModernFormats, FilesOfEachFormatsOwnToolsDecodeToTheirReferencePixels)
{
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = testsupport::ReadBytes(Modern(c.file));
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(imaging::DetectType(bytes.data(), bytes.size()), c.type);
        imaging::Image image;
        ASSERT_OK(imaging::LoadMemory(bytes.data(), bytes.size(), ImageType::None, {}, image));
        EXPECT_EQ(image.HasAlpha(), c.alpha);
        const imaging::Image reference = LoadReference(c.reference);
        ExpectClose(image, reference, c.lossy);
    }
}

// The rotation and mirroring boxes are applied unless the caller wants the stored picture.
TEST(ModernFormats, HeifOrientationIsAppliedOnlyWhenAsked)
{
    for (const char* file : {"heic-rotated.heic", "heic-transposed.heic", "avif-rotated.avif"}) {
        SCOPED_TRACE(file);
        imaging::DecodeOptions stored;
        stored.applyOrientation = false;
        imaging::Image image;
        ASSERT_OK(imaging::LoadFile(Modern(file), ImageType::None, stored, image));
        ExpectClose(image, LoadReference("ref-wide.png"), true);
    }
}

// A thumbnail decode takes the cheapest path a file offers, yet reports the picture's own size
// so that the thumbnail's rectangle stays as it was.
TEST(ModernFormats, ThumbnailDecodesShrinkButKeepTheSourceSize)
{
    const struct {
        const char* file;
        uint32_t width, height;  // what the reduced decode gives
    } cases[] = {
        {"heic-thumbnail.heic", 160, 128},  // the file's own thumbnail item
        {"webp-large.webp", 100, 80},       // scaled while decoding
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        imaging::DecodeOptions thumbnail;
        thumbnail.minWidth = 100;
        thumbnail.minHeight = 80;
        imaging::Image small;
        ASSERT_OK(imaging::LoadFile(Modern(c.file), ImageType::None, thumbnail, small));
        EXPECT_EQ(small.Width(), c.width);
        EXPECT_EQ(small.Height(), c.height);
        EXPECT_EQ(small.SourceWidth(), 400u);
        EXPECT_EQ(small.SourceHeight(), 320u);
        imaging::Image full;
        ASSERT_OK(imaging::LoadFile(Modern(c.file), ImageType::None, {}, full));
        EXPECT_EQ(full.Width(), 400u);
        EXPECT_EQ(full.Height(), 320u);
        // The thumbnail shows the same picture.
        ASSERT_OK(full.Resample(c.width, c.height));
        EXPECT_LE(testsupport::MaxDifference(small, full, false), 64);
    }
}

TEST(ModernFormats, DamagedFilesAreRefusedWithTheFormatFirst)
{
    const struct {
        const char* file;
        const char* word;
    } cases[] = {
        {"cut-webp-lossy-rgb.webp", "webp: "}, {"damaged-webp-lossy-rgb.webp", "webp: "},
        {"cut-avif-rgb.avif", "avif: "},       {"damaged-avif-rgb.avif", "avif: "},
        {"cut-heic-rgb.heic", "heif: "},       {"damaged-heic-rgb.heic", "heif: "},
        {"cut-jxl-lossy-rgb.jxl", "jxl: "},    {"damaged-jxl-lossy-rgb.jxl", "jxl: "},
        {"cut-gif-palette.gif", "gif: "},      {"damaged-gif-palette.gif", "gif: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = testsupport::ReadBytes(Modern("hostile/") + c.file);
        ASSERT_FALSE(bytes.empty());
        imaging::Image image;
        const imaging::Status s =
            imaging::LoadMemory(bytes.data(), bytes.size(), ImageType::None, {}, image);
        EXPECT_FALSE(s);
        EXPECT_EQ(s.Message().rfind(c.word, 0), 0u) << s.Message();
        EXPECT_FALSE(image.IsValid());
    }
    // A 2 KiB file whose overlay asks for a canvas of a gigapixel (found by the fuzzer) is
    // refused before libheif allocates the canvas.
    const std::vector<uint8_t> overlay = testsupport::ReadBytes(
        testsupport::DataPath("crashers/heif/overlay-canvas-of-a-gigapixel.heic"));
    imaging::Image image;
    EXPECT_STATUS(imaging::LoadMemory(overlay.data(), overlay.size(), ImageType::None, {}, image),
                  imaging::ErrorCode::TooLarge, "heif: 23398 x 46296 pixels");
    // The same for a grid: heic-rgb.heic is a grid of one tile (its data in the item data box:
    // version, flags, rows and columns less one, then the sides), here forged to 65535 x 65535.
    std::vector<uint8_t> grid = testsupport::ReadBytes(Modern("heic-rgb.heic"));
    const std::string idat = "idat";
    const auto box = std::search(grid.begin(), grid.end(), idat.begin(), idat.end());
    ASSERT_LT(box + 12, grid.end());
    std::fill(box + 8, box + 12, uint8_t{0xff});
    EXPECT_STATUS(imaging::LoadMemory(grid.data(), grid.size(), ImageType::None, {}, image),
                  imaging::ErrorCode::TooLarge, "heif: 65535 x 65535 pixels");
}

// Each decoder refuses a picture above the caller's pixel cap before decoding it, and an empty
// file with a reason.
TEST(ModernFormats, PicturesOverTheCapAndEmptyFilesAreRefused)
{
    const struct {
        const char* file;
        imaging::DecodeFn decode;
        const char* word;
    } cases[] = {
        {"webp-lossless-rgb.webp", imaging::DecodeWebp, "webp: "},
        {"avif-rgb.avif", imaging::DecodeAvif, "avif: "},
        {"heic-rgb.heic", imaging::DecodeHeif, "heif: "},
        {"jxl-lossless-rgb.jxl", imaging::DecodeJxl, "jxl: "},
        {"gif-palette.gif", imaging::DecodeGif, "gif: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = testsupport::ReadBytes(Modern(c.file));
        imaging::DecodeOptions capped;
        capped.maxPixels = 32 * 32 - 1;
        imaging::ByteReader in(bytes.data(), bytes.size());
        imaging::Image image;
        EXPECT_STATUS(c.decode(in, capped, image), imaging::ErrorCode::TooLarge, c.word);
        EXPECT_FALSE(image.IsValid());
        imaging::ByteReader empty(bytes.data(), 0);
        EXPECT_STATUS(c.decode(empty, {}, image), imaging::ErrorCode::Truncated, c.word);
        std::atomic<bool> stop{true};
        imaging::DecodeOptions cancelled;
        cancelled.cancel = &stop;
        imaging::ByteReader again(bytes.data(), bytes.size());
        EXPECT_STATUS(c.decode(again, cancelled, image), imaging::ErrorCode::Cancelled, c.word);
    }
}

// Our writers' files keep the picture (within the lossy bound), keep alpha, and open in a
// second decoder: ImageMagick for WebP, avifdec for AVIF (Debian 12's ImageMagick does not see
// the alpha of AVIF files), djxl for JPEG XL (which that ImageMagick cannot read at all).
TEST(ModernFormats, OurFilesReadBackHereAndInAnotherDecoder)
{
    const struct {
        ImageType type;
        const char* command;  // %s: the file
    } cases[] = {
        {ImageType::Webp, "identify -format '%%w %%h %%A' '%s'"},
        {ImageType::Avif, "avifdec '%s' '%s.png' >/dev/null 2>&1 && identify -format '%%w %%h %%A' "
                          "'%s.png'"},
        {ImageType::Jxl, "djxl '%s' '%s.png' >/dev/null 2>&1 && identify -format '%%w %%h %%A' "
                         "'%s.png'"},
    };
    const imaging::Image source = LoadReference("ref-alpha.png");
    for (const auto& c : cases) {
        for (bool withAlpha : {false, true}) {
            const imaging::FormatRow* row = imaging::FindFormat(c.type);
            SCOPED_TRACE(std::string(row->outputWord) + (withAlpha ? " with alpha" : ""));
            imaging::Image picture;
            ASSERT_OK(source.Clone(picture));
            if (!withAlpha)
                picture.DropAlpha();
            const std::string path =
                ::testing::TempDir() + "modern-round-trip." + std::string(row->outputWord);
            ASSERT_OK(imaging::SaveFile(picture, path, c.type, {}));
            imaging::Image back;
            ASSERT_OK(imaging::LoadFile(path, ImageType::None, {}, back));
            EXPECT_EQ(back.HasAlpha(), withAlpha);
            ExpectClose(back, picture, true);

            char command[1024];
            std::snprintf(command, sizeof command, c.command, path.c_str(), path.c_str(),
                          path.c_str());
            FILE* pipe = popen(command, "r");
            ASSERT_NE(pipe, nullptr);
            char answer[128] = {};
            const size_t n = std::fread(answer, 1, sizeof answer - 1, pipe);
            EXPECT_EQ(pclose(pipe), 0) << command;
            const std::string said(answer, n);
            EXPECT_EQ(said.substr(0, 6), "32 32 ") << said;
            EXPECT_EQ(said.substr(6), withAlpha ? "True" : "False") << command << ": " << said;
            std::remove(path.c_str());
            std::remove((path + ".png").c_str());
        }
    }
}

}  // namespace
