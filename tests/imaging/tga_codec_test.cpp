// SPDX-License-Identifier: GPL-3.0-or-later
// The TGA decoder on headers and pixel layouts built in code, the header sniffer, the writer's
// output, and the files that once broke the decoder.
#include <cstdio>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "support/bad_files.h"
#include "support/conformance.h"
#include "support/test_data.h"
#include "support/tga_bytes.h"

namespace {

using imaging::ErrorCode;
using imaging::Image;
using imaging::Rgb;
using testsupport::DecodeTgaBytes;
using testsupport::TgaBytes;

// A 256-entry, 24-bit colour map: entry i is (i, 255 - i, 7).
std::vector<uint8_t> GreyishMap(size_t entries = 256)
{
    std::vector<uint8_t> map;
    for (size_t i = 0; i < entries; ++i) {
        // Colours in a TGA file lie blue, green, red, so the fixed 7 goes first and the rising red
        // last. Up to 256 entries both casts keep their value; entry 255 is the bytes 7, 0, 255.
        map.push_back(7);
        map.push_back(uint8_t(255 - i));
        map.push_back(uint8_t(i));
    }
    return map;
}

// The size limit has to be applied before the pixel data is looked for: both header-only files
// lack their pixels, yet 65535 x 65535 must come back as TooLarge and 8000 x 8000, which is under
// the limit, as Truncated.
TEST(TgaDecode, RejectsDamagedHeadersWithAReason)
{
    // The cuts count from an 18-byte header: Cut(22) leaves four of the eight id letters, and 40
    // bytes of pixels fall short of 16 pixels at three bytes each. An RLE packet byte of 0x80 or
    // more repeats one pixel (byte - 127) times, so 0x87 and 0x83 give 8 + 4 of the 16 pixels
    // wanted, while 0x84 gives five to a picture of four. A four-entry map that starts at 10 takes
    // the indices 10 to 13 and refuses 9.
    const std::vector<testsupport::BadFileCase> cases = {
        {"empty file", {}, ErrorCode::Truncated},
        {"header cut short", TgaBytes(4, 4).Cut(12), ErrorCode::Truncated},
        {"colour map type 2", TgaBytes(4, 4).MapType(2).Bytes(), ErrorCode::Corrupt},
        {"no image data (type 0)", TgaBytes(4, 4, 0).Bytes(), ErrorCode::Corrupt},
        {"huffman type 32", TgaBytes(4, 4, 32, 8).Bytes(), ErrorCode::Unsupported},
        {"unknown type 7", TgaBytes(4, 4, 7).Bytes(), ErrorCode::Corrupt},
        {"interleaved rows", TgaBytes(4, 4).Descriptor(0x40).Bytes(), ErrorCode::Unsupported},
        {"colour-mapped without a map", TgaBytes(4, 4, 1, 8).Bytes(), ErrorCode::Corrupt},
        {"8-bit map entries", TgaBytes(4, 4, 1, 8).ColourMap(0, 4, 8, {1, 2, 3, 4}).Bytes(),
         ErrorCode::Unsupported},
        {"24-bit colour indices", TgaBytes(4, 4, 1, 24).ColourMap(0, 256, 24, GreyishMap()).Bytes(),
         ErrorCode::Corrupt},
        {"8-bit true colour", TgaBytes(4, 4, 2, 8).Bytes(), ErrorCode::Corrupt},
        {"24-bit grey", TgaBytes(4, 4, 3, 24).Bytes(), ErrorCode::Corrupt},
        {"zero width", TgaBytes(0, 4).Bytes(), ErrorCode::Corrupt},
        {"zero height", TgaBytes(4, 0).Bytes(), ErrorCode::Corrupt},
        {"65535 x 65535 claim", TgaBytes(65535, 65535).HeaderOnly(), ErrorCode::TooLarge},
        {"8000 x 8000 without pixel data", TgaBytes(8000, 8000).HeaderOnly(), ErrorCode::Truncated},
        {"8000 x 8000 rle in 10 bytes", TgaBytes(8000, 8000, 10).Pixels({0xff, 1, 2, 3}).Bytes(),
         ErrorCode::Truncated},
        {"image id cut short", TgaBytes(4, 4).Id("identity").Cut(22), ErrorCode::Truncated},
        {"colour map cut short", TgaBytes(4, 4, 1, 8).ColourMap(0, 256, 24, GreyishMap()).Cut(300),
         ErrorCode::Truncated},
        {"pixel data cut short", TgaBytes(4, 4).Cut(18 + 40), ErrorCode::Truncated},
        {"rle data ending early", TgaBytes(4, 4, 11, 8).Pixels({0x87, 1, 0x83, 2}).Bytes(),
         ErrorCode::Truncated},
        {"rle packet running past the picture",
         TgaBytes(2, 2, 11, 8).Pixels({0x84, 1, 0x00, 2}).Bytes(), ErrorCode::Corrupt},
        {"colour index past the map",
         TgaBytes(2, 1, 1, 8).ColourMap(0, 4, 24, GreyishMap(4)).Pixels({1, 4}).Bytes(),
         ErrorCode::Corrupt},
        {"colour index below the first entry",
         TgaBytes(2, 1, 1, 8).ColourMap(10, 4, 24, GreyishMap(4)).Pixels({10, 9}).Bytes(),
         ErrorCode::Corrupt},
    };
    testsupport::ExpectAllRefused(imaging::DecodeTga, cases, "tga: ");
}

// The 3 x 2 picture every layout below encodes, top row first.
const Rgb kPicture[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                            {{255, 255, 255}, {0, 0, 0}, {255, 0, 255}}};

// One way to store kPicture. A layout with mapBits set needs depth 8, since PixelBytes then
// returns a single index byte without looking at the depth.
struct Layout {
    const char* what;
    uint8_t imageType;  // raw type; the RLE variant adds 8
    uint8_t depth;
    uint8_t mapBits;  // 0: no colour map
    // Goes into the low bits of the descriptor byte, beside the origin bits. For 16-bit true
    // colour it alone decides whether the top bit of a pixel is alpha.
    uint8_t attributeBits;
};

// The file bytes of one pixel of kPicture in the given layout (colour maps hold kPicture's
// six colours from entry 5 on, the index being 5 + y * 3 + x).
std::vector<uint8_t> PixelBytes(const Layout& l, uint32_t x, uint32_t y)
{
    const Rgb c = kPicture[y][x];
    const auto five = [](uint8_t v) { return uint32_t(v) >> 3; };
    // Gives 5 for the first pixel and 10 for the last, the range that ColourMap(5, 6, ...)
    // declares in the test below.
    if (l.mapBits != 0)
        return {uint8_t(5 + y * 3 + x)};
    switch (l.depth) {
    // Grey keeps the red channel alone, so the test expects (r, r, r) back for these layouts.
    case 8:
        return {c.r};
    case 16:
        // Depth 16 means two things: a grey byte followed by an alpha byte, or 5-5-5 colour with a
        // spare top bit, which is packed as depth 15 is.
        if (l.imageType == 3)
            return {c.r, uint8_t(x * 50)};
        [[fallthrough]];
    case 15: {
        // The top bit is clear in the middle column only, so a decoder that takes it for alpha
        // when none is declared is found out. Red at x = 0 gives 0xfc00, stored as 0x00, 0xfc.
        const uint32_t v = (five(c.r) << 10) | (five(c.g) << 5) | five(c.b) | (x == 1 ? 0 : 0x8000);
        return {uint8_t(v), uint8_t(v >> 8)};
    }
    case 24:
        return {c.b, c.g, c.r};
    default:
        // Alpha is 0, 100 or 200 by column. Some of it must be other than zero, or the decoder
        // would treat the plane as opaque.
        return {c.b, c.g, c.r, uint8_t(x * 100)};
    }
}

// Entries follow kPicture row by row, the order in which PixelBytes numbers its indices; the two
// functions have to change together.
std::vector<uint8_t> MapBytes(uint8_t bits)
{
    std::vector<uint8_t> map;
    for (const auto& row : kPicture)
        for (const Rgb& c : row) {
            if (bits <= 16) {
                const uint32_t v = ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
                map.insert(map.end(), {uint8_t(v), uint8_t(v >> 8)});
            } else {
                map.insert(map.end(), {c.b, c.g, c.r});
                // The size is taken after the three colour bytes are in, so the alphas are 30, 70,
                // 110, 150, 190 and 230: each entry has its own and none overflows a byte.
                if (bits == 32)
                    map.push_back(uint8_t(map.size() * 10));
            }
        }
    return map;
}

// Eleven layouts, raw and RLE, from four origins make 88 files, and each must decode to the same
// upright picture.
TEST(TgaDecode, ReadsEveryPixelLayoutRawAndRleFromEveryOrigin)
{
    const Layout layouts[] = {
        {"colour-mapped, 24-bit entries", 1, 8, 24, 0},
        {"colour-mapped, 32-bit entries", 1, 8, 32, 0},
        {"colour-mapped, 16-bit entries", 1, 8, 16, 0},
        {"colour-mapped, 15-bit entries", 1, 8, 15, 0},
        {"true colour 24", 2, 24, 0, 0},
        {"true colour 32", 2, 32, 0, 8},
        {"true colour 16 with its alpha bit", 2, 16, 0, 1},
        {"true colour 16 without alpha", 2, 16, 0, 0},
        {"true colour 15", 2, 15, 0, 0},
        {"grey 8", 3, 8, 0, 0},
        {"grey 16 with alpha", 3, 16, 0, 8},
    };
    for (const Layout& l : layouts)
        for (bool rle : {false, true})
            for (uint8_t origin : {0x00, 0x10, 0x20, 0x30}) {
                SCOPED_TRACE(std::string(l.what) + (rle ? ", rle" : ", raw") + ", origin " +
                             std::to_string(origin));
                // Bit 0x20 set means the top row comes first, bit 0x10 that rows run from right to
                // left.
                const bool topDown = origin & 0x20, mirrored = origin & 0x10;
                // File order: rows from the origin's side, pixels from its edge.
                std::vector<std::vector<uint8_t>> pixels;
                // With origin 0x00 the file starts with row 1 of the picture, left to right; with
                // 0x30 it starts with row 0 from x = 2 down to 0.
                for (uint32_t r = 0; r < 2; ++r)
                    for (uint32_t i = 0; i < 3; ++i)
                        pixels.push_back(PixelBytes(l, mirrored ? 2 - i : i, topDown ? r : 1 - r));
                std::vector<uint8_t> data;
                if (rle) {
                    // A literal packet of four pixels crossing into the second row, then a
                    // run of one and a literal of one.
                    data.push_back(3);
                    // Rows are three pixels wide, so the fourth pixel already belongs to the next
                    // row: the decoder must not end packets at row ends.
                    for (int i = 0; i < 4; ++i)
                        data.insert(data.end(), pixels[i].begin(), pixels[i].end());
                    // The high bit marks a run and the low seven bits hold the count less one, so
                    // 0x80 repeats one pixel once.
                    data.push_back(0x80);
                    data.insert(data.end(), pixels[4].begin(), pixels[4].end());
                    data.push_back(0);
                    data.insert(data.end(), pixels[5].begin(), pixels[5].end());
                } else {
                    for (const auto& p : pixels)
                        data.insert(data.end(), p.begin(), p.end());
                }
                TgaBytes file(3, 2, uint8_t(l.imageType + (rle ? 8 : 0)), l.depth);
                file.Descriptor(uint8_t(origin | l.attributeBits)).Id("id").Pixels(data).Footer();
                if (l.mapBits != 0)
                    file.ColourMap(5, 6, l.mapBits, MapBytes(l.mapBits));
                Image image;
                ASSERT_OK(DecodeTgaBytes(file.Bytes(), image));
                ASSERT_EQ(image.Width(), 3u);
                ASSERT_EQ(image.Height(), 2u);
                const bool fiveBits = l.depth == 15 || l.mapBits == 15 ||
                                      (l.depth == 16 && l.imageType == 2) || l.mapBits == 16;
                for (uint32_t y = 0; y < 2; ++y)
                    for (uint32_t x = 0; x < 3; ++x) {
                        Rgb want = kPicture[y][x];
                        // kPicture has only 0 and 255 as channel values, so the wanted colours
                        // below are exact in every layout and need no tolerance.
                        if (l.imageType == 3)
                            want = {want.r, want.r, want.r};
                        if (fiveBits)  // 5-bit channels widened: 0 stays 0, 31 becomes 255
                            want = {uint8_t(want.r ? 255 : 0), uint8_t(want.g ? 255 : 0),
                                    uint8_t(want.b ? 255 : 0)};
                        EXPECT_TRUE(image.GetPixel(x, y) == want) << x << "," << y;
                    }
                // The 16-bit true colour layout without attribute bits must have no alpha plane,
                // though its top bits differ from pixel to pixel.
                const bool alpha = l.mapBits == 32 || l.depth == 32 || l.attributeBits == 1 ||
                                   (l.imageType == 3 && l.depth == 16);
                ASSERT_EQ(image.HasAlpha(), alpha);
                // The alpha checks use upright coordinates, so they also show that the alpha plane
                // is flipped and mirrored along with the colours. Here column 2 gives 2 * 100.
                if (l.depth == 32) {
                    EXPECT_EQ(image.AlphaRow(1)[2], 200);
                }
                if (l.attributeBits == 1 && l.depth == 16) {
                    EXPECT_EQ(image.AlphaRow(0)[1], 0);
                    EXPECT_EQ(image.AlphaRow(0)[2], 255);
                }
                if (l.imageType == 3 && l.depth == 16) {
                    EXPECT_EQ(image.AlphaRow(1)[1], 50);
                }
                if (l.mapBits == 32) {
                    EXPECT_EQ(image.AlphaRow(1)[0], 150);  // entry 3 of the map: (3 * 4 + 3) * 10
                }
            }
}

TEST(TgaDecode, TreatsAnAllZeroAlphaChannelAsOpaque)
{
    Image image;
    // Eight alpha bits are declared here, but a plane of zeros alone would make the whole picture
    // invisible, so it is dropped.
    ASSERT_OK(DecodeTgaBytes(TgaBytes(2, 2, 2, 32).Descriptor(8).Bytes(), image));
    EXPECT_FALSE(image.HasAlpha());
    // Alpha in a 32-bit file counts even when the attribute bits say 0, as writers often do.
    ASSERT_OK(DecodeTgaBytes(TgaBytes(1, 1, 2, 32).Pixels({1, 2, 3, 128}).Bytes(), image));
    // The image was left without alpha by the decode before, so this also shows that decoding into
    // a used image gives it a new plane.
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.AlphaRow(0)[0], 128);
}

