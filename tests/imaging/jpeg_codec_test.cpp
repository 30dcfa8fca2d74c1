// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG codec: round trips, EXIF orientation, reduced-size decoding and hostile files.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "imaging/exif_orientation.h"
#include "support/bad_files.h"
#include "support/refusing_writer.h"
#include "support/test_data.h"

namespace {

using imaging::ErrorCode;
using imaging::Image;

// A smooth picture, the kind JPEG is made for: gradients plus a gentle wave.
Image SmoothImage(uint32_t width, uint32_t height, bool withAlpha = false)
{
    Image image;
    EXPECT_OK(image.Allocate(width, height, withAlpha));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = image.Row(y) + x * 3;
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 255 / height);
            // The wave swings between 28 and 228, so the cast cannot wrap, and repeats about every
            // 126 pixels.
            p[2] = uint8_t(128 + 100 * std::sin((x + y) * 0.05));
            // Alpha lives in its own plane and leaves the colours untouched, so the same size with
            // and without it gives identical RGB. DropsAlphaAndHonoursTheQuality relies on that.
            if (withAlpha)
                image.AlphaRow(y)[x] = uint8_t(x);
        }
    return image;
}

// Solid 16 x 16 blocks (whole chroma blocks at 4:2:0), each of its own colour, so that a
// block's centre keeps its colour through compression and its position shows every turn.
constexpr uint32_t kBlock = 16;
// On 3 x 2 blocks the values fit in a byte. On 6 x 4 they wrap: block (5, 3) gives 390, 490 and
// -160, stored as 134, 234 and 96. Drawing and checking both call this function, so the wrapped
// values still agree.
imaging::Rgb BlockColour(uint32_t bx, uint32_t by)
{
    return {uint8_t(40 + bx * 70), uint8_t(40 + by * 150), uint8_t(200 - bx * 60 - by * 20)};
}
Image BlockImage(uint32_t blocksAcross, uint32_t blocksDown)
{
    Image image;
    EXPECT_OK(image.Allocate(blocksAcross * kBlock, blocksDown * kBlock, false));
    for (uint32_t y = 0; y < image.Height(); ++y)
        for (uint32_t x = 0; x < image.Width(); ++x)
            image.SetPixel(x, y, BlockColour(x / kBlock, y / kBlock));
    return image;
}

// Tests that compare pixels rely on the default of 90: their error bounds go with that quality.
std::vector<uint8_t> EncodeToBytes(const Image& image, int quality = 90)
{
    imaging::EncodeOptions opt;
    opt.quality = quality;
    imaging::MemoryWriter writer;
    EXPECT_OK(imaging::EncodeJpeg(image, opt, writer));
    return writer.Take();
}

imaging::Status Decode(const std::vector<uint8_t>& bytes, const imaging::DecodeOptions& opt,
                       Image& out)
{
    imaging::ByteReader in(bytes.data(), bytes.size());
    return imaging::DecodeJpeg(in, opt, out);
}

void PutU16(std::vector<uint8_t>& v, uint16_t x, bool bigEndian)
{
    v.push_back(bigEndian ? uint8_t(x >> 8) : uint8_t(x));
    v.push_back(bigEndian ? uint8_t(x) : uint8_t(x >> 8));
}
// The halves swap along with the bytes: 8 comes out as 08 00 00 00 little-endian and 00 00 00 08
// big-endian.
void PutU32(std::vector<uint8_t>& v, uint32_t x, bool bigEndian)
{
    PutU16(v, bigEndian ? uint16_t(x >> 16) : uint16_t(x), bigEndian);
    PutU16(v, bigEndian ? uint16_t(x) : uint16_t(x >> 16), bigEndian);
}

