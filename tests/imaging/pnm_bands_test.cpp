// SPDX-License-Identifier: GPL-3.0-or-later
// Binary PNM files read by rows: the whole decoder's pixels for every kind that streams, the
// others left to it, a file that shrinks while it is read, and what the rows hold.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/band.h"
#include "imaging/band_codecs.h"
#include "imaging/codecs.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

imaging::Image Whole(const std::string& bytes)
{
    imaging::ByteReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    imaging::Image image;
    EXPECT_TRUE(static_cast<bool>(imaging::DecodePnm(in, {}, image)));
    return image;
}

// Samples of a count, each a byte or (for 16-bit files) two, from a simple pattern.
std::string Samples(size_t count, bool wide)
{
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        const unsigned v = unsigned(i * 37 + i / 7);
        if (wide)
            s.push_back(char(v >> 3));
        s.push_back(char(v));
    }
    return s;
}

}  // namespace

TEST(PnmBands, GiveTheWholeDecodersRowsForEveryBinaryKind)
{
    const fs::path folder = testsupport::MakeFolderForTest("pnm-");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"bitmap of an odd width", "P4\n13 5\n" + Samples(2 * 5, false)},
        {"grey", "P5 7 3 255\n" + Samples(21, false)},
        {"grey, maxval 100 (values above it too)", "P5\n# note\n7 3\n100\n" + Samples(21, false)},
        {"grey, 16-bit", "P5 7 3 1000\n" + Samples(21, true)},
        {"colour", "P6\n5 4\n255\n" + Samples(60, false)},
        {"colour, maxval 31", "P6 5 4 31\t" + Samples(60, false)},
        {"colour, 16-bit", "P6 5 4 65535\n" + Samples(60, true)},
        {"pam grey", "P7\nWIDTH 6\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n" +
                         Samples(12, false)},
        {"pam colour, 16-bit",
         "P7\nWIDTH 3\nHEIGHT 3\nDEPTH 3\nMAXVAL 4095\nENDHDR\n" + Samples(27, true)},
        {"pam black and white",
         "P7\nWIDTH 4\nHEIGHT 2\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n"
         "\x00\x01\x01\x00\x00\x00\x01\x01"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder / "picture.pnm";
        ASSERT_TRUE(testsupport::WriteBytes(path, c.bytes));
        const imaging::Image whole = Whole(c.bytes);
        std::unique_ptr<imaging::BandSource> bands = imaging::OpenBandFile(path.string(), {});
        ASSERT_NE(bands, nullptr);
        EXPECT_EQ(bands->Info().width, whole.Width());
        EXPECT_FALSE(bands->Info().alpha);
        imaging::Image streamed;
        ASSERT_TRUE(static_cast<bool>(imaging::AssembleBands(*bands, streamed, nullptr)));
        ASSERT_EQ(streamed.Height(), whole.Height());
        EXPECT_EQ(
            0, std::memcmp(streamed.Pixels(), whole.Pixels(), whole.RowBytes() * whole.Height()));
    }
}

// Plain samples, alpha, a header that runs past what is read of it, data too short for the
// size: the whole decoder reads the file (and says what is wrong with it).
TEST(PnmBands, LeaveOtherFilesToTheWholeDecoder)
{
    const fs::path folder = testsupport::MakeFolderForTest("pnm-");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"plain grey", "P2 2 1 255\n10 20\n"},
        {"pam with alpha", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\nab"},
        {"long comment", "P5\n#" + std::string(5000, 'c') + "\n2 1 255\nab"},
        {"data too short", "P6 4 4 255\n" + Samples(47, false)},
        {"damaged header", "P6 4 x 255\n" + Samples(48, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder / "picture.pnm";
        ASSERT_TRUE(testsupport::WriteBytes(path, c.bytes));
        EXPECT_EQ(imaging::OpenBandFile(path.string(), {}), nullptr);
    }
}

// A file cut by someone else after it was opened fails in the row where its samples end, as
// the whole decoder names it, and no row comes after; the rows hold a band, not the file.
TEST(PnmBands, AFileThatShrinksFailsInTheRowWhereItEnds)
{
    const fs::path folder = testsupport::MakeFolderForTest("pnm-");
    const uint32_t width = 3000, height = 400;
    const std::string header = "P6\n3000 400\n255\n";
    const fs::path path = folder / "big.ppm";
    ASSERT_TRUE(testsupport::WriteBytes(path, header + Samples(size_t{width} * 3 * height, false)));
    imaging::HeldBytes held;
    std::unique_ptr<imaging::BandSource> bands = imaging::OpenBandFile(path.string(), {}, &held);
    ASSERT_NE(bands, nullptr);
    std::vector<uint8_t> rows(size_t{width} * 3 * imaging::kBandRows);
    std::vector<uint8_t*> pointers;
    for (uint32_t i = 0; i < imaging::kBandRows; ++i)
        pointers.push_back(rows.data() + size_t{i} * width * 3);
    ASSERT_TRUE(static_cast<bool>(bands->ReadRows(imaging::kBandRows, pointers.data(), nullptr)));
    fs::resize_file(path, header.size() + size_t{width} * 3 * 100 + 5);
    imaging::Status s;
    while (s && bands->RowsRead() < height)
        s = bands->ReadRows(imaging::kBandRows, pointers.data(), nullptr);
    EXPECT_EQ(s.Code(), imaging::ErrorCode::Truncated);
    EXPECT_EQ(s.Message(), "pnm: image data ends in row 101 of 400");
    EXPECT_EQ(bands->RowsRead(), 96u);
    EXPECT_FALSE(bands->ReadRows(imaging::kBandRows, pointers.data(), nullptr));
    EXPECT_GT(held.Peak(), uint64_t{width} * 3 * imaging::kBandRows);
    EXPECT_LT(held.Peak(), uint64_t{2} << 20);
}
