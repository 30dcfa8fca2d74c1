// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG codec: exact round trips, what it writes, and hostile files.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "support/bad_files.h"
#include "support/refusing_writer.h"
#include "support/test_data.h"

namespace {

using imaging::ErrorCode;
using imaging::Image;

// Checks the PNG encoder and decoder wholly in memory. Pictures from the test support are encoded
// first, and their bytes are either decoded again and compared, or taken apart by SplitChunks,
// altered chunk by chunk and put together by JoinChunks. Since JoinChunks works out lengths and
// CRCs afresh, a spoiled file carries just the damage its test intends, and the decoder's error
// code can be tied to it. Damage to a length field has to be done on the joined bytes, after that
// step.
std::vector<uint8_t> EncodeToBytes(const Image& image, int level = -1)
{
    imaging::EncodeOptions opt;
    opt.pngLevel = level;
    imaging::MemoryWriter writer;
    EXPECT_OK(imaging::EncodePng(image, opt, writer));
    return writer.Take();
}

imaging::Status Decode(const std::vector<uint8_t>& bytes, Image& out,
                       const imaging::DecodeOptions& opt = {})
{
    imaging::ByteReader in(bytes.data(), bytes.size());
    return imaging::DecodePng(in, opt, out);
}

// CRC-32 as PNG defines it, one bit at a time with the reflected polynomial: the register starts
// as all ones and is inverted at the end. The four letters IEND alone, for example, give
// 0xae426082, the CRC that closes a normal PNG.
uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in just when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
    // Makes JoinChunks write a CRC that does not match. The default lets a Chunk be written with
    // its type and data alone.
    bool badCrc = false;
};

// Splits a PNG into its chunks (the signature is left out).
std::vector<Chunk> SplitChunks(const std::vector<uint8_t>& png)
{
    std::vector<Chunk> chunks;
    size_t pos = 8;
    // A chunk takes at least 12 bytes: 4 of length, 4 of type and 4 of CRC. The length is not
    // compared with the bytes left, so the input must be a whole PNG, such as a fresh encoding.
    while (pos + 12 <= png.size()) {
        const uint32_t length =
            uint32_t(png[pos] << 24 | png[pos + 1] << 16 | png[pos + 2] << 8 | png[pos + 3]);
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        c.data.assign(png.begin() + pos + 8, png.begin() + pos + 8 + length);
        chunks.push_back(c);
        // Steps over the stored CRC too, which is not kept.
        pos += 12 + length;
    }
    return chunks;
}

