// SPDX-License-Identifier: GPL-3.0-or-later
// The TIFF decoder and encoder: round trips, sample layouts, orientation and damaged files.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "support/bad_files.h"
#include "support/test_data.h"

namespace {

using imaging::ErrorCode;

// A little-endian TIFF with one uncompressed strip, written byte by byte so that every field
// can be set to what a test needs, including values no writer would produce.
struct TiffSpec {
    // The defaults describe a 2 x 2 RGB picture, which needs 12 strip bytes. Build does not
    // compare the strip with these fields, so a test can claim more pixels than it stores.
    uint32_t width = 2;
    uint32_t height = 2;
    // Build repeats this value for each sample, so samples of different depths in one pixel cannot
    // be described.
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 3;
    uint16_t photometric = 2;  // RGB
    uint16_t orientation = 0;  // 0: no Orientation tag
    std::vector<uint16_t> extraSamples;
    std::vector<uint16_t> colourMap;  // red, green and blue tables one after the other
    std::vector<uint8_t> strip;       // the pixel bytes
};

// Lays the file out as an 8-byte header, the directory, the values too long for their entries, and
// last the strip. It keeps no state between calls.
class TiffBuilder {
public:
    std::vector<uint8_t> Build(const TiffSpec& spec)
    {
        struct Entry {
            uint16_t tag, type;
            uint32_t count;
            std::vector<uint8_t> value;  // little-endian bytes
        };
        // Entries are written in the order they are added, and TIFF wants them sorted by tag, so a
        // new one must go in at its number. One added before tag 273 also moves StripOffsets away
        // from the place patched below.
        std::vector<Entry> entries;
        auto shorts = [](const std::vector<uint16_t>& v) {
            std::vector<uint8_t> b;
            for (uint16_t s : v) {
                b.push_back(uint8_t(s));
                b.push_back(uint8_t(s >> 8));
            }
            return b;
        };
        auto longs = [](uint32_t v) {
            return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                                        uint8_t(v >> 24)};
        };
        entries.push_back({256, 4, 1, longs(spec.width)});
        entries.push_back({257, 4, 1, longs(spec.height)});
        // One 16-bit depth per sample: a single one fits inside the entry, while the three of an
        // RGB picture take six bytes and go to the extra area.
        entries.push_back(
            {258, 3, spec.samplesPerPixel,
             shorts(std::vector<uint16_t>(spec.samplesPerPixel, spec.bitsPerSample))});
        entries.push_back({259, 3, 1, shorts({1})});
        entries.push_back({262, 3, 1, shorts({spec.photometric})});
        entries.push_back({273, 4, 1, longs(0)});  // patched below
        if (spec.orientation != 0)
            entries.push_back({274, 3, 1, shorts({spec.orientation})});
        entries.push_back({277, 3, 1, shorts({spec.samplesPerPixel})});
        // RowsPerStrip equals the height, which is what makes the file a single strip.
        entries.push_back({278, 4, 1, longs(spec.height)});
        // The true size of the strip, even where width and height ask for more; the test of a
        // strip shorter than its rows relies on it.
        entries.push_back({279, 4, 1, longs(uint32_t(spec.strip.size()))});
        if (!spec.colourMap.empty())
            entries.push_back({320, 3, uint32_t(spec.colourMap.size()), shorts(spec.colourMap)});
        if (!spec.extraSamples.empty())
            entries.push_back(
                {338, 3, uint32_t(spec.extraSamples.size()), shorts(spec.extraSamples)});

