// SPDX-License-Identifier: GPL-3.0-or-later
// PCX decoding and encoding: damaged headers, palette and plane layouts, the writer's output.
#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "imaging/image_io.h"
#include "support/bad_files.h"
#include "support/test_data.h"

namespace {

using imaging::ErrorCode;
using imaging::Rgb;
using Bytes = std::vector<uint8_t>;

// The standard EGA colours that a file without a palette of its own is shown in.
const std::array<Rgb, 16> kStandardEga = {{{0, 0, 0},
                                           {0, 0, 170},
                                           {0, 170, 0},
                                           {0, 170, 170},
                                           {170, 0, 0},
                                           {170, 0, 170},
                                           {170, 85, 0},
                                           {170, 170, 170},
                                           {85, 85, 85},
                                           {85, 85, 255},
                                           {85, 255, 85},
                                           {85, 255, 255},
                                           {255, 85, 85},
                                           {255, 85, 255},
                                           {255, 255, 85},
                                           {255, 255, 255}}};

// A PCX file put together field by field. Scan lines are given unpacked (every plane, padding
// included) and run-length coded on output unless `data` replaces them.
struct PcxBytes {
    // The defaults describe a run-length coded version 5 file with three planes of 8 bits. A test
    // changes just the fields it is about.
    uint8_t mark = 0x0a;
    uint8_t version = 5;
    uint8_t encoding = 1;
    uint8_t bitsPerPixel = 8;
    uint8_t planes = 3;
    // The corners are inclusive, so the width is xMax - xMin + 1: a window from 100 to 104 is 5
    // pixels wide.
    uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    // Bytes of one plane in one scan line, padding included. A complete entry of `lines` is this
    // many bytes times `planes`.
    uint16_t bytesPerLine = 0;
    std::array<Rgb, 16> palette{};
    std::vector<Bytes> lines;
    Bytes data;     // used as it is instead of `lines` when not empty
    Bytes trailer;  // after the image data: the 256-colour palette

    // Builds the 128-byte header; bytes that are not set below stay zero. Nothing is checked, so a
    // test can put impossible values in any field. Used without ToBytes() it gives a file that
    // claims a picture but has no image data.
    Bytes Header() const
    {
        Bytes h(128, 0);
        // 16-bit fields are stored low byte first: 16000 is 0x3e80 and becomes 0x80, 0x3e.
        const auto put16 = [&h](size_t at, uint16_t v) {
            h[at] = uint8_t(v);
            h[at + 1] = uint8_t(v >> 8);
        };
        h[0] = mark;
        h[1] = version;
        h[2] = encoding;
        h[3] = bitsPerPixel;
        put16(4, xMin);
        put16(6, yMin);
        put16(8, xMax);
        put16(10, yMax);
        // Entry i takes bytes 16 + 3i to 18 + 3i, so the sixteen entries fill bytes 16 to 63.
        for (size_t i = 0; i < 16; ++i) {
            h[16 + i * 3] = palette[i].r;
            h[17 + i * 3] = palette[i].g;
            h[18 + i * 3] = palette[i].b;
        }
        h[65] = planes;
        put16(66, bytesPerLine);
        put16(68, 1);
        return h;
    }

    // `data` goes out byte for byte, past AppendLine, so a test can write run codes that
    // AppendLine would not produce, such as one longer than its line.
    Bytes ToBytes() const
    {
        Bytes out = Header();
        if (!data.empty()) {
            // Copied after a resize: GCC 12 misreads an insert after the 128-byte header as
            // writing past it.
            const size_t headerSize = out.size();
            out.resize(headerSize + data.size());
            std::copy(data.begin(), data.end(), out.begin() + headerSize);
        } else {
            // Lines are coded one at a time, so no run goes from one line into the next. A line
            // holds all its planes, so a run may well cross from one plane to another.
            for (const Bytes& line : lines)
                AppendLine(line, out);
        }
        // The palette has to be the very end of the file, because its 0x0c mark is looked for 769
        // bytes before the end.
        out.insert(out.end(), trailer.begin(), trailer.end());
        return out;
    }

    // The whole file cut after `size` bytes.
    Bytes Cut(size_t size) const
    {
        Bytes out = ToBytes();
        // Meant for sizes up to the file's own length: a larger one would add zero bytes instead
        // of cutting.
        out.resize(size);
        return out;
    }

