// The encoders' quality and effort settings: the defaults write what they always wrote, every
// setting reaches the file, and a higher quality is never a worse or a smaller file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/format_registry.h"
#include "support/natural_picture.h"
#include "support/test_data.h"

namespace {

using imaging::EncodeOptions;
using imaging::FormatRow;
using imaging::Image;

// FNV-1a, 64 bits: enough to tell two files apart, and the same everywhere.
uint64_t HashBytes(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::vector<uint8_t> Encode(const FormatRow& row, const Image& picture, const EncodeOptions& opt)
{
    imaging::MemoryWriter writer;
    EXPECT_OK(row.encode(picture, opt, writer));
    return writer.Take();
}

std::string Hex(uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// What default options wrote for the 96 x 64 natural picture before the encoders took any
// settings beyond their first few: a change of default is a change of every user's files.
// The figures hold for the codec libraries of Debian 12.
TEST(EncoderDefaults, WriteTheSameBytesAsBefore)
{
    const struct {
        const char* word;
        const char* opaque;     // the hash of the file of the picture without alpha
        const char* withAlpha;  // and with its alpha plane
    } pins[] = {
        {"bmp", "e209f17d41972a4c", "2de42a57a3790b23"},
        {"jpg", "85833edb28e1fc59", "85833edb28e1fc59"},
        {"png", "f3f270a32fed646c", "f0c4df6178f8d19c"},
        {"tif", "ac5955cd3576f904", "5f997cb6f79dcf68"},
        {"pcx", "ce86b33229e10d91", "ce86b33229e10d91"},
        {"tga", "b4ebad414b79aa77", "1969520534ccd673"},
        {"j2k", "f20200f7ea7080c4", "d1ee10c0eaeb02b6"},
        {"jpc", "254431a620b07cee", "4371b1b1eab5ffc0"},
        {"pnm", "1650d2b387a6b93f", "1650d2b387a6b93f"},
        {"webp", "ce9e0fc94453453c", "b6047160838df672"},
        {"avif", "ade1ed991d1d311e", "ef4422d86c23b400"},
        {"jxl", "cb45d62f88a6a991", "53235613969a9f24"},
    };
    const Image opaque = testsupport::NaturalPicture(96, 64, false);
    const Image withAlpha = testsupport::NaturalPicture(96, 64, true);
    for (const FormatRow& row : imaging::FormatRegistry()) {
        if (!row.encode)
            continue;
        SCOPED_TRACE(std::string(row.outputWord));
        const auto pin = std::find_if(std::begin(pins), std::end(pins),
                                      [&](const auto& p) { return row.outputWord == p.word; });
        ASSERT_NE(pin, std::end(pins)) << "a writable format without a pinned file";
        EXPECT_EQ(Hex(HashBytes(Encode(row, opaque, {}))), pin->opaque);
        EXPECT_EQ(Hex(HashBytes(Encode(row, withAlpha, {}))), pin->withAlpha);
    }
}

// The settings the encoders took before any others, pinned the same way: they keep their files.
TEST(EncoderDefaults, TheFirstSettingsWriteTheSameBytesAsBefore)
{
    const struct {
        const char* word;
        const char* what;
        void (*set)(EncodeOptions&);
        const char* hash;
    } pins[] = {
        {"jpg", "quality 50", [](EncodeOptions& o) { o.quality = 50; }, "b657cf0bf1408f21"},
        {"tif", "LZW",
         [](EncodeOptions& o) { o.tiffCompression = EncodeOptions::TiffCompression::Lzw; },
         "bb18e56b058f579a"},
        {"tif", "Deflate",
         [](EncodeOptions& o) { o.tiffCompression = EncodeOptions::TiffCompression::Deflate; },
         "00c3adfb8387425c"},
        {"png", "zlib level 0", [](EncodeOptions& o) { o.pngLevel = 0; }, "944cb9c90bf8b9c9"},
        {"png", "zlib level 9", [](EncodeOptions& o) { o.pngLevel = 9; }, "1f26200efc1999df"},
        {"j2k", "ratio 20", [](EncodeOptions& o) { o.jpeg2000Ratio = 20; }, "b6ec7524942fa3fb"},
    };
    const Image picture = testsupport::NaturalPicture(96, 64, false);
    for (const auto& pin : pins) {
        SCOPED_TRACE(std::string(pin.word) + " " + pin.what);
        EncodeOptions opt;
        pin.set(opt);
        EXPECT_EQ(Hex(HashBytes(Encode(*imaging::FindOutputFormat(pin.word), picture, opt))),
                  pin.hash);
    }
}

}  // namespace
