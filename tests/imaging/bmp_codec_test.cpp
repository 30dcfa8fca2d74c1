// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP decoder on headers and pixel layouts built in code, the writer's output, and the files
// that once broke the decoder.
#include <climits>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "support/bad_files.h"
#include "support/bmp_bytes.h"
#include "support/test_data.h"

namespace {

using imaging::ErrorCode;
using imaging::Image;
using imaging::Rgb;
using testsupport::BmpBytes;
using testsupport::DecodeBmpBytes;

// Colours shared by the tests as palette entries and expected pixels. kFill is entry 0 in the RLE
// palettes and deliberately not black, so a pixel that the codes skip is told apart from one
// merely left at zero.
const Rgb kFill{9, 9, 9};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kWhite{255, 255, 255};

// Takes the bytes by value, so the caller's file stays intact and one good file can yield many
// variants. at() throws when the position lies outside the file instead of writing past it.
std::vector<uint8_t> WithByte(std::vector<uint8_t> bytes, size_t at, uint8_t value)
{
    bytes.at(at) = value;
    return bytes;
}

// A 4 x 3 RLE8 file with a three-entry palette and the given codes.
BmpBytes Rle8(std::vector<uint8_t> codes)
{
    // The palette has three entries, so index 3 is the first invalid one. The codes go in as
    // given, with no end marker added, which lets a case leave it out on purpose.
    return BmpBytes(4, 3, 8).Compression(1).Palette({kFill, kRed, kGreen}).Pixels(codes);
}

// Checks from the left only as many pixels as there are colours given; alpha is not compared.
void ExpectRow(const Image& image, uint32_t y, const std::vector<Rgb>& colours)
{
    for (uint32_t x = 0; x < colours.size(); ++x) {
        const Rgb got = image.GetPixel(x, y);
        EXPECT_TRUE(got == colours[x]) << "pixel " << x << "," << y << " is " << int(got.r) << "/"
                                       << int(got.g) << "/" << int(got.b);
    }
}

TEST(BmpDecode, RejectsDamagedHeadersWithAReason)
{
    // Two entries only, so index 2 is the first one past the palette.
    const std::vector<Rgb> two = {kRed, kGreen};
    // Each file should break one rule, so the code returned shows which check caught it. Of the
    // bit fields, 0xfc00 and 0x7e0 share bit 10, 0x15 is binary 10101, and 0xf8000 reaches bit 19
    // of a 16-bit pixel. The 100000 x 100000 header has no pixels either, yet must give TooLarge:
    // the size limit is applied before the missing data is noticed. A 10000 x 10000 claim passes
    // that limit and is Truncated. In the RLE cases the picture is 4 x 3, so a run of 5 or a delta
    // of 4 rows leaves it.
    const std::vector<testsupport::BadFileCase> cases = {
        {"empty file", {}, ErrorCode::Truncated},
        {"file header cut short", BmpBytes(4, 4, 24).Cut(10), ErrorCode::Truncated},
        {"no BM signature", WithByte(BmpBytes(4, 4, 24).Bytes(), 1, 'A'), ErrorCode::Corrupt},
        {"info header cut short", BmpBytes(4, 4, 24).Cut(30), ErrorCode::Truncated},
        {"66-byte info header", BmpBytes(4, 4, 24, 66).Bytes(), ErrorCode::Unsupported},
        {"zero width", BmpBytes(0, 4, 24).Bytes(), ErrorCode::Corrupt},
        {"negative width", BmpBytes(-4, 4, 24).Bytes(), ErrorCode::Corrupt},
        {"zero height", BmpBytes(4, 0, 24).Bytes(), ErrorCode::Corrupt},
        {"height of -2^31", BmpBytes(4, INT_MIN, 24).HeaderOnly(), ErrorCode::Corrupt},
        {"30000 bits per pixel", BmpBytes(4, 4, 30000).HeaderOnly(), ErrorCode::Corrupt},
        {"64 bits per pixel", BmpBytes(4, 4, 64).Bytes(), ErrorCode::Unsupported},
        {"rle8 with 4-bit pixels", BmpBytes(4, 4, 4).Compression(1).Palette(two).Bytes(),
         ErrorCode::Corrupt},
        {"embedded jpeg", BmpBytes(4, 4, 0, 124).Compression(4).Bytes(), ErrorCode::Unsupported},
        {"embedded png", BmpBytes(4, 4, 0, 124).Compression(5).Bytes(), ErrorCode::Unsupported},
        {"cmyk compression", BmpBytes(4, 4, 24).Compression(11).Bytes(), ErrorCode::Unsupported},
        {"os/2 huffman", BmpBytes(4, 4, 1, 64).Compression(3).Palette(two).Bytes(),
         ErrorCode::Unsupported},
        {"empty blue bit field",
         BmpBytes(4, 4, 16).Compression(3).Masks({0xf800, 0x7e0, 0}).Bytes(), ErrorCode::Corrupt},
        {"overlapping bit fields",
         BmpBytes(4, 4, 16).Compression(3).Masks({0xfc00, 0x7e0, 0x1f}).Bytes(),
         ErrorCode::Corrupt},
        {"bit field with a gap",
         BmpBytes(4, 4, 16).Compression(3).Masks({0xf800, 0x7e0, 0x15}).Bytes(),
         ErrorCode::Corrupt},
        {"bit field past 16 bits",
         BmpBytes(4, 4, 16).Compression(3).Masks({0xf8000, 0x7e0, 0x1f}).Bytes(),
         ErrorCode::Corrupt},
        {"alpha field over blue",
         BmpBytes(4, 4, 32, 124).Compression(3).Masks({0xff0000, 0xff00, 0xff, 0x1ff}).Bytes(),
         ErrorCode::Corrupt},
        {"bit fields cut short",
         BmpBytes(4, 4, 16).Compression(3).Masks({0xf800, 0x7e0, 0x1f}).Cut(14 + 40 + 6),
         ErrorCode::Truncated},
        {"palette larger than the file", BmpBytes(4, 4, 8).ColorsUsed(305402420).Bytes(),
         ErrorCode::Corrupt},
        {"data offset inside the headers", BmpBytes(4, 4, 24).DataOffset(20).Bytes(),
         ErrorCode::Corrupt},
        {"data offset past the end", BmpBytes(4, 4, 24).DataOffset(100000).Bytes(),
         ErrorCode::Truncated},
        {"100000 x 100000 claim", BmpBytes(100000, 100000, 24).HeaderOnly(), ErrorCode::TooLarge},
        {"10000 x 10000 without pixel data", BmpBytes(10000, 10000, 24).HeaderOnly(),
         ErrorCode::Truncated},
        {"pixel data cut short", BmpBytes(4, 4, 24).Cut(14 + 40 + 30), ErrorCode::Truncated},
        {"palette index past a short palette",
         BmpBytes(2, 1, 8).Palette(two).Pixels({0, 2, 0, 0}).Bytes(), ErrorCode::Corrupt},
        {"rle run overrunning its row", Rle8({5, 1, 0, 1}).Bytes(), ErrorCode::Corrupt},
        {"rle literal overrunning its row", Rle8({0, 5, 1, 1, 1, 1, 1, 0}).Bytes(),
         ErrorCode::Corrupt},
        {"rle delta past the right edge", Rle8({0, 2, 5, 0}).Bytes(), ErrorCode::Corrupt},
        {"rle delta past the last row", Rle8({0, 2, 0, 4}).Bytes(), ErrorCode::Corrupt},
        {"rle index past the palette", Rle8({2, 7, 0, 1}).Bytes(), ErrorCode::Corrupt},
        {"rle literal index past the palette", Rle8({0, 3, 1, 9, 1, 0, 0, 1}).Bytes(),
         ErrorCode::Corrupt},
        {"rle data without an end", Rle8({4, 1}).Bytes(), ErrorCode::Truncated},
        {"rle literal cut short", Rle8({0, 4, 1, 1}).Bytes(), ErrorCode::Truncated},
    };
    testsupport::ExpectAllRefused(imaging::DecodeBmp, cases, "bmp: ");
}

TEST(BmpDecode, ReadsEveryPaletteDepthHeaderAndRowOrder)
{
    const std::vector<Rgb> palette = {kRed, kGreen, kBlue, kWhite};
    const int32_t width = 5, height = 3;
    for (uint16_t bits : {1, 2, 4, 8}) {
        // One bit can address only two entries; the deeper pixels use all four colours.
        const uint32_t entries = bits == 1 ? 2 : 4;
        for (uint32_t headerSize : {12u, 16u, 40u, 64u, 108u, 124u}) {
            for (bool topDown : {false, true}) {
                if (topDown && headerSize == 12)
                    continue;  // OS/2 1.x sizes are unsigned
                SCOPED_TRACE(std::to_string(bits) + " bits, header " + std::to_string(headerSize) +
                             (topDown ? ", top-down" : ""));
                // Rows are padded to whole 32-bit words: 5 pixels of 1 bit take (5 + 31) / 32 * 4
                // = 4 bytes, and 5 of 8 bits take (40 + 31) / 32 * 4 = 8.
                const size_t rowBytes = (width * bits + 31) / 32 * 4;
                std::vector<uint8_t> data(rowBytes * height);
                for (int32_t r = 0; r < height; ++r) {
                    // r counts rows in file order and y in picture order. Bottom-up, the first
                    // stored row of three is y = 2.
                    const int32_t y = topDown ? r : height - 1 - r;
                    for (int32_t x = 0; x < width; ++x) {
                        // The index moves on by one with each step right or down, so a shifted
                        // pixel gets another colour. With four entries the top row starts red and
                        // the bottom one blue, which also reveals a flipped picture.
                        const uint32_t index = (x + y) % entries;
                        const size_t bit = size_t(x) * bits;
                        // Pixels fill each byte from its high bits down. At 2 bits, x = 1 begins
                        // at bit 2, so index 3 is shifted left by 8 - 2 - 2 = 4 and adds 0x30.
                        data[r * rowBytes + bit / 8] |= uint8_t(index << (8 - bits - bit % 8));
                    }
                }
                // A negative height marks rows stored top-down. The palette is cut to the entries
                // this depth can address.
                const std::vector<uint8_t> bytes =
                    BmpBytes(width, topDown ? -height : height, bits, headerSize)
                        .Palette({palette.begin(), palette.begin() + entries})
                        .Pixels(data)
                        .Bytes();
                Image image;
                ASSERT_OK(DecodeBmpBytes(bytes, image));
                ASSERT_EQ(image.Width(), uint32_t(width));
                ASSERT_EQ(image.Height(), uint32_t(height));
                EXPECT_FALSE(image.HasAlpha());
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x)
                        EXPECT_TRUE(image.GetPixel(x, y) == palette[(x + y) % entries])
                            << x << "," << y;
            }
        }
    }
}

