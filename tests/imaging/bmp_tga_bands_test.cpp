// SPDX-License-Identifier: GPL-3.0-or-later
// BMP and TGA files read by rows: the whole decoder's pixels for every file that streams, the
// others left to it, a band held rather than the file, and files cut short or shrinking.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/band.h"
#include "imaging/band_codecs.h"
#include "imaging/codecs.h"
#include "imaging/image_io.h"
#include "support/bmp_bytes.h"
#include "support/natural_picture.h"
#include "support/temp_folder.h"
#include "support/test_data.h"
#include "support/tga_bytes.h"

namespace fs = std::filesystem;

namespace {

// Every row of `bands`, asked for in bands of kBandRows.
imaging::Status ReadAllRows(imaging::BandSource& bands, imaging::Image& out)
{
    return imaging::AssembleBands(bands, out, nullptr, imaging::kMaxStreamPixels);
}

bool SameRgb(const imaging::Image& a, const imaging::Image& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (uint32_t y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), size_t{a.Width()} * 3) != 0)
            return false;
    return true;
}

}  // namespace

// Every BMP and TGA file of the conformance suites: read by rows, it gives the whole decoder's
// pixels, or fails where the whole decoder fails; RLE data from the bottom, alpha and
// what the whole decoder refuses in its headers are left to it.
TEST(BmpTgaBands, GiveTheWholeDecodersPixelsOrLeaveTheFileToIt)
{
    const std::map<std::string, bool> streams = {{"bmpsuite/g/rgb24.bmp", true},
                                                 {"bmpsuite/g/pal1.bmp", true},
                                                 {"bmpsuite/g/pal4.bmp", true},
                                                 {"bmpsuite/g/pal8topdown.bmp", true},
                                                 {"bmpsuite/g/rgb16-565.bmp", true},
                                                 {"bmpsuite/g/rgb32bf.bmp", true},
                                                 {"bmpsuite/g/pal8v5.bmp", true},
                                                 {"bmpsuite/q/pal2.bmp", true},
                                                 {"bmpsuite/q/pal8os2v2-16.bmp", true},
                                                 {"bmpsuite/q/rgb24prof.bmp", true},
                                                 {"bmpsuite/g/pal8rle.bmp", false},
                                                 {"bmpsuite/g/pal4rle.bmp", false},
                                                 {"bmpsuite/q/rgba32-1.bmp", false},
                                                 {"bmpsuite/q/rgb24png.bmp", false},
                                                 {"bmpsuite/b/badbitcount.bmp", false},
                                                 {"bmpsuite/b/shortfile.bmp", true},
                                                 {"pillow/tga/200x32_rgb_bl_raw.tga", true},
                                                 {"pillow/tga/200x32_rgb_tl_rle.tga", true},
                                                 {"pillow/tga/200x32_p_bl_raw.tga", true},
                                                 {"pillow/tga/200x32_p_tl_rle.tga", true},
                                                 {"pillow/tga/200x32_l_bl_raw.tga", true},
                                                 {"pillow/tga/200x32_l_tl_rle.tga", true},
                                                 {"pillow/tga/200x32_rgb_bl_rle.tga", false},
                                                 {"pillow/tga/200x32_rgba_tl_raw.tga", false},
                                                 {"pillow/tga/200x32_la_tl_rle.tga", false}};
    std::map<std::string, bool> seen;
    for (const auto& entry :
         fs::recursive_directory_iterator(testsupport::DataPath("conformance"))) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".bmp" && ext != ".tga")
            continue;
        const std::string path = entry.path().string();
        const std::string name =
            fs::relative(entry.path(), testsupport::DataPath("conformance")).generic_string();
        SCOPED_TRACE(name);
        std::unique_ptr<imaging::BandSource> bands = imaging::OpenBandFile(path, {});
        seen[name] = bands != nullptr;
        if (!bands)
            continue;
        imaging::Image whole, streamed;
        const imaging::Status wholeStatus =
            imaging::LoadFile(path, imaging::ImageType::None, {}, whole);
        const imaging::Status s = ReadAllRows(*bands, streamed);
        ASSERT_EQ(static_cast<bool>(s), static_cast<bool>(wholeStatus)) << s.Message();
        if (!s) {
            EXPECT_EQ(s.Code(), wholeStatus.Code());
            EXPECT_EQ(s.Message().substr(0, 5), ext.substr(1) + ": ");
            continue;
        }
        EXPECT_FALSE(whole.HasAlpha());
        EXPECT_TRUE(SameRgb(whole, streamed));
        EXPECT_EQ(bands->Info().meta.iccProfile, whole.Meta().iccProfile);
    }
    for (const auto& [name, streamed] : streams) {
        ASSERT_EQ(seen.count(name), 1u) << name;
        EXPECT_EQ(seen[name], streamed) << name;
    }
}