    // Any encoding other than 0 is run-length coded, including the invalid value 2, so a file with
    // that value has an ordinary body and differs from a good one in the header alone.
    void AppendLine(const Bytes& line, Bytes& out) const
    {
        if (encoding == 0) {
            out.insert(out.end(), line.begin(), line.end());
            return;
        }
        for (size_t i = 0; i < line.size();) {
            // A run stops at 63 because the count has just the low six bits of the code byte: 0xc0
            // | 63 is 0xff. A longer stretch goes on as a new run in the next round of the loop.
            size_t run = 1;
            while (i + run < line.size() && run < 63 && line[i + run] == line[i])
                ++run;
            // A single byte below 0xc0 stands for itself. A single byte from 0xc0 up would be read
            // as a run code, so it needs a count of one in front: 0xc5 is written as 0xc1 0xc5,
            // while 5 5 5 becomes 0xc3 5.
            if (run > 1 || line[i] >= 0xc0)
                out.push_back(uint8_t(0xc0 | run));
            out.push_back(line[i]);
            i += run;
        }
    }
};

// A width x height file of the given layout whose lines are all zero.
PcxBytes Pcx(uint32_t width, uint32_t height, uint8_t bits, uint8_t planes)
{
    PcxBytes f;
    f.bitsPerPixel = bits;
    f.planes = planes;
    // The corners are inclusive, hence the minus one. Width and height must be at least 1, as 0
    // would wrap round to 65535.
    f.xMax = uint16_t(width - 1);
    f.yMax = uint16_t(height - 1);
    // Rounds the bits up to whole bytes and then to an even count: 5 pixels of 8 bits need 5 bytes
    // and get 6, 9 pixels of 1 bit need 2 and keep 2.
    f.bytesPerLine = uint16_t(((width * bits + 7) / 8 + 1) & ~1u);
    // The lines are sized here once. A test that later changes `bytesPerLine`, `planes` or the
    // window has to replace them too if it wants a matching body.
    f.lines.assign(height, Bytes(size_t{f.bytesPerLine} * planes, 0));
    return f;
}

// Spreads palette indices over the planes of one scan line: plane p holds bits p*depth and up
// of each index, pixels packed from the high bits. Padding bytes are filled with 0xa5 to show
// they are ignored.
Bytes PackIndices(const std::vector<unsigned>& indices, uint8_t bits, uint8_t planes,
                  uint16_t bytesPerLine)
{
    // `bytesPerLine` must be large enough for the packed pixels, since the loops below write
    // without checking it.
    Bytes line(size_t{bytesPerLine} * planes, 0);
    // Bytes of a plane that carry pixels: 7 pixels of 2 bits are 14 bits, so 2 bytes, and with 4
    // bytes per line the other two are padding.
    const size_t used = (indices.size() * bits + 7) / 8;
    for (size_t p = 0; p < planes; ++p) {
        for (size_t x = 0; x < indices.size(); ++x) {
            // With four planes of 1 bit, index 13 (binary 1101) puts a 1 in planes 0, 2 and 3 and
            // a 0 in plane 1.
            const unsigned value = (indices[x] >> (p * bits)) & ((1u << bits) - 1);
            const size_t bit = x * bits;
            // The leftmost pixel takes the highest bits. At 2 bits, pixel 2 starts at bit 4 and is
            // shifted left by 8 - 2 - 4 = 2, so the value 3 becomes 0x0c. Depths of 1, 2, 4 and 8
            // divide a byte evenly, so no pixel is split over two bytes.
            line[p * bytesPerLine + bit / 8] |= uint8_t(value << (8 - bits - bit % 8));
        }
        // Whole padding bytes are filled; spare bits in the last used byte stay zero, such as the
        // low five bits of byte 1 for 11 pixels of 1 bit.
        for (size_t i = used; i < bytesPerLine; ++i)
            line[p * bytesPerLine + i] = 0xa5;
    }
    return line;
}

std::array<Rgb, 16> SomePalette()
{
    std::array<Rgb, 16> palette;
    // Red differs in every entry, so a wrong index shows as a wrong colour, and it is at least 1,
    // so the palette cannot be taken for an all-black one. Entry 15 is 241, 35, 43.
    for (unsigned i = 0; i < 16; ++i)
        palette[i] = {uint8_t(i * 16 + 1), uint8_t(200 - i * 11), uint8_t(i * 37 % 256)};
    return palette;
}

imaging::Status Decode(const Bytes& bytes, imaging::Image& image,
                       const imaging::DecodeOptions& opt = {})
{
    imaging::ByteReader in(bytes.data(), bytes.size());
    return imaging::DecodePcx(in, opt, image);
}

// Expects `image` to show colour(x, y) at every pixel.
void ExpectPixels(const imaging::Image& image, uint32_t width, uint32_t height,
                  const std::function<Rgb(uint32_t, uint32_t)>& colour)
{
    // The size comes first so that the loop does not ask for pixels outside a smaller picture. A
    // failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(image.Width(), width);
    ASSERT_EQ(image.Height(), height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            ASSERT_EQ(image.GetPixel(x, y), colour(x, y)) << "at " << x << "," << y;
}

TEST(PcxDecode, ReadsEveryPaletteLayoutThroughTheRightPalette)
{
    // Index 0 is black from the zeroed array and index 1 is white.
    const auto mono = [] {
        std::array<Rgb, 16> p{};
        p[1] = {255, 255, 255};
        return p;
    }();
    // `headerPalette` is what the file says and `shown` is what the decoded picture must use. They
    // differ where the header's palette has to be passed over.
    const struct {
        const char* what;
        uint32_t width, height;
        uint8_t bits, planes, version;
        uint16_t bytesPerLine;
        std::array<Rgb, 16> headerPalette;
        std::array<Rgb, 16> shown;
    } cases[] = {
        {"2 bits, odd width, padded lines", 7, 3, 2, 1, 5, 4, SomePalette(), SomePalette()},
        {"4 bits in one plane", 5, 4, 4, 1, 5, 4, SomePalette(), SomePalette()},
        {"1 bit x 4 planes", 11, 4, 1, 4, 5, 2, SomePalette(), SomePalette()},
        {"1 bit x 3 planes", 9, 2, 1, 3, 5, 2, SomePalette(), SomePalette()},
        {"1 bit x 2 planes, version 2", 17, 3, 1, 2, 2, 4, SomePalette(), SomePalette()},
        {"version 3 has no palette", 9, 3, 1, 4, 3, 2, SomePalette(), kStandardEga},
        {"an all-black palette", 9, 3, 4, 1, 0, 6, {}, kStandardEga},
        {"mono ignores the palette", 21, 3, 1, 1, 5, 4, SomePalette(), mono},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PcxBytes f = Pcx(c.width, c.height, c.bits, c.planes);
        // These replace what Pcx() worked out. The lines it made may now have the wrong length,
        // which does no harm because the loop below replaces every one.
        f.version = c.version;
        f.bytesPerLine = c.bytesPerLine;
        f.palette = c.headerPalette;
        // The bits of all planes together make the index: 1 bit in 3 planes gives 8 colours.
        const unsigned colours = 1u << (c.bits * c.planes);
        // Steps of 3 along a row share no factor with a power of two, so neighbouring pixels
        // differ and a row runs through all the colours before it repeats. With 16 colours, pixel
        // (4, 1) has index 17 % 16 = 1.
        const auto index = [colours](uint32_t x, uint32_t y) { return (x * 3 + y * 5) % colours; };
        for (uint32_t y = 0; y < c.height; ++y) {
            std::vector<unsigned> indices;
            for (uint32_t x = 0; x < c.width; ++x)
                indices.push_back(index(x, y));
            f.lines[y] = PackIndices(indices, c.bits, c.planes, c.bytesPerLine);
        }
        imaging::Image image;
        ASSERT_OK(Decode(f.ToBytes(), image));
        EXPECT_FALSE(image.HasAlpha());
        ExpectPixels(image, c.width, c.height,
                     [&](uint32_t x, uint32_t y) { return c.shown[index(x, y)]; });
    }
}

TEST(PcxDecode, TakesTheSizeFromAWindowAwayFromTheOrigin)
{
    PcxBytes f = Pcx(1, 1, 8, 3);
    // Drops the line made for the 1 x 1 picture, since the two real lines are appended below.
    f.lines.clear();
    f.xMin = 100;
    f.xMax = 104;
    f.yMin = 7;
    f.yMax = 8;
    f.bytesPerLine = 6;
    for (uint8_t y = 0; y < 2; ++y) {
        Bytes line(18, 0);
        for (uint8_t x = 0; x < 5; ++x) {
            // Red, green and blue start at bytes 0, 6 and 12, each with one zero pad after its
            // five pixels. Red depends on x, green on y and blue on both, so swapped planes or
            // axes would show.
            line[x] = uint8_t(x * 40);
            line[6 + x] = uint8_t(y * 100);
            line[12 + x] = uint8_t(x + y);
        }
        f.lines.push_back(line);
    }
    imaging::Image image;
    ASSERT_OK(Decode(f.ToBytes(), image));
    ExpectPixels(image, 5, 2, [](uint32_t x, uint32_t y) {
        return Rgb{uint8_t(x * 40), uint8_t(y * 100), uint8_t(x + y)};
    });
}

TEST(PcxDecode, ReadsEightBitPicturesWithAndWithoutTheirPalette)
{
    PcxBytes f = Pcx(5, 3, 8, 1);
    // The largest index is 4 * 50 + 2 = 202, so each pixel has an index of its own that fits in a
    // byte.
    for (uint8_t y = 0; y < 3; ++y)
        for (uint8_t x = 0; x < 5; ++x)
            f.lines[y][x] = uint8_t(x * 50 + y);
    // No two channels follow the same rule, so a palette colour cannot pass for the grey of its
    // index: 202 gives 53, 101, 144.
    const auto vga = [](uint32_t v) {
        return Rgb{uint8_t(255 - v), uint8_t(v / 2), uint8_t(v ^ 0x5a)};
    };
    // The mark and 256 entries of 3 bytes make the 769 bytes that the decoder counts back from the
    // end.
    f.trailer.push_back(0x0c);
    for (uint32_t i = 0; i < 256; ++i) {
        const Rgb c = vga(i);
        f.trailer.insert(f.trailer.end(), {c.r, c.g, c.b});
    }
    imaging::Image image;
    ASSERT_OK(Decode(f.ToBytes(), image));
    ExpectPixels(image, 5, 3, [&](uint32_t x, uint32_t y) { return vga(x * 50 + y); });

    // Without the 0x0c mark 769 bytes before the end the indices are grey levels.
    f.trailer[0] = 0x0b;
    ASSERT_OK(Decode(f.ToBytes(), image));
    ExpectPixels(image, 5, 3, [](uint32_t x, uint32_t y) {
        const uint8_t v = uint8_t(x * 50 + y);
        return Rgb{v, v, v};
    });
    // Now the whole file is 128 + 3 * 7 = 149 bytes, as 200 and the two values after it take a
    // count byte. That is less than 769, so there is no place for a mark at all.
    f.trailer.clear();
    ASSERT_OK(Decode(f.ToBytes(), image));
    EXPECT_EQ(image.GetPixel(4, 2), (Rgb{202, 202, 202}));
}

TEST(PcxDecode, ReadsColourPlanesRawOrWithRunsAcrossPlanesAndAlphaFromAFourthPlane)
{
    // Each line holds red 9 9, green 9 7, blue 7 7 as two runs of three: they cross the
    // plane boundaries, which some writers do and which stays inside the line.
    PcxBytes f = Pcx(2, 2, 8, 3);
    f.data = {0xc3, 9, 0xc3, 7, 0xc3, 9, 0xc3, 7};
    imaging::Image image;
    ASSERT_OK(Decode(f.ToBytes(), image));
    ExpectPixels(image, 2, 2, [](uint32_t x, uint32_t) {
        return x == 0 ? Rgb{9, 9, 7} : Rgb{9, 7, 7};
    });

    PcxBytes raw = Pcx(3, 2, 8, 4);
    // Without run coding, bytes from 0xc0 up such as 0xc1 and 0xff in the second line must come
    // out as plain pixel values, not as run codes.
    raw.encoding = 0;
    // Three pixels take four bytes per plane, so every fourth byte is padding. The last group of
    // four in a line is the alpha plane.
    raw.lines = {{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0},
                 {0xc1, 0xc2, 0xc3, 0, 0xff, 0xfe, 0xfd, 0, 1, 1, 1, 0, 0, 128, 255, 0}};
    ASSERT_OK(Decode(raw.ToBytes(), image));
    EXPECT_EQ(image.GetPixel(2, 0), (Rgb{3, 6, 9}));
    EXPECT_EQ(image.GetPixel(0, 1), (Rgb{0xc1, 0xff, 1}));
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.AlphaRow(0)[1], 11);
    EXPECT_EQ(image.AlphaRow(1)[2], 255);
}

TEST(PcxDecode, RejectsDamagedHeadersAndDataWithAReason)
{
    // The file is passed by value, so each case damages a copy and `good` stays as it was.
    const auto with = [](PcxBytes f, const std::function<void(PcxBytes&)>& change) {
        change(f);
        return f;
    };
    // A line is 60 zero bytes, coded as one run of two bytes. The body is therefore 20 bytes, and
    // cutting one off the file leaves the last row with a run code but no value. Uncoded, the body
    // is 600 bytes, which is why 599 is one short.
    const PcxBytes good = Pcx(20, 10, 8, 3);
    // 16000 x 16000 is within the pixel cap, so only the missing data can stop it.
    const PcxBytes big = with(Pcx(1, 1, 8, 3), [](PcxBytes& f) {
        f.xMax = f.yMax = 15999;
        f.bytesPerLine = 16000;
    });
    const std::vector<testsupport::BadFileCase> cases = {
        {"empty file", {}, ErrorCode::Truncated},
        {"header cut short", good.Cut(100), ErrorCode::Truncated},
        {"not the pcx mark", with(good, [](PcxBytes& f) { f.mark = 0x0b; }).ToBytes(),
         ErrorCode::Corrupt},
        {"version 6", with(good, [](PcxBytes& f) { f.version = 6; }).ToBytes(), ErrorCode::Corrupt},
        {"encoding 2", with(good, [](PcxBytes& f) { f.encoding = 2; }).ToBytes(),
         ErrorCode::Corrupt},
        {"3 bits per pixel", with(good, [](PcxBytes& f) { f.bitsPerPixel = 3; }).ToBytes(),
         ErrorCode::Corrupt},
        {"no planes", with(good, [](PcxBytes& f) { f.planes = 0; }).ToBytes(), ErrorCode::Corrupt},
        {"5 planes", with(good, [](PcxBytes& f) { f.planes = 5; }).ToBytes(), ErrorCode::Corrupt},
        {"window right of its end", with(good, [](PcxBytes& f) { f.xMin = 30; }).ToBytes(),
         ErrorCode::Corrupt},
        {"window below its end", with(good, [](PcxBytes& f) { f.yMin = 11; }).ToBytes(),
         ErrorCode::Corrupt},
        {"lines too short for the width",
         with(good, [](PcxBytes& f) { f.bytesPerLine = 19; }).ToBytes(), ErrorCode::Corrupt},
        {"no bytes per line", with(good, [](PcxBytes& f) { f.bytesPerLine = 0; }).ToBytes(),
         ErrorCode::Corrupt},
        {"8 bits x 2 planes", with(good, [](PcxBytes& f) { f.planes = 2; }).ToBytes(),
         ErrorCode::Unsupported},
        {"2 bits x 4 planes", Pcx(8, 2, 2, 4).ToBytes(), ErrorCode::Unsupported},
        {"40000 x 40000 claim",
         with(good,
              [](PcxBytes& f) {
                  // This case passes a header without a body and still expects TooLarge, so the
                  // size has to be refused before missing data is noticed.
                  f.xMax = f.yMax = 39999;
                  f.bytesPerLine = 40000;
              })
             .Header(),
         ErrorCode::TooLarge},
        {"16000 x 16000 claim, RLE, tiny body", big.Header(), ErrorCode::Truncated},
        {"16000 x 16000 claim, raw, tiny body",
         with(big, [](PcxBytes& f) { f.encoding = 0; }).Header(), ErrorCode::Truncated},
        {"data ends in the last row", good.Cut(good.ToBytes().size() - 1), ErrorCode::Truncated},
        {"raw data ends early", with(good, [](PcxBytes& f) { f.encoding = 0; }).Cut(128 + 599),
         ErrorCode::Truncated},
        {"run overruns its line",
         with(good, [](PcxBytes& f) { f.data = Bytes(10 * 2, 0xff); }).ToBytes(),
         ErrorCode::Corrupt},
        {"run code without its value", with(good, [](PcxBytes& f) { f.data = {0xc2}; }).ToBytes(),
         ErrorCode::Truncated},
    };
    testsupport::ExpectAllRefused(imaging::DecodePcx, cases, "pcx: ");
}

TEST(PcxDecode, NamesTheRowWhereTheDataEnds)
{
    // Lines of 60 different bytes, all coded as they are.
    PcxBytes f = Pcx(20, 10, 8, 3);
    for (Bytes& line : f.lines)
        for (size_t i = 0; i < line.size(); ++i)
            line[i] = uint8_t(i);
    imaging::Image image;
    // The cut leaves 6 whole rows of 60 bytes and 5 bytes of the next. The message counts rows
    // from 1, so this is row 7.
    const imaging::Status s = Decode(f.Cut(128 + 6 * 60 + 5), image);
    EXPECT_EQ(s.Message(), "pcx: image data ends in row 7 of 10");
}

TEST(LooksLikePcx, AcceptsPlausibleHeadersOnly)
{
    // Gives the 128 header bytes alone, which must be enough for a verdict: the accepted cases
    // have no image data either.
    const auto header = [](const std::function<void(PcxBytes&)>& change) {
        PcxBytes f = Pcx(20, 10, 8, 3);
        change(f);
        return f.Header();
    };
    const struct {
        const char* what;
        Bytes bytes;
        bool expected;
    } cases[] = {
        {"24-bit version 5", header([](PcxBytes&) {}), true},
        {"version 0, raw, 1 bit", header([](PcxBytes& f) {
             f.version = 0;
             f.encoding = 0;
             f.bitsPerPixel = 1;
             f.planes = 1;
         }),
         true},
        {"127 bytes", Bytes(127, 0x0a), false},
        {"version 1", header([](PcxBytes& f) { f.version = 1; }), false},
        {"version 6", header([](PcxBytes& f) { f.version = 6; }), false},
        {"encoding 2", header([](PcxBytes& f) { f.encoding = 2; }), false},
        {"16 bits per pixel", header([](PcxBytes& f) { f.bitsPerPixel = 16; }), false},
        {"no planes", header([](PcxBytes& f) { f.planes = 0; }), false},
        {"empty window", header([](PcxBytes& f) { f.xMin = 21; }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(imaging::LooksLikePcx(c.bytes.data(), c.bytes.size()), c.expected);
    }
    const Bytes file = Pcx(4, 4, 8, 3).ToBytes();
    EXPECT_EQ(imaging::DetectType(file.data(), file.size()), imaging::ImageType::Pcx);
}

TEST(PcxEncode, WritesVersion5WithThreeEvenRunCodedPlanes)
{
    imaging::Image image;
    ASSERT_OK(image.Allocate(3, 1, false));
    image.SetPixel(0, 0, {0xc5, 1, 2});
    image.SetPixel(1, 0, {0xc5, 1, 3});
    image.SetPixel(2, 0, {0xc5, 1, 4});
    imaging::MemoryWriter out;
    ASSERT_OK(imaging::EncodePcx(image, {}, out));
    const Bytes& b = out.Bytes();
    // Checked first and with ASSERT, because the lines below read fixed positions. The body is 3
    // bytes for red, 3 for green and 4 for blue.
    ASSERT_EQ(b.size(), 128u + 10u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 16),
              (Bytes{0x0a, 5, 1, 8, 0, 0, 0, 0, 2, 0, 0, 0, 72, 0, 72, 0}));
    EXPECT_EQ(b[65], 3);                 // planes
    EXPECT_EQ(b[66] | (b[67] << 8), 4);  // bytes per line, rounded up to even
    EXPECT_EQ(b[68] | (b[69] << 8), 1);  // colour
    // Red: a run of three 0xc5 and the zero pad; green likewise; blue: bytes below 0xc0 as they
    // are.
    EXPECT_EQ(Bytes(b.begin() + 128, b.end()), (Bytes{0xc3, 0xc5, 0, 0xc3, 1, 0, 2, 3, 4, 0}));
}

TEST(PcxEncode, SplitsLongRunsAndDropsAlpha)
{
    imaging::Image image = testsupport::PatternImage(200, 3, true);
    // A row of 200 equal values needs at least four runs per plane, such as 63 + 63 + 63 + 11, as
    // a run code cannot count beyond 63.
    for (uint32_t x = 0; x < 200; ++x)
        image.SetPixel(x, 1, {7, 7, 7});
    imaging::MemoryWriter out;
    ASSERT_OK(imaging::EncodePcx(image, {}, out));
    imaging::Image back;
    ASSERT_OK(Decode(out.Bytes(), back));
    EXPECT_FALSE(back.HasAlpha());
    // Run-length coding loses nothing, so the colours must come back exactly.
    EXPECT_EQ(testsupport::MaxDifference(image, back, false), 0);
}

TEST(PcxEncode, RefusesWhatThe16BitWindowCannotHold)
{
    imaging::Image image;
    // The last column, 65534, would fit in 16 bits, but the bytes per line rounded up to even
    // would be 65536, which does not.
    ASSERT_OK(image.Allocate(65535, 1, false));
    imaging::MemoryWriter out;
    EXPECT_STATUS(imaging::EncodePcx(image, {}, out), ErrorCode::TooLarge, "pcx: ");
}

}  // namespace