        // Two bytes of count, 12 per entry and four for the next directory's offset. The default
        // picture has nine entries, so 114 bytes: extra values start at 122 and, after six bytes
        // of sample depths, the strip at 128.
        const uint32_t ifdSize = 2 + uint32_t(entries.size()) * 12 + 4;
        uint32_t extraAt = 8 + ifdSize;
        std::vector<uint8_t> extra;
        std::vector<uint8_t> ifd = {uint8_t(entries.size()), uint8_t(entries.size() >> 8)};
        for (const Entry& e : entries) {
            for (uint8_t b : shorts({e.tag, e.type}))
                ifd.push_back(b);
            for (uint8_t b : longs(e.count))
                ifd.push_back(b);
            std::vector<uint8_t> field = e.value;
            // An entry has four bytes for its value. Longer values go to the extra area and the
            // entry holds their offset from the start of the file instead.
            if (field.size() > 4) {
                const uint32_t at = extraAt + uint32_t(extra.size());
                extra.insert(extra.end(), field.begin(), field.end());
                field = longs(at);
            }
            // Short values sit at the start of the field, with zeros after them.
            field.resize(4, 0);
            ifd.insert(ifd.end(), field.begin(), field.end());
        }
        for (int i = 0; i < 4; ++i)
            ifd.push_back(0);  // no next directory
        // Known only now that every long value has its place, which is why the StripOffsets entry
        // was filled with 0 at first.
        const uint32_t stripAt = extraAt + uint32_t(extra.size());
        // Patch StripOffsets, the sixth entry: 2 count bytes, then 12 per entry, value at 8.
        const std::vector<uint8_t> offset = longs(stripAt);
        // Byte 70 of the directory. The Orientation entry comes after this one, so leaving it out
        // does not move the place.
        std::memcpy(&ifd[2 + 5 * 12 + 8], offset.data(), 4);

        // The fixed 8 here and the 8 in extraAt are the same header length and must agree.
        std::vector<uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};  // directory at 8
        bytes.reserve(bytes.size() + ifd.size() + extra.size() + spec.strip.size());
        bytes.insert(bytes.end(), ifd.begin(), ifd.end());
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        bytes.insert(bytes.end(), spec.strip.begin(), spec.strip.end());
        return bytes;
    }
};

std::vector<uint8_t> TiffBytes(const TiffSpec& spec)
{
    return TiffBuilder().Build(spec);
}

// Returns the status unchecked, so that tests of refusals can use it as well as those that expect
// a picture.
imaging::Status Decode(const std::vector<uint8_t>& bytes, imaging::Image& image,
                       const imaging::DecodeOptions& opt = {})
{
    imaging::ByteReader in(bytes.data(), bytes.size());
    return imaging::DecodeTiff(in, opt, image);
}

std::vector<uint8_t> Encode(const imaging::Image& image, uint16_t compression)
{
    using Compression = imaging::EncodeOptions::TiffCompression;
    imaging::EncodeOptions opt;
    // The numbers are the values of TIFF's Compression tag: 1 for none, 5 for LZW, 8 for Deflate.
    // Any other number would end up as None, so the check below fails the test instead of letting
    // it pass on the wrong compression.
    opt.tiffCompression = compression == 5   ? Compression::Lzw
                          : compression == 8 ? Compression::Deflate
                                             : Compression::None;
    EXPECT_TRUE(compression == 1 || compression == 5 || compression == 8);
    imaging::MemoryWriter out;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function has one to return.
    EXPECT_OK(imaging::EncodeTiff(image, opt, out));
    return out.Take();
}

TEST(TiffEncode, RoundTripsExactlyWithEachCompressionWithAndWithoutAlpha)
{
    for (uint16_t compression : {1, 5, 8}) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE("compression " + std::to_string(compression) +
                         (alpha ? " with alpha" : " without alpha"));
            // 300 x 250 spans several strips of about 64 KiB.
            const imaging::Image source = testsupport::PatternImage(300, 250, alpha);
            imaging::Image decoded;
            // The rows take 225000 bytes without alpha and 300000 with it, so strip offsets and
            // the shorter last strip are exercised too.
            ASSERT_OK(Decode(Encode(source, compression), decoded));
            EXPECT_EQ(decoded.HasAlpha(), alpha);
            EXPECT_EQ(testsupport::MaxDifference(source, decoded, true), 0);
        }
    }
}