// A bottom-up file and one from its other corners hold a band of file rows, not the file,
// and come top-down.
TEST(BmpTgaBands, HoldABandOfRowsFromWhicheverCorner)
{
    const fs::path folder = testsupport::MakeFolderForTest("bands_");
    const uint32_t width = 1200, height = 900;
    const imaging::Image picture = testsupport::NaturalPicture(width, height);
    const uint64_t rowBytes = uint64_t{width} * 3;
    struct Case {
        const char* name;
        imaging::ImageType type;
        std::vector<uint8_t> bytes;  // empty: the picture through our writer
    };
    // The picture's pixels as a right-to-left, top-down raw TGA file.
    std::vector<uint8_t> mirrored;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = width; x-- > 0;) {
            const uint8_t* p = picture.Row(y) + size_t{x} * 3;
            mirrored.insert(mirrored.end(), {p[2], p[1], p[0]});
        }
    const std::vector<Case> cases = {
        {"bottom-up.bmp", imaging::ImageType::Bmp, {}},
        {"bottom-left.tga", imaging::ImageType::Tga, {}},
        {"top-right.tga", imaging::ImageType::Tga,
         testsupport::TgaBytes(uint16_t(width), uint16_t(height))
             .Descriptor(0x30)
             .Pixels(mirrored)
             .Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        if (c.bytes.empty())
            ASSERT_OK(imaging::SaveFile(picture, path.string(), c.type, {}));
        else
            ASSERT_TRUE(testsupport::WriteBytes(path, c.bytes));
        imaging::HeldBytes held;
        std::unique_ptr<imaging::BandSource> bands =
            imaging::OpenBandFile(path.string(), {}, &held);
        ASSERT_TRUE(bands);
        imaging::Image streamed;
        ASSERT_OK(ReadAllRows(*bands, streamed));
        EXPECT_TRUE(SameRgb(picture, streamed));
        EXPECT_GE(held.Peak(), rowBytes * imaging::kBandRows);
        EXPECT_LT(held.Peak(), rowBytes * imaging::kBandRows * 2);
        bands.reset();
        EXPECT_EQ(held.Now(), 0u);
    }
}

// A file cut short fails with the whole decoder's reason (uncompressed rows: at the first row);
// one that shrinks once open fails where its data ends; no row follows a failure.
TEST(BmpTgaBands, FailAFileCutShortOrShrinkingWithTheWholeDecodersReason)
{
    const fs::path folder = testsupport::MakeFolderForTest("bands_");
    const uint32_t side = 300;
    const imaging::Image picture = testsupport::NaturalPicture(side, side);
    // A top-down RLE TGA file of raw packets: 128, 128 and 44 pixels a row.
    std::vector<uint8_t> packets;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side;) {
            const uint32_t n = std::min(side - x, 128u);
            packets.push_back(uint8_t(n - 1));
            for (uint32_t i = 0; i < n; ++i, ++x) {
                const uint8_t* p = picture.Row(y) + size_t{x} * 3;
                packets.insert(packets.end(), {p[2], p[1], p[0]});
            }
        }
    struct Case {
        const char* name;
        imaging::ImageType type;
        std::vector<uint8_t> bytes;  // empty: the picture through our writer
        bool atFirstRow;             // cut short, it fails before any row
    };
    std::vector<Case> cases = {
        {"bottom-up.bmp", imaging::ImageType::Bmp, {}, true},
        {"bottom-left.tga", imaging::ImageType::Tga, {}, true},
        {"top-down-rle.tga", imaging::ImageType::Tga,
         testsupport::TgaBytes(side, side, 10).Descriptor(0x20).Pixels(packets).Bytes(), false}};
    std::vector<uint8_t> band(size_t{side} * 3 * imaging::kBandRows);
    uint8_t* rows[imaging::kBandRows];
    for (uint32_t i = 0; i < imaging::kBandRows; ++i)
        rows[i] = band.data() + size_t{i} * side * 3;
    // The whole bands read until one fails (or all are out).
    const uint32_t all = side / imaging::kBandRows;
    const auto bandsRead = [&](imaging::BandSource& bands, imaging::Status& s) {
        uint32_t count = 0;
        while (count < all && (s = bands.ReadRows(imaging::kBandRows, rows, nullptr)))
            ++count;
        return count;
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        const std::string word = path.extension().string().substr(1) + ": ";
        if (c.bytes.empty()) {
            ASSERT_OK(imaging::SaveFile(picture, path.string(), c.type, {}));
            c.bytes = testsupport::ReadBytes(path.string());
        }
        const std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.begin() + c.bytes.size() * 2 / 3);
        ASSERT_TRUE(testsupport::WriteBytes(path, cut));
        imaging::Image whole;
        const imaging::Status wholeStatus =
            imaging::LoadFile(path.string(), imaging::ImageType::None, {}, whole);
        ASSERT_FALSE(static_cast<bool>(wholeStatus));
        std::unique_ptr<imaging::BandSource> bands = imaging::OpenBandFile(path.string(), {});
        ASSERT_TRUE(bands);
        imaging::Status s;
        const uint32_t count = bandsRead(*bands, s);
        EXPECT_EQ(count == 0, c.atFirstRow);
        EXPECT_LT(count, all);
        EXPECT_EQ(s.Code(), imaging::ErrorCode::Truncated);
        EXPECT_EQ(s.Message(), wholeStatus.Message());
        EXPECT_FALSE(static_cast<bool>(bands->ReadRows(imaging::kBandRows, rows, nullptr)));

        // Whole when opened, cut to a third once a band is out.
        ASSERT_TRUE(testsupport::WriteBytes(path, c.bytes));
        bands = imaging::OpenBandFile(path.string(), {});
        ASSERT_TRUE(bands);
        ASSERT_OK(bands->ReadRows(imaging::kBandRows, rows, nullptr));
        ASSERT_EQ(::truncate(path.c_str(), off_t(c.bytes.size() / 3)), 0);
        EXPECT_LT(bandsRead(*bands, s), all);
        EXPECT_EQ(s.Code(), imaging::ErrorCode::Truncated);
        EXPECT_EQ(s.Message().rfind(word, 0), 0u) << s.Message();
        EXPECT_NE(s.Message().find("ends"), std::string::npos) << s.Message();
        EXPECT_FALSE(static_cast<bool>(bands->ReadRows(imaging::kBandRows, rows, nullptr)));
    }
}
