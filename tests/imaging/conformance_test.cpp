// SPDX-License-Identifier: GPL-3.0-or-later
// Every file of the public conformance suites, whatever its format, decodes to its reference
// pixels or is refused as tests/data/conformance/MANIFEST.tsv says; a few "either" files whose
// reference we hold to be wrong are checked against what they should show instead.
#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "imaging/image_io.h"
#include "support/conformance.h"
#include "support/test_data.h"

namespace {

// Either-files we decode differently from their reference, and why.
const std::map<std::string, std::string> kWrongReferences = {
    // The reference decoder mishandles RLE deltas and early ends of line; its picture is
    // scrambled. Another decoder agrees with ours pixel for pixel.
    {"bmpsuite/q/pal4rlecut.bmp", "rle"},
    {"bmpsuite/q/pal4rletrns.bmp", "rle"},
    {"bmpsuite/q/pal8rlecut.bmp", "rle"},
    {"bmpsuite/q/pal8rletrns.bmp", "rle"},
    // The reference widens bit fields by shifting (2-bit 3 -> 192); we scale (3 -> 255), as the
    // suite asks ("darkened ... instead of proper scaling").
    {"bmpsuite/q/rgb16-231.bmp", "shifted"},
    {"bmpsuite/q/rgb16-3103.bmp", "shifted"},
    {"bmpsuite/q/rgb32-111110.bmp", "shifted"},
    {"bmpsuite/q/rgb32-7187.bmp", "shifted"},
    {"bmpsuite/q/rgba16-1924.bmp", "shifted"},
    {"bmpsuite/q/rgba16-4444.bmp", "shifted"},
    {"bmpsuite/q/rgba32-1010102.bmp", "shifted"},
    {"bmpsuite/q/rgba32-61754.bmp", "shifted"},
    {"bmpsuite/q/rgba32-81284.bmp", "shifted"},
    // The reference ignores the 1-bit alpha field of a V5 header; we honour it.
    {"bmpsuite/q/rgba16-5551.bmp", "alpha ignored"},
};

class Conformance : public testing::TestWithParam<testsupport::ManifestRow> {};

TEST_P(Conformance, MatchesTheManifest)
{
    const testsupport::ManifestRow& row = GetParam();
    const bool wrongReference = kWrongReferences.count(row.path) != 0;
    ASSERT_TRUE(!wrongReference || row.expect == "either") << row.path;
    testsupport::CheckManifestRow(row, /*eitherMustMatch=*/!wrongReference);
}

INSTANTIATE_TEST_SUITE_P(Suite, Conformance, testing::ValuesIn(testsupport::Manifest()),
                         testsupport::RowTestName);

imaging::Image Load(const std::string& path)
{
    imaging::Image image;
    const imaging::Status s = imaging::LoadFile(testsupport::DataPath("conformance/" + path),
                                                imaging::ImageType::None, {}, image);
    EXPECT_TRUE(static_cast<bool>(s)) << path << ": " << s.Message();
    return image;
}

TEST(BmpWrongReferences, RleFilesShowTheSuitePictureWherePixelsAreNotSkipped)
{
    // The same picture as g/pal4rle and g/pal8rle, except that skipped pixels show palette
    // entry 0 (purple in these files).
    const imaging::Rgb entryZero{128, 0, 255};
    for (const auto& [file, whole] : std::map<std::string, std::string>{
             {"bmpsuite/q/pal4rlecut.bmp", "bmpsuite/g/pal4rle.bmp"},
             {"bmpsuite/q/pal4rletrns.bmp", "bmpsuite/g/pal4rle.bmp"},
             {"bmpsuite/q/pal8rlecut.bmp", "bmpsuite/g/pal8rle.bmp"},
             {"bmpsuite/q/pal8rletrns.bmp", "bmpsuite/g/pal8rle.bmp"}}) {
        SCOPED_TRACE(file);
        const imaging::Image image = Load(file);
        const imaging::Image reference = Load(whole);
        ASSERT_EQ(image.Width(), reference.Width());
        ASSERT_EQ(image.Height(), reference.Height());
        size_t skipped = 0;
        for (uint32_t y = 0; y < image.Height(); ++y)
            for (uint32_t x = 0; x < image.Width(); ++x) {
                const imaging::Rgb got = image.GetPixel(x, y);
                if (got == entryZero) {
                    ++skipped;
                    continue;
                }
                EXPECT_TRUE(got == reference.GetPixel(x, y)) << x << "," << y;
            }
        EXPECT_GT(skipped, 0u);
    }
}

TEST(BmpWrongReferences, BitFieldFilesAreLighterThanTheShiftedReferenceByLessThanAStep)
{
    // Scaling v * 255 / max is never below shifting v << (8 - bits) and exceeds it by less
    // than one step of the narrowest field, 256 >> bits.
    const std::map<std::string, int> narrowestField = {
        {"bmpsuite/q/rgb16-231.bmp", 1},      {"bmpsuite/q/rgb16-3103.bmp", 3},
        {"bmpsuite/q/rgb32-111110.bmp", 8},   {"bmpsuite/q/rgb32-7187.bmp", 7},
        {"bmpsuite/q/rgba16-1924.bmp", 1},    {"bmpsuite/q/rgba16-4444.bmp", 4},
        {"bmpsuite/q/rgba32-1010102.bmp", 2}, {"bmpsuite/q/rgba32-61754.bmp", 4},
        {"bmpsuite/q/rgba32-81284.bmp", 4},
    };
    for (const auto& [file, bits] : narrowestField) {
        SCOPED_TRACE(file);
        const imaging::Image image = Load(file);
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(testsupport::ReadReferencePng(
            testsupport::DataPath("conformance/reference/" + file + ".png"), width, height, rgba));
        ASSERT_EQ(image.Width(), width);
        ASSERT_EQ(image.Height(), height);
        EXPECT_EQ(image.HasAlpha(), file.find("rgba") != std::string::npos);
        const int step = 256 >> bits;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* want = &rgba[(size_t{y} * width + x) * 4];
                const uint8_t* got = image.Row(y) + x * 3;
                const int alpha = image.HasAlpha() ? image.AlphaRow(y)[x] : 255;
                for (int c = 0; c < 4; ++c) {
                    const int diff = (c < 3 ? got[c] : alpha) - want[c];
                    ASSERT_TRUE(diff >= -1 && diff <= step)
                        << "channel " << c << " at " << x << "," << y << " differs by " << diff;
                }
            }
    }
}

TEST(BmpWrongReferences, OneBitAlphaFieldMakesPixelsEitherOpaqueOrTransparent)
{
    const imaging::Image image = Load("bmpsuite/q/rgba16-5551.bmp");
    ASSERT_TRUE(image.HasTransparency());
    size_t transparent = 0;
    for (uint32_t y = 0; y < image.Height(); ++y)
        for (uint32_t x = 0; x < image.Width(); ++x) {
            const uint8_t a = image.AlphaRow(y)[x];
            ASSERT_TRUE(a == 0 || a == 255);
            transparent += a == 0;
        }
    EXPECT_GT(transparent, 0u);
    // The colours still match the reference, which has none of the alpha.
    testsupport::ManifestRow row = testsupport::ManifestRows({"bmp"}).front();
    for (const testsupport::ManifestRow& r : testsupport::ManifestRows({"bmp"}))
        if (r.path == "bmpsuite/q/rgba16-5551.bmp")
            row = r;
    row.alpha = "ignore";
    testsupport::CheckManifestRow(row);
}

}  // namespace