// An EXIF block ("Exif\0\0" + TIFF) whose first directory holds a Make tag and the
// Orientation tag.
std::vector<uint8_t> ExifBlock(uint16_t orientation, bool bigEndian = false)
{
    // Layout by byte offset: TIFF header at 6, entry count at 14, Make at 16, Orientation at 28,
    // next-directory offset at 40, 44 bytes in all. ReadsOnlyAWellFormedTag patches bytes at these
    // places, so a change here must be carried over there.
    std::vector<uint8_t> v = {'E', 'x', 'i', 'f', 0, 0};
    const uint8_t order = bigEndian ? 'M' : 'I';
    v.insert(v.end(), {order, order});
    PutU16(v, 42, bigEndian);
    // TIFF offsets count from the byte-order mark, not from the start of the block, so 8 means
    // byte 14 here.
    PutU32(v, 8, bigEndian);       // first directory right after the header
    PutU16(v, 2, bigEndian);       // two entries
    PutU16(v, 0x010f, bigEndian);  // Make, ASCII, 4 bytes inline
    PutU16(v, 2, bigEndian);
    PutU32(v, 4, bigEndian);
    v.insert(v.end(), {'c', 'a', 'm', 0});
    PutU16(v, 0x0112, bigEndian);  // Orientation, SHORT, 1
    PutU16(v, 3, bigEndian);
    PutU32(v, 1, bigEndian);
    // A SHORT sits in the first two bytes of the four-byte value field in either byte order, so
    // the padding follows it.
    PutU16(v, orientation, bigEndian);
    PutU16(v, 0, bigEndian);
    PutU32(v, 0, bigEndian);  // no next directory
    return v;
}

// The JPEG with an APP1 segment holding `exif` right after its start marker.
std::vector<uint8_t> WithApp1(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& exif)
{
    // The length counts its own two bytes but not the marker: a 44-byte block gives 46. Being 16
    // bits wide, it allows at most 65533 bytes of payload.
    std::vector<uint8_t> segment = {0xff, 0xe1, uint8_t((exif.size() + 2) >> 8),
                                    uint8_t(exif.size() + 2)};
    segment.insert(segment.end(), exif.begin(), exif.end());
    // Goes in past the two-byte start marker, which has to stay first.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Where the frame header's fields start (after FFC0 and the length), or 0.
size_t FindFrameHeader(const std::vector<uint8_t>& jpeg)
{
    // Looks for the baseline marker FFC0, so a progressive file, whose frame starts with FFC2, is
    // not matched by its frame header. Stopping 9 bytes short of the end keeps the precision,
    // height and width fields behind a match inside the vector.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0)
            return i + 4;
    return 0;
}

// Changes the size the header claims and leaves the compressed data as it was, so the two no
// longer agree.
std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height)
{
    const size_t sof = FindFrameHeader(jpeg);
    EXPECT_NE(sof, 0u);
    jpeg[sof + 1] = uint8_t(height >> 8);
    jpeg[sof + 2] = uint8_t(height);
    jpeg[sof + 3] = uint8_t(width >> 8);
    jpeg[sof + 4] = uint8_t(width);
    return jpeg;
}

TEST(JpegCodec, RoundTripStaysWithinTheQuality90Bound)
{
    // 120 rows are seven and a half 16-row blocks, so the padded last block row is measured too.
    const Image original = SmoothImage(160, 120);
    const std::vector<uint8_t> bytes = EncodeToBytes(original);
    Image decoded;
    ASSERT_OK(Decode(bytes, {}, decoded));
    ASSERT_EQ(decoded.Width(), 160u);
    ASSERT_EQ(decoded.Height(), 120u);
    EXPECT_FALSE(decoded.HasAlpha());
    double sum = 0;
    for (uint32_t y = 0; y < 120; ++y)
        for (size_t i = 0; i < original.RowBytes(); ++i)
            sum += std::abs(int(original.Row(y)[i]) - int(decoded.Row(y)[i]));
    // Quality 90 at 4:2:0 on a smooth picture: on average under 1.5 levels a channel, and
    // nowhere more than 12.
    EXPECT_LT(sum / (160.0 * 120 * 3), 1.5);
    EXPECT_LE(testsupport::MaxDifference(original, decoded, false), 12);
}