TEST(LooksLikeTga, AcceptsEverySuiteTgaAndNoFileOfAnotherFormat)
{
    // TGA has no signature at its start, so the sniffer must judge by the header's values. Files
    // of the other formats in the manifest are the counterexamples.
    for (const testsupport::ManifestRow& row : testsupport::Manifest()) {
        const std::vector<uint8_t> bytes =
            testsupport::ReadBytes(testsupport::DataPath("conformance/" + row.path));
        EXPECT_EQ(imaging::LooksLikeTga(bytes.data(), bytes.size()), row.format == "tga")
            << row.path;
    }
    // Twenty bytes, longer than a header, so the text has to be refused for its values and not for
    // its length.
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l',
                                       'd', ' ', 'a', 'n', 'd', ' ', 'm', 'o', 'r', 'e'};
    EXPECT_FALSE(imaging::LooksLikeTga(text.data(), text.size()));
}

TEST(TgaEncode, WritesUncompressedBottomUpPixelsWithDeclaredAlphaBits)
{
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "rgba" : "rgb");
        const Image image = testsupport::PatternImage(3, 2, alpha);
        imaging::MemoryWriter out;
        ASSERT_OK(imaging::EncodeTga(image, {}, out));
        const std::vector<uint8_t>& b = out.Bytes();
        const size_t pixelBytes = alpha ? 4 : 3;
        // Header, six pixels and a 26-byte footer: 62 bytes without alpha, 68 with it.
        ASSERT_EQ(b.size(), 18 + 6 * pixelBytes + 26);
        EXPECT_EQ(b[2], 2);  // uncompressed true colour
        EXPECT_EQ(b[12], 3);
        EXPECT_EQ(b[14], 2);
        EXPECT_EQ(b[16], alpha ? 32 : 24);
        EXPECT_EQ(b[17], alpha ? 8 : 0);  // alpha bits, origin bottom-left
        // Row 1 is the last of the two and comes first in the file. Image rows hold red, green,
        // blue, hence the reversed indices.
        const uint8_t* bottom = image.Row(1);
        EXPECT_EQ(b[18], bottom[2]);
        EXPECT_EQ(b[19], bottom[1]);
        EXPECT_EQ(b[20], bottom[0]);
        if (alpha) {
            EXPECT_EQ(b[21], image.AlphaRow(1)[0]);
        }
        // The last byte of the file, which ends the signature, is left out of the comparison.
        EXPECT_EQ(std::string(b.end() - 18, b.end() - 1), "TRUEVISION-XFILE.");
    }
    imaging::MemoryWriter out;
    // Width has 16 bits in the header, at most 65535, so 70000 must be refused rather than
    // wrapped.
    EXPECT_STATUS(imaging::EncodeTga(testsupport::PatternImage(70000, 1, false), {}, out),
                  ErrorCode::TooLarge, "tga: ");
}

}  // namespace
