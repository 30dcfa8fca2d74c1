// SPDX-License-Identifier: GPL-3.0-or-later
// PNM decoding and encoding: every variant, damaged headers, the writer's output.
#include <string>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "support/bad_files.h"
#include "support/test_data.h"

namespace {

using namespace std::string_literals;
using imaging::ErrorCode;
using imaging::Rgb;
using testsupport::BytesOf;

// Checks PNM reading and writing on small files spelled out in the source. Tables pair a file's
// bytes with the pixels and alpha it must give, or with the error code it must be refused with,
// and this helper runs the decoder on one such string. Further tests pin the exact message for
// plain data that ends early and the exact bytes the encoder writes. Bytes are held in
// std::string, so zero bytes inside a raster count like others.
imaging::Status Decode(const std::string& bytes, imaging::Image& image,
                       const imaging::DecodeOptions& opt = {})
{
    imaging::ByteReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return imaging::DecodePnm(in, opt, image);
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
Rgb Grey(uint8_t v)
{
    return {v, v, v};
}

// Samples are scaled by 255 / maxval and rounded to the nearest value, halves upwards. With maxval
// 15, 7 gives 119; with 1023, 511 gives 127 and 512 gives 128; with 300, the sample 150 is exactly
// 127.5 and gives 128.
TEST(PnmDecode, ReadsEveryVariantScaledToEightBits)
{
    const Rgb b = kBlack, w = kWhite;
    // The sense of a bit differs between kinds: 1 is black in P1 and P4 but white in P5 with
    // maxval 1 and in the PAM case. In the P4 case each row of 9 pixels takes 2 bytes, so the last
    // 7 bits of a row are padding and must not turn into pixels.
    const struct {
        const char* what;
        // A literal with a zero byte in it needs the s suffix. Without it the string would be
        // built from a char pointer and end at the first zero, losing part of the raster.
        std::string bytes;
        uint32_t width, height;
        // Row by row from the top, with exactly width * height entries, as the loop below indexes
        // it without a check; alpha, where given, needs the same number.
        std::vector<Rgb> pixels;
        std::vector<uint8_t> alpha;  // empty when the picture has none
    } cases[] = {
        {"P1 with comments and digits run together",
         "P1\n# c\n3 2 # c\n1 0 1\n010\n",
         3,
         2,
         {b, w, b, w, b, w},
         {}},
        {"P2 maxval 15, rounded", "P2 3 1 15\n0 7 15\n", 3, 1, {b, Grey(119), w}, {}},
        {"P3 maxval 1023",
         "P3\n2 1\n1023\n0 511 512 1023 1 2\n",
         2,
         1,
         {{0, 127, 128}, {255, 0, 0}},
         {}},
        {"P3 with CRLF and tabs", "P3\r\n1\t1\r\n255\r\n1\t2\t3\r\n", 1, 1, {{1, 2, 3}}, {}},
        {"P4 odd width, rows padded to bytes",
         "P4\n9 2\n\xff\x80\x55\x00"s,
         9,
         2,
         {b, b, b, b, b, b, b, b, b, w, b, w, b, w, b, w, b, w},
         {}},
        {"P5 maxval 1", "P5 2 1 1\n\x00\x01"s, 2, 1, {b, w}, {}},
        {"P5 16-bit, big-endian",
         "P5 3 1 65535\n\x80\x00\xff\xff\x00\x80"s,
         3,
         1,
         {Grey(128), w, Grey(0)},
         {}},
        {"P6 16-bit maxval 300",
         "P6 1 1 300\n\x00\x00\x00\x96\x01\x2c"s,
         1,
         1,
         {{0, 128, 255}},
         {}},
        {"P6 with a comment in every gap",
         "P6#a\n1#b\n#c\n 1#d\n255\n\x01\x02\x03"s,
         1,
         1,
         {{1, 2, 3}},
         {}},
        {"P6 raster starting with white space bytes",
         "P6 1 1 255\n\n\x20\x09"s,
         1,
         1,
         {{10, 32, 9}},
         {}},
        {"several images: the first is read",
         "P5 1 1 255\n\x07P5 1 1 255\n\x09"s,
         1,
         1,
         {Grey(7)},
         {}},
        {"plain samples above maxval count as maxval",
         "P2 2 1 15\n16 99999999999999999\n",
         2,
         1,
         {w, w},
         {}},
        {"binary samples above maxval count as maxval", "P5 1 1 100\n\xc8"s, 1, 1, {w}, {}},
        {"PAM RGB_ALPHA",
         "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
         "\x01\x02\x03\x04\x05\x06\x07\x08"s,
         2,
         1,
         {{1, 2, 3}, {5, 6, 7}},
         {4, 8}},
        {"PAM GRAYSCALE_ALPHA maxval 1000 with comments",
         "P7\n# made by hand\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 1000\n# x\n"
         "TUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x03\xe8\x00\x00\x01\xf4\x03\xe8"s,
         2,
         1,
         {w, Grey(128)},
         {0, 255}},
        {"PAM BLACKANDWHITE, where 1 is white",
         "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x00\x01"s,
         2,
         1,
         {b, w},
         {}},
        {"PAM without a tuple type, by its depth",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n\x09\x08\x07"s,
         1,
         1,
         {{9, 8, 7}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        imaging::Image image;
        ASSERT_OK(Decode(c.bytes, image));
        // The size and the alpha plane are asserted, not just expected, because the loop reads
        // pixels and alpha by the table's size.
        ASSERT_EQ(image.Width(), c.width);
        ASSERT_EQ(image.Height(), c.height);
        ASSERT_EQ(image.HasAlpha(), !c.alpha.empty());
        // One index walks both lists: at width 3, entry 4 is column 1 of row 1.
        for (uint32_t i = 0; i < c.width * c.height; ++i) {
            EXPECT_EQ(image.GetPixel(i % c.width, i / c.width), c.pixels[i]) << "pixel " << i;
            if (image.HasAlpha()) {
                EXPECT_EQ(image.AlphaRow(i / c.width)[i % c.width], c.alpha[i]) << "pixel " << i;
            }
        }
    }
}

TEST(PnmDecode, RejectsDamagedHeadersAndDataWithAReason)
{
    // A PAM header left open before ENDHDR, so that a case can add its own line and close it. Used
    // as it stands, it is the file whose header never ends.
    const std::string pam = "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\n";
    // Truncated means the bytes stop too soon, Corrupt that what is there is wrong, and
    // Unsupported that a PAM asks for a tuple type or depth the decoder does not handle. The
    // 100000 x 100000 claim is refused for its size, while 16000 x 16000 is refused for the data
    // it lacks. The short files miss by a single byte: P6 at 2 x 1 needs 6 and has 5, and 16-bit
    // P5 at 2 x 1 needs 4 and has 3.
    const std::vector<testsupport::BadFileCase> cases = {
        {"empty file", BytesOf(""), ErrorCode::Truncated},
        {"magic alone", BytesOf("P6"), ErrorCode::Truncated},
        {"unknown magic", BytesOf("P8 1 1 255\n"), ErrorCode::Corrupt},
        {"magic run into the width", BytesOf("P632 3588888888632!"), ErrorCode::Corrupt},
        {"header ends before the height", BytesOf("P6 3"), ErrorCode::Truncated},
        {"width not a number", BytesOf("P6 a 2 255\n"), ErrorCode::Corrupt},
        {"width with letters after it", BytesOf("P6 3x 2 255\n"), ErrorCode::Corrupt},
        {"width past 32 bits", BytesOf("P6 99999999999 1 255\n"), ErrorCode::Corrupt},
        {"zero width", BytesOf("P6 0 2 255\n"), ErrorCode::Corrupt},
        {"maxval 0", BytesOf("P5 1 1 0\n\x00"s), ErrorCode::Corrupt},
        {"maxval 65536", BytesOf("P5 1 1 65536\n\x00\x00"s), ErrorCode::Corrupt},
        {"maxval run into the data", BytesOf("P5 1 1 255\x07"s), ErrorCode::Corrupt},
        {"header without the data", BytesOf("P5 1 1 255"), ErrorCode::Truncated},
        {"100000 x 100000 claim", BytesOf("P6 100000 100000 255\n\x01\x02\x03"s),
         ErrorCode::TooLarge},
        {"16000 x 16000 claim, binary", BytesOf("P6 16000 16000 255\n\x01\x02\x03"s),
         ErrorCode::Truncated},
        {"16000 x 16000 claim, plain", BytesOf("P3 16000 16000 255\n1 2 3\n"),
         ErrorCode::Truncated},
        {"16000 x 16000 claim, P4", BytesOf("P4 16000 16000\n\x01"s), ErrorCode::Truncated},
        {"binary data one byte short", BytesOf("P6 2 1 255\n\x01\x02\x03\x04\x05"s),
         ErrorCode::Truncated},
        {"16-bit data one byte short", BytesOf("P5 2 1 1000\n\x01\x02\x03"s), ErrorCode::Truncated},
        {"plain samples end early", BytesOf("P2 2 2 255\n1 2 3        \n"), ErrorCode::Truncated},
        {"letter among plain samples", BytesOf("P2 2 1 255\n1 x\n"), ErrorCode::Corrupt},
        {"P1 digit other than 0 or 1", BytesOf("P1 2 1\n1 2\n"), ErrorCode::Corrupt},
        {"pam without ENDHDR", BytesOf(pam), ErrorCode::Truncated},
        {"pam without HEIGHT", BytesOf("P7\nWIDTH 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n\x01\x02\x03"s),
         ErrorCode::Corrupt},
        {"pam unknown header line", BytesOf(pam + "COLOURS 3\nENDHDR\n\x01\x02\x03"s),
         ErrorCode::Corrupt},
        {"pam unknown tuple type", BytesOf(pam + "TUPLTYPE CMYK\nENDHDR\n\x01\x02\x03"s),
         ErrorCode::Unsupported},
        {"pam tuple type against its depth",
         BytesOf(pam + "TUPLTYPE GRAYSCALE\nENDHDR\n\x01\x02\x03"s), ErrorCode::Corrupt},
        {"pam depth 5 without a tuple type",
         BytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n\x01\x02\x03\x04\x05"s),
         ErrorCode::Unsupported},
        {"pam header word of 1000 letters", BytesOf("P7\n" + std::string(1000, 'W') + " 1\n"),
         ErrorCode::Corrupt},
    };
    testsupport::ExpectAllRefused(imaging::DecodePnm, cases, "pnm: ");
}

TEST(PnmDecode, NamesTheRowWhereThePlainDataEnds)
{
    imaging::Image image;
    // Six samples are due and five are there, so row 3 is the one cut short; rows are counted from
    // 1. The trailing spaces make the raster 15 bytes long, more than the 11 that six one-digit
    // samples need, so the byte count alone does not show the shortage.
    const imaging::Status s = Decode("P2 2 3 255\n1 2\n3 4\n5      ", image);
    EXPECT_EQ(s.Message(), "pnm: image data ends in row 3 of 3");
}

TEST(PnmEncode, WritesBinaryP6WithMaxval255AndNoAlpha)
{
    // Made with an alpha plane on purpose, to show that the writer leaves it out.
    imaging::Image image = testsupport::PatternImage(3, 2, true);
    imaging::MemoryWriter out;
    ASSERT_OK(imaging::EncodePnm(image, {}, out));
    const std::string header = "P6\n3 2\n255\n";
    const std::vector<uint8_t>& bytes = out.Bytes();
    // 3 x 2 pixels of 3 bytes make 18. The size is asserted first because the ranges below step
    // past the header and would be invalid in a shorter output.
    ASSERT_EQ(bytes.size(), header.size() + 18);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
    // The raster must equal the picture's colour bytes in order, with no padding between the two
    // rows.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + header.size(), bytes.end()),
              std::vector<uint8_t>(image.Pixels(), image.Pixels() + 18));
}

}  // namespace