TEST(JpegCodec, DropsAlphaAndHonoursTheQuality)
{
    // Alpha equals x here, so the left columns are nearly transparent. Comparing with the opaque
    // picture shows that alpha is dropped and not blended into the colours.
    const Image withAlpha = SmoothImage(64, 48, true);
    Image decoded;
    ASSERT_OK(Decode(EncodeToBytes(withAlpha), {}, decoded));
    EXPECT_FALSE(decoded.HasAlpha());
    EXPECT_LE(testsupport::MaxDifference(SmoothImage(64, 48), decoded, false), 12);

    const Image busy = testsupport::PatternImage(64, 48, false);
    EXPECT_LT(EncodeToBytes(busy, 30).size(), EncodeToBytes(busy, 90).size());
    EXPECT_LT(EncodeToBytes(busy, 90).size(), EncodeToBytes(busy, 100).size());
}

TEST(JpegCodec, WritesGreyOneByOneAndWideOddSizes)
{
    // None of these sides is a multiple of 16, so the blocks on the edges need padding: 333 x 17
    // takes 21 x 2 of them.
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{1, 1}, {3, 1}, {1, 37}, {333, 17}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        Image grey;
        ASSERT_OK(grey.Allocate(w, h, false));
        std::memset(grey.Pixels(), 77, grey.RowBytes() * h);
        Image decoded;
        ASSERT_OK(Decode(EncodeToBytes(grey), {}, decoded));
        EXPECT_LE(testsupport::MaxDifference(grey, decoded, false), 2);
    }
}

TEST(JpegCodec, RefusesToWriteNothingOrTooMuchAndReportsARefusingOutput)
{
    imaging::MemoryWriter writer;
    EXPECT_STATUS(imaging::EncodeJpeg(Image(), {}, writer), ErrorCode::Corrupt, "jpeg: ");

    // JPEG keeps each side in 16 bits, so 65535 is the limit. A single row keeps the picture small
    // in memory while its width is past it.
    Image tooWide;
    ASSERT_OK(tooWide.Allocate(70000, 1, false));
    EXPECT_STATUS(imaging::EncodeJpeg(tooWide, {}, writer), ErrorCode::TooLarge, "jpeg: ");

    testsupport::RefusingWriter refusing;
    EXPECT_STATUS(imaging::EncodeJpeg(SmoothImage(300, 300), {}, refusing), ErrorCode::Io,
                  "jpeg: ");
}

// Where output pixel (x, y) comes from in the stored picture (sw x sh) for each orientation.
void StoredPosition(int orientation, uint32_t x, uint32_t y, uint32_t sw, uint32_t sh, uint32_t& sx,
                    uint32_t& sy)
{
    // Turns are checked backwards, by asking where an output pixel was stored. With orientation 6
    // and 48 x 32 stored, output (0, 0) comes from (0, 31), the bottom left, and output (31, 0)
    // from (0, 0): a clockwise quarter turn.
    switch (orientation) {
    case 2:
        sx = sw - 1 - x;
        sy = y;
        break;
    case 3:
        sx = sw - 1 - x;
        sy = sh - 1 - y;
        break;
    case 4:
        sx = x;
        sy = sh - 1 - y;
        break;
    // From 5 to 8 the axes trade places: output x runs along the stored height and output y along
    // the stored width.
    case 5:
        sx = y;
        sy = x;
        break;
    case 6:
        sx = y;
        sy = sh - 1 - x;
        break;
    case 7:
        sx = sw - 1 - y;
        sy = sh - 1 - x;
        break;
    case 8:
        sx = sw - 1 - y;
        sy = x;
        break;
    // Orientation 1 and values outside 1 to 8 leave the picture as stored.
    default:
        sx = x;
        sy = y;
        break;
    }
}