// Joins chunks into a PNG with correct CRCs, except where a chunk asks for a bad one.
std::vector<uint8_t> JoinChunks(const std::vector<Chunk>& chunks)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const Chunk& c : chunks) {
        const uint32_t length = uint32_t(c.data.size());
        png.insert(png.end(), {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                               uint8_t(length)});
        // An index rather than a pointer, because the inserts below may move the buffer. The CRC
        // covers type and data but not the length, so it starts here.
        const size_t typeAt = png.size();
        png.insert(png.end(), c.type.begin(), c.type.end());
        png.insert(png.end(), c.data.begin(), c.data.end());
        uint32_t crc = Crc32(&png[typeAt], png.size() - typeAt);
        if (c.badCrc)
            crc ^= 1;
        png.insert(png.end(),
                   {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    }
    return png;
}

// Takes the chunks by value, so the caller's good set stays usable for other cases. The first
// chunk must be IHDR, whose data opens with width and height, 4 bytes each, high byte first: 10000
// becomes 0, 0, 0x27, 0x10.
std::vector<Chunk> WithIhdrSize(std::vector<Chunk> chunks, uint32_t width, uint32_t height)
{
    std::vector<uint8_t>& d = chunks.at(0).data;
    for (int i = 0; i < 4; ++i) {
        d[i] = uint8_t(width >> (24 - 8 * i));
        d[4 + i] = uint8_t(height >> (24 - 8 * i));
    }
    return chunks;
}

TEST(PngCodec, RoundTripsExactlyWithAndWithoutAlphaAtEveryLevel)
{
    for (bool withAlpha : {false, true}) {
        const Image original = testsupport::PatternImage(67, 41, withAlpha);
        for (int level : {-1, 0, 1, 6, 9}) {
            SCOPED_TRACE(std::string(withAlpha ? "RGBA" : "RGB") + " level " +
                         std::to_string(level));
            Image decoded;
            ASSERT_OK(Decode(EncodeToBytes(original, level), decoded));
            // Checked in both directions: an RGB picture must not come back with an alpha plane,
            // nor an RGBA one without it.
            EXPECT_EQ(decoded.HasAlpha(), withAlpha);
            EXPECT_EQ(testsupport::MaxDifference(original, decoded, true), 0);
        }
    }
}

TEST(PngCodec, WritesRgbOrRgbaByTheAlphaPlane)
{
    // IHDR's colour type byte: 2 RGB, 6 RGBA; the bit depth is 8 either way.
    const std::vector<uint8_t> rgb = EncodeToBytes(testsupport::PatternImage(5, 3, false));
    const std::vector<uint8_t> rgba = EncodeToBytes(testsupport::PatternImage(5, 3, true));
    // Offset 24 is 8 bytes of signature, 4 of length, 4 of type, then 4 each of width and height;
    // the colour type follows at 25.
    EXPECT_EQ(rgb.at(24), 8);
    EXPECT_EQ(rgb.at(25), 2);
    EXPECT_EQ(rgba.at(24), 8);
    EXPECT_EQ(rgba.at(25), 6);
}

TEST(PngCodec, ReportsAnEmptyPictureAndARefusingOutput)
{
    imaging::MemoryWriter writer;
    EXPECT_STATUS(imaging::EncodePng(Image(), {}, writer), ErrorCode::Corrupt, "png: ");
    testsupport::RefusingWriter refusing;
    EXPECT_STATUS(imaging::EncodePng(testsupport::PatternImage(40, 40, true), {}, refusing),
                  ErrorCode::Io, "png: ");
}

TEST(PngDecode, ToleratesWhatLibpngToleratesAndNoMore)
{
    const std::vector<Chunk> good =
        SplitChunks(EncodeToBytes(testsupport::PatternImage(9, 7, false)));
    ASSERT_EQ(good.front().type, "IHDR");
    ASSERT_EQ(good.back().type, "IEND");

    std::vector<Chunk> badTextCrc = good;  // an ancillary chunk's CRC is not worth a picture
    badTextCrc.insert(badTextCrc.begin() + 1, Chunk{"tEXt", {'a', 0, 'b'}, true});
    std::vector<Chunk> compressedText = good;  // nor a compressed text we never unpack
    compressedText.insert(compressedText.begin() + 1, Chunk{"zTXt", {'a', 0, 0, 1, 2, 3}});
    std::vector<uint8_t> trailingBytes = JoinChunks(good);
    // Bytes after IEND, too few to form even an empty chunk.
    trailingBytes.insert(trailingBytes.end(), {1, 2, 3, 4, 5});

    for (const auto& bytes : {JoinChunks(badTextCrc), JoinChunks(compressedText), trailingBytes}) {
        Image image;
        EXPECT_OK(Decode(bytes, image));
        EXPECT_EQ(image.Width(), 9u);
    }
}

TEST(PngDecode, RefusesDamagedFilesWithAReason)
{
    const std::vector<uint8_t> goodBytes =
        EncodeToBytes(testsupport::PatternImage(64, 48, false), 0);
    const std::vector<Chunk> good = SplitChunks(goodBytes);
    ASSERT_EQ(good.at(1).type, "IDAT");

    std::vector<Chunk> badIdatCrc = good;
    badIdatCrc.at(1).badCrc = true;
    std::vector<Chunk> badIhdrCrc = good;
    badIhdrCrc.at(0).badCrc = true;
    std::vector<Chunk> noIdat = {good.front(), good.back()};
    std::vector<Chunk> noEnd(good.begin(), good.end() - 1);
    // JoinChunks gives the halved chunk a matching length and CRC, so the file is whole by its
    // chunks and only the compressed stream inside falls short. That is why Corrupt is expected
    // here, but Truncated for a file cut in the middle.
    std::vector<Chunk> shortData = good;
    shortData.at(1).data.resize(shortData.at(1).data.size() / 2);
    std::vector<Chunk> badDepth = good;
    // In IHDR's data the bit depth is byte 8 and the colour type byte 9, right after the two
    // sizes.
    badDepth.at(0).data[8] = 3;
    std::vector<Chunk> badColourType = good;
    badColourType.at(0).data[9] = 9;
    // After a valid signature the bytes 7, 60, 113, 166 read as a length of 121401766, and the
    // type bytes 219, 16, 69, 122 are not all letters. The answer must be Corrupt, although the
    // file is also far shorter than that length.
    std::vector<uint8_t> garbage = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (int i = 0; i < 100; ++i)
        garbage.push_back(uint8_t(i * 53 + 7));

    const std::vector<testsupport::BadFileCase> cases = {
        {"empty file", {}, ErrorCode::Truncated},
        {"signature only", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 8),
         ErrorCode::Truncated},
        {"cut in the header", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 20),
         ErrorCode::Truncated},
        {"cut in the image data",
         std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + goodBytes.size() / 2),
         ErrorCode::Truncated},
        {"no end chunk", JoinChunks(noEnd), ErrorCode::Truncated},
        {"image data stream too short", JoinChunks(shortData), ErrorCode::Corrupt},
        {"image data CRC wrong", JoinChunks(badIdatCrc), ErrorCode::Corrupt},
        {"header CRC wrong", JoinChunks(badIhdrCrc), ErrorCode::Corrupt},
        {"no image data", JoinChunks(noIdat), ErrorCode::Corrupt},
        {"bit depth 3", JoinChunks(badDepth), ErrorCode::Corrupt},
        {"colour type 9", JoinChunks(badColourType), ErrorCode::Corrupt},
        {"garbage after the signature", garbage, ErrorCode::Corrupt},
        {"not a PNG at all",
         {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
         ErrorCode::Corrupt},
        {"zero width", JoinChunks(WithIhdrSize(good, 0, 48)), ErrorCode::Corrupt},
        {"2^31-1 x 2^31-1 claim", JoinChunks(WithIhdrSize(good, 0x7fffffff, 0x7fffffff)),
         ErrorCode::TooLarge},
        {"10000 x 10000 in a small file", JoinChunks(WithIhdrSize(good, 10000, 10000)),
         ErrorCode::Truncated},
    };
    testsupport::ExpectAllRefused(imaging::DecodePng, cases, "png: ");
}