TEST(TiffEncode, CompressesWhenAsked)
{
    imaging::Image flat;
    ASSERT_OK(flat.Allocate(200, 100, false));
    // One value throughout is the easiest input for both compressors, so a tenfold gain is a
    // modest demand. The plain file holds at least the 60000 pixel bytes.
    std::memset(flat.Pixels(), 90, flat.RowBytes() * flat.Height());
    const size_t plain = Encode(flat, 1).size();
    EXPECT_GE(plain, 200u * 100 * 3);
    EXPECT_LT(Encode(flat, 5).size() * 10, plain);
    EXPECT_LT(Encode(flat, 8).size() * 10, plain);
}

TEST(TiffEncode, RefusesACompressionItDoesNotWriteAndAnEmptyPicture)
{
    imaging::MemoryWriter out;
    imaging::EncodeOptions opt;
    // A value outside the named ones must be refused, not written as some default compression.
    opt.tiffCompression = static_cast<imaging::EncodeOptions::TiffCompression>(99);
    EXPECT_STATUS(imaging::EncodeTiff(testsupport::PatternImage(4, 4, false), opt, out),
                  ErrorCode::Unsupported, "tiff: ");
    EXPECT_STATUS(imaging::EncodeTiff(imaging::Image(), {}, out), ErrorCode::Corrupt, "tiff: ");
}

TEST(TiffDecode, ExpandsGreyPaletteCmykAndAlphaLayoutsToEightBitRgb)
{
    // Each row starts on a new byte, so two 1-bit pixels use the top two bits and the rest is
    // padding. 0x80 reads as 1, 0, which is black, white.
    TiffSpec whiteIsZero;  // 1-bit min-is-white: bits 1,0 then 0,1
    whiteIsZero.photometric = 0;
    whiteIsZero.bitsPerSample = 1;
    whiteIsZero.samplesPerPixel = 1;
    whiteIsZero.strip = {0x80, 0x40};

    // Two pixels to a byte, the high half first. Widening multiplies by 17: 5 becomes 85 and 10
    // becomes 170.
    TiffSpec grey4;  // 4-bit: 0, 15, 5, 10
    grey4.photometric = 1;
    grey4.bitsPerSample = 4;
    grey4.samplesPerPixel = 1;
    grey4.strip = {0x0f, 0x5a};

    // The low byte is dropped without rounding: 0x12ff gives 0x12 and 0x0034 gives 0.
    TiffSpec grey16;  // native little-endian 16-bit samples keep their high byte
    grey16.photometric = 1;
    grey16.bitsPerSample = 16;
    grey16.samplesPerPixel = 1;
    grey16.strip = {0xff, 0x12, 0x00, 0xff, 0x34, 0x00, 0x00, 0x80};

    // Indices are packed from the top bits: 0x10 is 0, 1 and 0xb0 is 2, 3. Entry 2 takes the high
    // bytes of 0x1234, 0x5600 and 0x7800, giving 0x12, 0x56, 0x78.
    TiffSpec palette;  // 2-bit indices into a 16-bit colour map
    palette.photometric = 3;
    palette.bitsPerSample = 2;
    palette.samplesPerPixel = 1;
    palette.colourMap = {0xff00, 0x0000, 0x1234, 0xffff,   // red
                         0x0000, 0xff00, 0x5600, 0xffff,   // green
                         0x0000, 0x0000, 0x7800, 0xffff};  // blue
    palette.strip = {0x10, 0xb0};                          // 0,1 then 2,3

    // Each colour is multiplied by 255 / alpha and cut to a whole number: 100 at alpha 200 is
    // 127.5 and gives 127. The third pixel has alpha 0, where there is nothing to divide by, and
    // must come out black.
    TiffSpec associated;  // premultiplied alpha is undone
    associated.samplesPerPixel = 4;
    associated.extraSamples = {1};
    associated.strip = {100, 50, 0, 200, 10, 20, 30, 255, 0, 0, 0, 0, 64, 32, 16, 128};

    // The last pixel shows the rounding to nearest: its channels work out as 163.2, 122.4 and 81.6
    // and become 163, 122 and 82. The fourth sample is ink and must not turn into an alpha plane.
    TiffSpec cmyk;  // naive conversion: R = (255 - C)(255 - K) / 255
    cmyk.photometric = 5;
    cmyk.samplesPerPixel = 4;
    cmyk.strip = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 51, 102, 153, 51};

    const struct {
        const char* what;
        TiffSpec spec;
        std::vector<uint8_t> rgb;    // 2 x 2 pixels, rows top-down
        std::vector<uint8_t> alpha;  // empty: opaque, no alpha plane
    } cases[] = {
        {"1-bit min-is-white", whiteIsZero, {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}, {}},
        {"4-bit grey", grey4, {0, 0, 0, 255, 255, 255, 85, 85, 85, 170, 170, 170}, {}},
        {"16-bit grey",
         grey16,
         {0x12, 0x12, 0x12, 0xff, 0xff, 0xff, 0, 0, 0, 0x80, 0x80, 0x80},
         {}},
        {"2-bit palette", palette, {255, 0, 0, 0, 255, 0, 0x12, 0x56, 0x78, 255, 255, 255}, {}},
        {"associated alpha",
         associated,
         {127, 63, 0, 10, 20, 30, 0, 0, 0, 127, 63, 31},
         {200, 255, 0, 128}},
        {"cmyk", cmyk, {255, 255, 255, 0, 255, 255, 0, 0, 0, 163, 122, 82}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        imaging::Image image;
        ASSERT_OK(Decode(TiffBytes(c.spec), image));
        ASSERT_EQ(image.Width(), 2u);
        ASSERT_EQ(image.Height(), 2u);
        // Twelve bytes from the start cover both rows, which relies on rows lying without padding
        // between them; the alpha comparison below does the same with four.
        EXPECT_EQ(std::vector<uint8_t>(image.Pixels(), image.Pixels() + 12), c.rgb);
        ASSERT_EQ(image.HasAlpha(), !c.alpha.empty());
        if (image.HasAlpha()) {
            EXPECT_EQ(std::vector<uint8_t>(image.AlphaRow(0), image.AlphaRow(0) + 4), c.alpha);
        }
    }
}