// Checks every block centre of the upright picture against the stored block it came from.
void ExpectBlocksUpright(const Image& image, int orientation, uint32_t blockSize,
                         uint32_t storedWidth, uint32_t storedHeight)
{
    // The stored size is the one after scaling but before turning: 48 x 32 for a 96 x 64 file
    // decoded at half size.
    const bool swap = imaging::OrientationSwapsSides(orientation);
    ASSERT_EQ(image.Width(), swap ? storedHeight : storedWidth);
    ASSERT_EQ(image.Height(), swap ? storedWidth : storedHeight);
    // Centres are sampled because compression and chroma scaling blend colours near block edges.
    for (uint32_t y = blockSize / 2; y < image.Height(); y += blockSize)
        for (uint32_t x = blockSize / 2; x < image.Width(); x += blockSize) {
            uint32_t sx = 0, sy = 0;
            StoredPosition(orientation, x, y, storedWidth, storedHeight, sx, sy);
            // With orientation 6 and 48 x 32 stored, output (8, 8) maps to stored (8, 23), which
            // is block (0, 1) and so colour 40, 190, 180.
            const imaging::Rgb want = BlockColour(sx / blockSize, sy / blockSize);
            const imaging::Rgb got = image.GetPixel(x, y);
            EXPECT_NEAR(got.r, want.r, 6) << "at " << x << "," << y;
            EXPECT_NEAR(got.g, want.g, 6) << "at " << x << "," << y;
            EXPECT_NEAR(got.b, want.b, 6) << "at " << x << "," << y;
        }
}

TEST(JpegOrientation, TurnsThePictureUprightForEveryOrientation)
{
    // Three blocks by two, so a missed swap of sides already shows in the size.
    const std::vector<uint8_t> plain = EncodeToBytes(BlockImage(3, 2));  // 48 x 32
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) +
                         (bigEndian ? " big-endian" : " little-endian"));
            Image image;
            ASSERT_OK(
                Decode(WithApp1(plain, ExifBlock(uint16_t(orientation), bigEndian)), {}, image));
            ExpectBlocksUpright(image, orientation, kBlock, 48, 32);
        }
    }
}

TEST(JpegOrientation, IsLeftAloneWhenNotWanted)
{
    Image image;
    imaging::DecodeOptions opt;
    // The tag says 6, yet the result must match orientation 1 at the stored 48 x 32.
    opt.applyOrientation = false;
    ASSERT_OK(Decode(WithApp1(EncodeToBytes(BlockImage(3, 2)), ExifBlock(6)), opt, image));
    ExpectBlocksUpright(image, 1, kBlock, 48, 32);
}

TEST(JpegOrientation, AppliesAfterAReducedDecodeWithTheBoxTurnedToo)
{
    // 96 x 64 stored, 64 x 96 upright. A 32 x 40 box is filled by the upright picture at
    // a quarter (16 x 24: too small), at a half (32 x 48: wide enough), so a half it is.
    const std::vector<uint8_t> jpeg = WithApp1(EncodeToBytes(BlockImage(6, 4)), ExifBlock(6));
    imaging::DecodeOptions opt;
    opt.minWidth = 32;
    opt.minHeight = 40;
    Image image;
    ASSERT_OK(Decode(jpeg, opt, image));
    // Half scale turns the 16-pixel blocks into 8-pixel ones, and the stored size passed here is
    // halved to match.
    ExpectBlocksUpright(image, 6, kBlock / 2, 48, 32);
}