// One 16-bit or 32-bit pixel of the given value, decoded with the given masks.
Rgb DecodeMaskedPixel(uint16_t bits, uint32_t headerSize, uint32_t compression,
                      std::vector<uint32_t> masks, uint32_t value, int* alpha = nullptr)
{
    // Little-endian bytes of the value. A 16-bit pixel uses the first two, and the other two then
    // serve as the padding of its row to four bytes.
    std::vector<uint8_t> data = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                                 uint8_t(value >> 24)};
    BmpBytes file(1, 1, bits, headerSize);
    file.Compression(compression).Pixels(data);
    // Without masks the file relies on the fixed layout of its bit depth, as the compression 0
    // cases need.
    if (!masks.empty())
        file.Masks(masks);
    Image image;
    // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions returning
    // void.
    EXPECT_OK(DecodeBmpBytes(file.Bytes(), image));
    // -1 reports a picture without an alpha channel, which no real alpha of 0 to 255 can be
    // confused with.
    if (alpha)
        *alpha = image.HasAlpha() ? image.AlphaRow(0)[0] : -1;
    return image.GetPixel(0, 0);
}

TEST(BmpDecode, ScalesBitFieldsOfAnyWidthToEightBitsWithRounding)
{
    // A field of n bits scales as value * 255 / (2^n - 1), rounded to nearest. Five bits: 16 gives
    // 131.6, so 132, and 30 gives 246.8, so 247. Six bits: 32 gives 129.5, so 130. Three bits: 3
    // of 7 gives 109. The 18-bit green of 0x20000 lands just above 127.5 and must become 128,
    // which truncation or dropping low bits too early would miss.
    const struct {
        const char* what;
        uint16_t bits;
        uint32_t compression;
        // In the order red, green, blue, wherever the bits lie in the pixel; empty for the
        // built-in 5-5-5 layout.
        std::vector<uint32_t> masks;
        uint32_t value;
        Rgb expected;
    } cases[] = {
        {"555 white, spare bit set", 16, 0, {}, 0xffff, kWhite},
        {"555 mid values", 16, 0, {}, (16u << 10) | (1u << 5) | 30u, {132, 8, 247}},
        {"565 white", 16, 3, {0xf800, 0x7e0, 0x1f}, 0xffff, kWhite},
        {"565 green 32 of 63", 16, 3, {0xf800, 0x7e0, 0x1f}, 32u << 5, {0, 130, 0}},
        {"2/3/1 bits", 16, 3, {0x30, 0xe, 0x1}, 0x10 | 0x6 | 0x1, {85, 109, 255}},
        {"10-bit fields",
         32,
         3,
         {0x3ff00000, 0xffc00, 0x3ff},
         (512u << 20) | (1023u << 10) | 1u,
         {128, 255, 0}},
        {"18-bit green",
         32,
         3,
         {0xfe000000, 0x1ffff80, 0x7f},
         (0x20000u << 7) | 127u,
         {0, 128, 255}},
        {"channels in an unusual order",
         32,
         3,
         {0xff000000, 0xff0, 0xff0000},
         (0x11u << 24) | (0x22u << 4) | (0x33u << 16),
         {0x11, 0x22, 0x33}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Rgb got = DecodeMaskedPixel(c.bits, 40, c.compression, c.masks, c.value);
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
    }
}

TEST(BmpDecode, TakesAlphaFromItsMaskAndTreatsAnAllZeroChannelAsOpaque)
{
    // Red, green, blue, alpha: alpha is the top byte of the value, so 0x80123456 has alpha 0x80
    // and colour 12, 34, 56 in hex.
    const std::vector<uint32_t> bgra = {0xff0000, 0xff00, 0xff, 0xff000000};
    int alpha = 0;
    DecodeMaskedPixel(32, 124, 3, bgra, 0x80123456, &alpha);
    EXPECT_EQ(alpha, 0x80) << "v5 bit fields";
    DecodeMaskedPixel(32, 108, 0, bgra, 0x40123456, &alpha);
    EXPECT_EQ(alpha, 0x40) << "v4 header declaring the spare byte of BI_RGB pixels as alpha";
    DecodeMaskedPixel(32, 56, 3, bgra, 0x20123456, &alpha);
    EXPECT_EQ(alpha, 0x20) << "56-byte header";
    DecodeMaskedPixel(32, 40, 6, bgra, 0x10123456, &alpha);
    EXPECT_EQ(alpha, 0x10) << "BI_ALPHABITFIELDS";
    // The top four bits hold 8, and 8 * 255 / 15 = 136.
    DecodeMaskedPixel(16, 124, 3, {0xf00, 0xf0, 0xf, 0xf000}, 0x8fff, &alpha);
    EXPECT_EQ(alpha, 136) << "4-bit alpha 8 of 15";

    // The picture is a single pixel, so its zero alpha makes the whole channel zero. The channel
    // is then dropped, while the colour must survive.
    const Rgb colour = DecodeMaskedPixel(32, 124, 3, bgra, 0x00123456, &alpha);
    EXPECT_EQ(alpha, -1) << "all-zero alpha means opaque";
    EXPECT_TRUE(colour == (Rgb{0x12, 0x34, 0x56}));
    // The spare byte is 0xff, not 0, so the rule for all-zero channels cannot be what yields -1
    // here.
    DecodeMaskedPixel(32, 40, 0, {}, 0xff123456, &alpha);
    EXPECT_EQ(alpha, -1) << "the spare byte of a plain 32-bit file is not alpha";
}

TEST(BmpDecode, FollowsRleDeltasAndEarlyEndsFillingSkippedPixelsWithEntryZero)
{
    // Rows bottom-up: two red and an end of line; a delta two to the right, one green and an
    // end of line; a literal red, green, red and the end of the bitmap.
    Image image;
    // The literal of three indices is followed by a zero byte that pads it to an even length; a
    // decoder that did not skip it would read the end marker out of step.
    ASSERT_OK(DecodeBmpBytes(
        Rle8({2, 1, 0, 0, 0, 2, 2, 0, 1, 2, 0, 0, 0, 3, 1, 2, 1, 0, 0, 1}).Bytes(), image));
    // The bitmap ends after three pixels of this row, so the fourth keeps entry 0.
    ExpectRow(image, 0, {kRed, kGreen, kRed, kFill});
    ExpectRow(image, 1, {kFill, kFill, kGreen, kFill});
    ExpectRow(image, 2, {kRed, kRed, kFill, kFill});

    // A delta up a row, then the bitmap ends early.
    ASSERT_OK(DecodeBmpBytes(Rle8({1, 2, 0, 2, 1, 1, 1, 1, 0, 1}).Bytes(), image));
    // After the green pixel x is 1; the delta adds 1 and moves up a row, putting red at x = 2 of
    // row 1. This top row is never reached.
    ExpectRow(image, 0, {kFill, kFill, kFill, kFill});
    ExpectRow(image, 1, {kFill, kFill, kRed, kFill});
    ExpectRow(image, 2, {kGreen, kFill, kFill, kFill});

    // RLE4: a run alternates its two indices; an odd literal is padded to a whole word.
    const std::vector<uint8_t> rle4 = {5, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1};
    ASSERT_OK(DecodeBmpBytes(
        BmpBytes(5, 2, 4).Compression(2).Palette({kFill, kRed, kGreen}).Pixels(rle4).Bytes(),
        image));
    ExpectRow(image, 0, {kGreen, kRed, kGreen, kFill, kFill});
    ExpectRow(image, 1, {kRed, kGreen, kRed, kGreen, kRed});

    // Top-down RLE is read in file order.
    ASSERT_OK(DecodeBmpBytes(
        BmpBytes(2, -2, 8).Compression(1).Palette({kFill, kRed}).Pixels({2, 1, 0, 1}).Bytes(),
        image));
    ExpectRow(image, 0, {kRed, kRed});
    ExpectRow(image, 1, {kFill, kFill});
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is widened first because it would otherwise be shifted as a signed int, which a
    // byte of 0x80 or more, as in the alpha mask 0xff000000, overflows. Indexing is unchecked, so
    // callers assert the file's size beforehand.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

TEST(BmpEncode, Writes24BitBottomUpRowsPaddedToFourBytes)
{
    const Image image = testsupport::PatternImage(5, 2, false);
    imaging::MemoryWriter out;
    ASSERT_OK(imaging::EncodeBmp(image, {}, out));
    const std::vector<uint8_t>& b = out.Bytes();
    // Five pixels take 15 bytes, padded to 16, after headers of 14 and 40 bytes. The assertion is
    // fatal because the checks below index into the bytes.
    ASSERT_EQ(b.size(), 14u + 40 + 2 * 16);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(U32At(b, 2), b.size());
    // Pixel data starts right after both headers: 14 + 40 = 54.
    EXPECT_EQ(U32At(b, 10), 54u);
    EXPECT_EQ(U32At(b, 14), 40u);
    EXPECT_EQ(U32At(b, 18), 5u);
    EXPECT_EQ(U32At(b, 22), 2u);  // positive: bottom-up
    EXPECT_EQ(b[28], 24);
    EXPECT_EQ(U32At(b, 30), 0u);  // BI_RGB
    const uint8_t* bottom = image.Row(1);
    EXPECT_EQ(b[54], bottom[2]);  // first stored row is the bottom one, as B, G, R
    EXPECT_EQ(b[55], bottom[1]);
    EXPECT_EQ(b[56], bottom[0]);
    EXPECT_EQ(b[54 + 15], 0);  // padding
}

TEST(BmpEncode, WritesAlphaAs32BitBitFieldsWithAV5Header)
{
    const Image image = testsupport::PatternImage(3, 2, true);
    imaging::MemoryWriter out;
    ASSERT_OK(imaging::EncodeBmp(image, {}, out));
    const std::vector<uint8_t>& b = out.Bytes();
    // Rows of 3 * 4 = 12 bytes are already whole words and need no padding.
    ASSERT_EQ(b.size(), 14u + 124 + 2 * 12);
    EXPECT_EQ(U32At(b, 14), 124u);
    EXPECT_EQ(b[28], 32);
    EXPECT_EQ(U32At(b, 30), 3u);  // BI_BITFIELDS
    // The masks sit inside the V5 header, 40 bytes into it, in the order red, green, blue, alpha.
    EXPECT_EQ(U32At(b, 54), 0xff0000u);
    EXPECT_EQ(U32At(b, 58), 0xff00u);
    EXPECT_EQ(U32At(b, 62), 0xffu);
    EXPECT_EQ(U32At(b, 66), 0xff000000u);
    // Pixels begin at 14 + 124 = 138 and alpha is the fourth byte of each, so this is the first
    // pixel of the bottom row.
    EXPECT_EQ(b[138 + 3], image.AlphaRow(1)[0]);
}

TEST(BmpDecode, KeepsTheProfileEmbeddedInAV5HeaderAndNothingElse)
{
    const auto file = [](const char* name) {
        return testsupport::ReadBytes(
            testsupport::DataPath(std::string("conformance/bmpsuite/q/") + name));
    };
    // Overwrites the little-endian profile size, which lies 116 bytes into the V5 header, behind
    // the 14-byte file header.
    const auto withProfileSize = [](std::vector<uint8_t> bytes, uint32_t size) {
        for (int i = 0; i < 4; ++i)
            bytes[14 + 116 + i] = uint8_t(size >> (8 * i));
        return bytes;
    };
    const std::vector<uint8_t> embedded = file("rgb24prof.bmp");
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        // The header counts the profile's offset from the start of the info header, hence the 14
        // added to each position. The first profile ends with its file, so a size of 3049 is one
        // byte too many; 0xffffffff would also wrap a 32-bit sum of offset and size.
        size_t profileAt, profileSize;  // 0, 0: no profile
    } cases[] = {
        {"embedded", embedded, 14 + 24720, 3048},
        {"embedded, another", file("rgb24prof2.bmp"), 14 + 24700, 540},
        {"linked by file name", file("rgb24lprof.bmp"), 0, 0},
        {"size past the end", withProfileSize(embedded, 3049), 0, 0},
        {"absurd size", withProfileSize(embedded, 0xffffffffu), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        // An unusable profile must not cost the picture: every case has to decode, including those
        // whose profile is dropped.
        ASSERT_OK(DecodeBmpBytes(c.bytes, image));
        EXPECT_EQ(image.Width(), 127u);
        // A position and size of 0 make this range empty, so those cases demand that no profile is
        // kept.
        const std::vector<uint8_t> expected(c.bytes.begin() + c.profileAt,
                                            c.bytes.begin() + c.profileAt + c.profileSize);
        EXPECT_EQ(image.Meta().iccProfile, expected);
    }
}

}  // namespace
