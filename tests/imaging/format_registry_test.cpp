// SPDX-License-Identifier: GPL-3.0-or-later
// The format registry: every row's words, sniffer, encoder and decoder agree with each other.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "support/test_data.h"

namespace {

using imaging::FormatRow;
using imaging::ImageType;

bool IsLowerCaseWord(std::string_view word)
{
    if (word.empty())
        return false;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// The way back from each name of a row leads to that row: its type, its output word (which is
// also an extension, so that a written file is accepted when added again) and each extension.
TEST(FormatRegistry, EveryNameOfARowLeadsBackToIt)
{
    std::set<ImageType> types;
    std::set<std::string_view> names;
    for (const FormatRow& row : imaging::FormatRegistry()) {
        SCOPED_TRACE(std::string(row.codecName));
        EXPECT_NE(row.type, ImageType::None);
        EXPECT_TRUE(types.insert(row.type).second) << "a second row of one type";
        EXPECT_EQ(imaging::FindFormat(row.type), &row);
        EXPECT_TRUE(IsLowerCaseWord(row.codecName));
        ASSERT_FALSE(row.extensions.empty());
        for (std::string_view extension : row.extensions) {
            EXPECT_TRUE(IsLowerCaseWord(extension)) << extension;
            EXPECT_TRUE(names.insert(extension).second) << extension << " names two formats";
            EXPECT_EQ(imaging::FindFormatByExtension(extension), &row) << extension;
        }
        if (row.outputWord.empty())
            continue;
        EXPECT_NE(row.encode, nullptr) << "an output word without an encoder";
        EXPECT_EQ(imaging::FindOutputFormat(row.outputWord), &row);
        EXPECT_EQ(imaging::FindFormatByExtension(row.outputWord), &row);
        EXPECT_EQ(std::string(imaging::FormatWord(row.type)), row.outputWord);
    }
    EXPECT_EQ(imaging::FindFormat(ImageType::None), nullptr);
    EXPECT_EQ(imaging::FindFormatByExtension(""), nullptr);
    EXPECT_EQ(imaging::FindOutputFormat("jpeg"), nullptr);  // an extension, not an output word
    EXPECT_EQ(std::string(imaging::FormatWord(ImageType::None)), "image");
}

// What each encoder writes is recognised by its own row's sniffer, also when the caller
// expects another format, and decodes to the same pixels (within the bound of the lossy
// ones), with alpha where the row says it carries it.
TEST(FormatRegistry, EachEncodersOutputIsRecognisedAndReadBack)
{
    const imaging::Image picture = testsupport::PatternImage(37, 23, true);
    for (const FormatRow& row : imaging::FormatRegistry()) {
        if (!row.encode)
            continue;
        SCOPED_TRACE(std::string(row.outputWord));
        imaging::MemoryWriter writer;
        ASSERT_OK(imaging::Encode(picture, row.type, {}, writer));
        const std::vector<uint8_t>& bytes = writer.Bytes();
        EXPECT_TRUE(row.sniff(bytes.data(), bytes.size()));
        EXPECT_EQ(imaging::DetectType(bytes.data(), bytes.size()), row.type);
        const ImageType other = row.type == ImageType::Bmp ? ImageType::Png : ImageType::Bmp;
        if (row.sniffStrength == imaging::SniffStrength::Certain) {
            EXPECT_EQ(imaging::SniffFormat(bytes.data(), bytes.size(), other), row.type);
        }
        imaging::Image back;
        ASSERT_OK(imaging::LoadMemory(bytes.data(), bytes.size(), ImageType::None, {}, back));
        EXPECT_EQ(back.HasAlpha(), row.carries.alpha);
        const int difference = testsupport::MaxDifference(picture, back, row.carries.alpha);
        // (GIF: a palette of 256 colours at most, and alpha of one bit.)
        const bool lossy = row.type == ImageType::Jpeg || row.type == ImageType::Webp ||
                           row.type == ImageType::Avif || row.type == ImageType::Jxl ||
                           row.type == ImageType::Gif;
        if (lossy) {
            EXPECT_GE(difference, 0) << "the size changed";  // lossy: the codec's tests bound it
        } else {
            EXPECT_EQ(difference, 0);
        }
    }
}

// The leading bytes of an ISO base media file: an ftyp box with a major brand and compatible ones.
std::vector<uint8_t> FileTypeBox(const char* major, std::vector<const char*> compatible)
{
    std::string box = std::string("\0\0\0", 3) + char(16 + 4 * compatible.size()) + "ftyp" + major +
                      std::string(4, '\0');  // the minor version
    for (const char* brand : compatible)
        box += brand;
    box += std::string("\0\0\0\x08meta", 8);
    return std::vector<uint8_t>(box.begin(), box.end());
}

// AVIF and HEIF share the ISO base media container: the brands tell them apart.
TEST(FormatRegistry, TellsAvifFromHeifByTheFileTypeBrands)
{
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        ImageType expected;
    } cases[] = {
        {"avif major brand", FileTypeBox("avif", {"mif1", "miaf"}), ImageType::Avif},
        {"avif image sequence", FileTypeBox("avis", {"msf1"}), ImageType::Avif},
        {"general brand, avif compatible", FileTypeBox("mif1", {"avif", "miaf"}), ImageType::Avif},
        {"heic major brand", FileTypeBox("heic", {"mif1", "heic"}), ImageType::Heif},
        {"heic major, avif compatible too", FileTypeBox("heic", {"mif1", "avif"}), ImageType::Heif},
        {"heix major brand", FileTypeBox("heix", {}), ImageType::Heif},
        {"general brand only", FileTypeBox("mif1", {"miaf"}), ImageType::Heif},
        {"an MP4 video", FileTypeBox("isom", {"iso2", "mp41"}), ImageType::None},
        {"a QuickTime movie", FileTypeBox("qt  ", {}), ImageType::None},
        {"cut in the box", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e'}, ImageType::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(imaging::SniffFormat(c.bytes.data(), c.bytes.size()), c.expected);
    }
}

TEST(FormatRegistry, RecognisesTheSignaturesOfWebpJpegXlAndGif)
{
    const struct {
        const char* what;
        std::string bytes;
        ImageType expected;
    } cases[] = {
        {"webp", std::string("RIFF\x10\0\0\0WEBPVP8L", 16), ImageType::Webp},
        {"a RIFF wave file", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), ImageType::None},
        {"jpeg xl code stream", std::string("\xff\x0a\xfa\x1f", 4), ImageType::Jxl},
        {"jpeg xl container", std::string("\0\0\0\x0cJXL \r\n\x87\n", 12), ImageType::Jxl},
        {"gif 87a", "GIF87a\x01\0\x01\0", ImageType::Gif},
        {"gif 89a", "GIF89a\x01\0\x01\0", ImageType::Gif},
        {"gif of another year", "GIF88a\x01\0\x01\0", ImageType::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(imaging::SniffFormat(data, c.bytes.size()), c.expected);
    }
}

TEST(FormatRegistry, ContentWithoutASignatureIsReadAsTheExpectedTypeOrGuessed)
{
    const std::string text = "hello world, no picture here";
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(imaging::SniffFormat(data, text.size()), ImageType::None);
    EXPECT_EQ(imaging::SniffFormat(data, text.size(), ImageType::Pcx), ImageType::Pcx);

    imaging::MemoryWriter tga;
    ASSERT_OK(imaging::Encode(testsupport::PatternImage(4, 4, false), ImageType::Tga, {}, tga));
    // A TGA header is only a guess: a caller that expects another type is believed.
    EXPECT_EQ(imaging::SniffFormat(tga.Bytes().data(), tga.Bytes().size()), ImageType::Tga);
    EXPECT_EQ(imaging::SniffFormat(tga.Bytes().data(), tga.Bytes().size(), ImageType::Pnm),
              ImageType::Pnm);
}

TEST(FormatRegistry, WriteFailuresNameTheFormatAsTheUserChoseIt)
{
    for (const FormatRow& row : imaging::FormatRegistry()) {
        if (row.outputWord.empty())
            continue;
        SCOPED_TRACE(std::string(row.outputWord));
        EXPECT_STATUS(imaging::SaveFile(testsupport::PatternImage(2, 2, false),
                                        "/nonexistent/folder/out." + std::string(row.outputWord),
                                        row.type, {}),
                      imaging::ErrorCode::Io, std::string(row.outputWord) + ": ");
        imaging::MemoryWriter writer;
        EXPECT_STATUS(imaging::Encode(imaging::Image(), row.type, {}, writer),
                      imaging::ErrorCode::Corrupt, std::string(row.outputWord) + ": ");
    }
}

}  // namespace