TEST(TiffDecode, TurnsPicturesUprightAsTheOrientationTagSays)
{
    // Where stored row 0 and stored column 0 appear in the upright picture, as the TIFF
    // Orientation values describe them.
    enum Side { Top, Bottom, Left, Right };
    const struct {
        uint16_t value;
        Side rowZero, columnZero;
    } orientations[] = {
        {1, Top, Left}, {2, Top, Right}, {3, Bottom, Right}, {4, Bottom, Left},
        {5, Left, Top}, {6, Right, Top}, {7, Right, Bottom}, {8, Left, Bottom},
    };
    const uint32_t w = 3, h = 2;
    TiffSpec spec;
    spec.width = w;
    spec.height = h;
    spec.samplesPerPixel = 1;
    spec.photometric = 1;
    // Six different values, so a pixel that lands in the wrong place cannot pass for its
    // neighbour.
    spec.strip = {10, 20, 30, 40, 50, 60};
    for (const auto& o : orientations) {
        SCOPED_TRACE("orientation " + std::to_string(o.value));
        spec.orientation = o.value;
        imaging::Image image;
        ASSERT_OK(Decode(TiffBytes(spec), image));
        // Values 5 to 8 put stored rows into upright columns, so width and height change places.
        const bool turned = o.rowZero == Left || o.rowZero == Right;
        ASSERT_EQ(image.Width(), turned ? h : w);
        ASSERT_EQ(image.Height(), turned ? w : h);
        for (uint32_t sy = 0; sy < h; ++sy) {
            for (uint32_t sx = 0; sx < w; ++sx) {
                uint32_t x = 0, y = 0;
                if (!turned) {
                    y = o.rowZero == Top ? sy : h - 1 - sy;
                    x = o.columnZero == Left ? sx : w - 1 - sx;
                } else {
                    // Orientation 6, with row 0 at the right and column 0 at the top, sends stored
                    // (0,0) to upright (1,0) and stored (2,1) to (0,2).
                    x = o.rowZero == Left ? sy : h - 1 - sy;
                    y = o.columnZero == Top ? sx : w - 1 - sx;
                }
                EXPECT_EQ(image.GetPixel(x, y).r, spec.strip[sy * w + sx])
                    << "stored " << sx << "," << sy;
            }
        }
        // The same file with the tag ignored must keep its stored size, and its second sample, 20,
        // must stay at (1,0) for each orientation.
        imaging::DecodeOptions stored;
        stored.applyOrientation = false;
        ASSERT_OK(Decode(TiffBytes(spec), image, stored));
        EXPECT_EQ(image.Width(), w);
        EXPECT_EQ(image.GetPixel(1, 0).r, 20);
    }
}