// libpng would allocate (and clear) a text or EXIF chunk on the length its header claims; one
// that claims more than the file holds fails at that header, naming the chunk and the claim.
TEST(PngDecode, AChunkClaimingMoreThanTheFileHoldsFailsAtItsHeader)
{
    const std::vector<Chunk> good =
        SplitChunks(EncodeToBytes(testsupport::PatternImage(16, 8, false), 0));
    const struct {
        const char* type;
        bool afterImageData;
    } cases[] = {{"iTXt", false}, {"eXIf", false}, {"iTXt", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.afterImageData ? " after" : " before"));
        std::vector<Chunk> chunks = good;
        // Either just before IEND or just after IHDR.
        const size_t at = c.afterImageData ? chunks.size() - 1 : 1;
        chunks.insert(chunks.begin() + long(at), Chunk{c.type, std::vector<uint8_t>(16, 'x')});
        std::vector<uint8_t> bytes = JoinChunks(chunks);
        // Finds the inserted chunk's length field by adding up the chunks before it. Right after
        // IHDR that is 8 + 12 + 13 = 33.
        size_t offset = 8;
        for (size_t i = 0; i < at; ++i)
            offset += 12 + chunks[i].data.size();
        const uint32_t claim = 0x6c000000;  // 1.8 GB
        // Overwrites the length after joining, since JoinChunks would write the true 16. The CRC
        // still matches because it leaves the length out.
        for (int i = 0; i < 4; ++i)
            bytes[offset + size_t(i)] = uint8_t(claim >> (24 - 8 * i));
        Image image;
        EXPECT_STATUS(Decode(bytes, image), ErrorCode::Truncated,
                      std::string("png: data ends early: the ") + c.type +
                          " chunk claims 1811939328 bytes, ");
        EXPECT_FALSE(image.IsValid());
    }
}

TEST(PngDecode, KeepsThePixelCapBeforeAllocating)
{
    imaging::DecodeOptions opt;
    // 3008 pixels, one row fewer than the 3072 of the 64 x 48 picture.
    opt.maxPixels = 64 * 47;
    Image image;
    EXPECT_STATUS(Decode(EncodeToBytes(testsupport::PatternImage(64, 48, false)), image, opt),
                  ErrorCode::TooLarge, "png: ");
    EXPECT_FALSE(image.IsValid());
}

}  // namespace