TEST(JpegReducedDecode, PicksTheSmallestScaleThatStillFillsTheBox)
{
    // A scale fills the box once one side reaches it, and the results run from full size down
    // through a half and a quarter to an eighth. For 400 x 300 into 100 x 80, a quarter gives 100
    // x 75 and its width is enough; an eighth gives 50 x 38, where neither side is. Sides round
    // up, so 401 x 301 at an eighth is 51 x 38.
    const struct {
        uint32_t width, height, boxWidth, boxHeight, expectWidth, expectHeight;
    } cases[] = {
        {400, 300, 0, 0, 400, 300},     // no box: full size
        {400, 300, 100, 0, 400, 300},   // half a box: full size
        {400, 300, 100, 80, 100, 75},   // a quarter reaches the box's width
        {300, 400, 100, 80, 75, 100},   // a quarter reaches the box's height
        {400, 300, 101, 80, 200, 150},  // a quarter falls one pixel short
        {400, 300, 1, 1, 50, 38},       // an eighth, rounded up
        {401, 301, 1, 1, 51, 38},      {400, 300, 800, 600, 400, 300},  // never enlarged
        {1000, 100, 100, 80, 125, 13},  // a long strip limited by its width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " into " +
                     std::to_string(c.boxWidth) + " x " + std::to_string(c.boxHeight));
        Image original;
        ASSERT_OK(original.Allocate(c.width, c.height, false));
        std::memset(original.Pixels(), 90, original.RowBytes() * c.height);
        imaging::DecodeOptions opt;
        opt.minWidth = c.boxWidth;
        opt.minHeight = c.boxHeight;
        Image image;
        ASSERT_OK(Decode(EncodeToBytes(original), opt, image));
        EXPECT_EQ(image.Width(), c.expectWidth);
        EXPECT_EQ(image.Height(), c.expectHeight);
        EXPECT_NEAR(image.GetPixel(image.Width() / 2, image.Height() / 2).g, 90, 2);
    }
}

TEST(ExifOrientation, ReadsOnlyAWellFormedTag)
{
    // Little-endian by default, so the low byte of a field comes first in the patches below.
    std::vector<uint8_t> good = ExifBlock(6);
    std::vector<uint8_t> pastEnd = good;
    // The offset becomes 240, while the TIFF part is 38 bytes long.
    pastEnd[6 + 4] = 0xf0;  // first directory offset far beyond the block
    std::vector<uint8_t> hugeCount = good;
    hugeCount[6 + 8] = 0xff;  // 65535 entries claimed in a block of a few bytes
    hugeCount[6 + 9] = 0xff;
    // 28 bytes are left, which hold the Make entry whole, so a reader going by the count would run
    // off the end looking for Orientation.
    hugeCount.resize(6 + 8 + 2 + 12);  // and the Orientation entry cut away
    std::vector<uint8_t> wrongType = good;
    wrongType[6 + 10 + 12 + 2] = 7;  // UNDEFINED instead of SHORT
    std::vector<uint8_t> cutValue = good;
    // 37 bytes are left: the entry's value starts at byte 36, so one byte of the SHORT remains.
    cutValue.resize(6 + 10 + 12 + 8 + 1);
    std::vector<uint8_t> notExif = good;
    notExif[0] = 'X';
    std::vector<uint8_t> badMagic = good;
    badMagic[6 + 2] = 43;

    // A tag that cannot be read, or whose value is outside 1 to 8, counts as 1, the picture as
    // stored, and not as an error.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int expected;
    } cases[] = {
        {"little-endian", good, 6},
        {"big-endian", ExifBlock(8, true), 8},
        {"value 0", ExifBlock(0), 1},
        {"value 9", ExifBlock(9), 1},
        {"directory past the end", pastEnd, 1},
        {"entry count beyond the block", hugeCount, 1},
        {"wrong type", wrongType, 1},
        {"value cut off", cutValue, 1},
        {"not EXIF", notExif, 1},
        {"not TIFF", badMagic, 1},
        {"empty", {}, 1},
        {"only the identifier", {'E', 'x', 'i', 'f', 0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // For an empty vector data() may be null, so the reader must check the size before it
        // reads.
        EXPECT_EQ(imaging::ReadExifOrientation(c.bytes.data(), c.bytes.size()), c.expected);
    }
}

TEST(JpegDecode, RefusesDamagedFilesWithAReason)
{
    const std::vector<uint8_t> good = EncodeToBytes(SmoothImage(64, 64));
    std::vector<uint8_t> twelveBit = good;
    // The sample precision is the first field of the frame header; the compressed data stays as it
    // was.
    twelveBit[FindFrameHeader(twelveBit)] = 12;
    std::vector<uint8_t> garbage = {0xff, 0xd8, 0xff};
    for (int i = 0; i < 200; ++i)
        garbage.push_back(uint8_t(i * 37 + 11));

    // The two large claims are told apart by their codes: 65535 x 65535, about 4.29 billion
    // pixels, is refused for its size, while 10000 x 10000 is expected to get past that limit and
    // fail for lack of data.
    const std::vector<testsupport::BadFileCase> cases = {
        {"empty file", {}, ErrorCode::Truncated},
        {"start marker only", {0xff, 0xd8}, ErrorCode::Truncated},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 100),
         ErrorCode::Truncated},
        {"cut in the image data", std::vector<uint8_t>(good.begin(), good.end() - 200),
         ErrorCode::Truncated},
        {"garbage after the signature", garbage, ErrorCode::Corrupt},
        {"not a JPEG at all", {'h', 'e', 'l', 'l', 'o'}, ErrorCode::Corrupt},
        {"65535 x 65535 claim", WithFrameSize(good, 65535, 65535), ErrorCode::TooLarge},
        {"10000 x 10000 in a small file", WithFrameSize(good, 10000, 10000), ErrorCode::Truncated},
        {"zero width", WithFrameSize(good, 0, 64), ErrorCode::Corrupt},
        {"12-bit samples", twelveBit, ErrorCode::Unsupported},
    };
    testsupport::ExpectAllRefused(imaging::DecodeJpeg, cases, "jpeg: ");
}