TEST(TiffDecode, RefusesDamagedHeadersWithAReason)
{
    TiffSpec good;
    // Exactly the 12 bytes that 2 x 2 RGB needs, so each case below fails for the one thing it
    // changes.
    good.strip.assign(12, 7);
    const std::vector<uint8_t> bytes = TiffBytes(good);
    auto cut = [&](size_t n) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + n); };
    TiffSpec zeroWidth = good;
    zeroWidth.width = 0;
    TiffSpec huge = good;
    // The product, ten thousand million pixels, does not fit in 32 bits, so the size check must
    // not wrap round.
    huge.width = huge.height = 100000;
    TiffSpec tallAndShort = good;  // within the cap, but the strip holds 12 bytes
    // The rows now need 6000 bytes.
    tallAndShort.height = 1000;
    std::vector<uint8_t> farDirectory = bytes;
    // Bytes 4 to 7 hold the directory's offset, low byte first; 8 becomes 0x7f0000f0, far beyond
    // the file.
    farDirectory[4] = 0xf0;
    farDirectory[7] = 0x7f;
    // The codes differ by what is lost: a cut at 20 leaves the directory without one full entry
    // and counts as Corrupt, while a cut that takes five of the 12 pixel bytes counts as
    // Truncated.
    const std::vector<testsupport::BadFileCase> cases = {
        {"empty file", {}, ErrorCode::Truncated},
        {"header cut short", cut(6), ErrorCode::Truncated},
        {"directory cut short", cut(20), ErrorCode::Corrupt},
        {"pixels cut short", cut(bytes.size() - 5), ErrorCode::Truncated},
        {"directory past the end", farDirectory, ErrorCode::Corrupt},
        {"zero width", TiffBytes(zeroWidth), ErrorCode::Corrupt},
        {"100000 x 100000 claim", TiffBytes(huge), ErrorCode::TooLarge},
        {"strip shorter than the rows", TiffBytes(tallAndShort), ErrorCode::Truncated},
        {"garbage after the signature",
         {'I', 'I', 42, 0, 'n', 'o', 'p', 'e', 1, 2, 3},
         ErrorCode::Corrupt},
    };
    testsupport::ExpectAllRefused(imaging::DecodeTiff, cases, "tiff: ");
}

TEST(TiffDecode, RefusesAPictureAboveTheCallersPixelCap)
{
    imaging::DecodeOptions opt;
    // The file is sound and has 200 pixels, so the caller's limit is the only reason to refuse it.
    opt.maxPixels = 100;
    imaging::Image image;
    EXPECT_STATUS(Decode(Encode(testsupport::PatternImage(20, 10, false), 1), image, opt),
                  ErrorCode::TooLarge, "tiff: ");
}

}  // namespace