// A 32 x 16 progressive JPEG (10 scans, quality 90) of a vertical gradient: row y is
// R = 255 - 17y, G = 0, B = 17y. Our encoder writes only baseline files.
const std::vector<uint8_t> kProgressiveGradient = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03,
    0x03, 0x03, 0x03, 0x04, 0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07,
    0x07, 0x06, 0x08, 0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d, 0x0e, 0x12, 0x10, 0x0d,
    0x0e, 0x11, 0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10, 0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0c, 0x0f,
    0x17, 0x18, 0x16, 0x14, 0x18, 0x12, 0x14, 0x15, 0x14, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x03, 0x04,
    0x04, 0x05, 0x04, 0x05, 0x09, 0x05, 0x05, 0x09, 0x14, 0x0d, 0x0b, 0x0d, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0xff, 0xc2,
    0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x20, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xff, 0xc4, 0x00, 0x16, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x07, 0xff, 0xc4, 0x00, 0x16, 0x01, 0x01, 0x01,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06,
    0x07, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x10, 0x03, 0x10, 0x00, 0x00, 0x01, 0xca,
    0xd3, 0xcb, 0x8d, 0x1e, 0x85, 0x3c, 0x3f, 0xff, 0xc4, 0x00, 0x15, 0x10, 0x01, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0xff, 0xda,
    0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x05, 0x02, 0xba, 0xeb, 0xae, 0xba, 0xeb, 0xae, 0xff, 0xc4,
    0x00, 0x16, 0x11, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x16, 0x62, 0xff, 0xda, 0x00, 0x08, 0x01, 0x03, 0x01, 0x01, 0x3f, 0x01,
    0x6d, 0xa1, 0xb6, 0x8f, 0xff, 0xc4, 0x00, 0x16, 0x11, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x16, 0x62, 0xff, 0xda, 0x00, 0x08,
    0x01, 0x02, 0x01, 0x01, 0x3f, 0x01, 0x4b, 0x91, 0x2e, 0x4f, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30,
    0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x06, 0x3f, 0x02, 0x0f, 0xff, 0xc4, 0x00, 0x15, 0x10,
    0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x71, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3f, 0x21, 0xa5, 0x29, 0x4a, 0x52,
    0x94, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0xcb,
    0x2f, 0xff, 0xc4, 0x00, 0x16, 0x11, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0xf0, 0xff, 0xda, 0x00, 0x08, 0x01, 0x03, 0x01,
    0x01, 0x3f, 0x10, 0x86, 0x43, 0x3f, 0xff, 0xc4, 0x00, 0x16, 0x11, 0x00, 0x03, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0xf0, 0xff, 0xda,
    0x00, 0x08, 0x01, 0x02, 0x01, 0x01, 0x3f, 0x10, 0x94, 0x4a, 0x3f, 0xff, 0xc4, 0x00, 0x16, 0x10,
    0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x11, 0x00, 0x20, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3f, 0x10, 0x30, 0xc3, 0x0e,
    0x55, 0x5f, 0xff, 0xd9,
};
// A byte position in the array above. If the array is regenerated this has to be found again,
// because the cut must fall on the boundary of a scan.
const size_t kProgressiveThirdScan = 310;  // where its third scan starts

TEST(JpegDecode, ReadsProgressiveFilesAndRefusesOneWithScansMissing)
{
    Image image;
    ASSERT_OK(Decode(kProgressiveGradient, {}, image));
    ASSERT_EQ(image.Width(), 32u);
    ASSERT_EQ(image.Height(), 16u);
    // Steps of 7 land on different columns within the 8-pixel blocks. At row 15 the expected
    // colour is 0, 0, 255.
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 32; x += 7) {
            const imaging::Rgb got = image.GetPixel(x, y);
            EXPECT_NEAR(got.r, 255 - 17 * int(y), 12) << x << "," << y;
            EXPECT_NEAR(got.g, 0, 12) << x << "," << y;
            EXPECT_NEAR(got.b, 17 * int(y), 12) << x << "," << y;
        }
    // Cut where a scan begins: everything read so far is sound, yet the picture is not whole.
    const std::vector<uint8_t> cut(kProgressiveGradient.begin(),
                                   kProgressiveGradient.begin() + kProgressiveThirdScan);
    // Progressive scans refine the whole picture, so a few of them can already yield a full-size
    // image. The decoder has to notice that the rest is absent and not return the rough version.
    EXPECT_STATUS(Decode(cut, {}, image), ErrorCode::Truncated, "jpeg: data ends early");
    // The image still held the picture decoded above, so a failed decode has to clear it and not
    // just leave it alone.
    EXPECT_FALSE(image.IsValid());
}

TEST(JpegDecode, KeepsThePixelCapBeforeAllocating)
{
    imaging::DecodeOptions opt;
    // One row short of the 64 x 64 picture: 4032 against 4096 pixels.
    opt.maxPixels = 64 * 63;
    Image image;
    EXPECT_STATUS(Decode(EncodeToBytes(SmoothImage(64, 64)), opt, image), ErrorCode::TooLarge,
                  "jpeg: ");
    EXPECT_FALSE(image.IsValid());
}

TEST(JpegDecode, ToleratesDamageAfterTheLastRow)
{
    std::vector<uint8_t> bytes = EncodeToBytes(SmoothImage(64, 64));
    // Both damaged files still hold the whole picture, unlike the cut of 200 bytes in
    // RefusesDamagedFilesWithAReason, which reaches into the image data.
    bytes.resize(bytes.size() - 2);  // no end marker
    Image image;
    EXPECT_OK(Decode(bytes, {}, image));
    bytes.insert(bytes.end(), {0xff, 0x12, 0x34, 0x00});  // junk where the end marker was
    EXPECT_OK(Decode(bytes, {}, image));
}

}  // namespace
