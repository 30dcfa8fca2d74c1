// SPDX-License-Identifier: GPL-3.0-or-later
// Our own writers against readers: every picture written as BMP, TGA, PCX and PNM comes back
// pixel for pixel through our reader (found by content) and through Pillow's.
#include <cstdio>
#include <ostream>

#include <gtest/gtest.h>

#include "imaging/byte_writer.h"
#include "imaging/image_io.h"
#include "support/pillow.h"
#include "support/round_trip_pictures.h"
#include "support/test_data.h"

namespace {

using imaging::ImageType;

// One output format under test. `keepsAlpha` says whether alpha is expected to survive; where it
// is false the tests demand a result without alpha and compare the colours alone.
struct Writer {
    const char* name;
    ImageType type;
    bool keepsAlpha;
    const char* extension;
};

// Both tests run once for each row, so a writer added here is covered by both.
const Writer kWriters[] = {
    {"bmp", ImageType::Bmp, true, ".bmp"},
    {"tga", ImageType::Tga, true, ".tga"},
    {"pcx", ImageType::Pcx, false, ".pcx"},
    {"pnm", ImageType::Pnm, false, ".ppm"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Writer's namespace.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const Writer& writer, std::ostream* os)
{
    *os << writer.name;
}

class RoundTrip : public testing::TestWithParam<Writer> {};

TEST_P(RoundTrip, OurReaderGivesBackEveryPixel)
{
    const Writer& writer = GetParam();
    for (const auto& picture : testsupport::RoundTripPictures()) {
        SCOPED_TRACE(picture.name);
        imaging::MemoryWriter out;
        ASSERT_OK(imaging::Encode(picture.image, writer.type, {}, out));
        imaging::Image back;
        ASSERT_OK(
            imaging::LoadMemory(out.Bytes().data(), out.Bytes().size(), ImageType::None, {}, back));
        // Both ways count: alpha must neither get lost nor appear where the picture or the format
        // has none.
        EXPECT_EQ(back.HasAlpha(), writer.keepsAlpha && picture.image.HasAlpha());
        EXPECT_EQ(testsupport::MaxDifference(picture.image, back, writer.keepsAlpha), 0);
    }
}

TEST_P(RoundTrip, PillowReadsWhatWeWritePixelForPixel)
{
    if (testsupport::PillowPython().empty())
        GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    const Writer& writer = GetParam();
    // Entry i of `pictures` belongs to entry i of `paths` and later of `theirs`. A skipped picture
    // goes into neither list, which keeps the indices in step.
    std::vector<testsupport::NamedPicture> pictures;
    std::vector<std::string> paths;
    for (auto& picture : testsupport::RoundTripPictures()) {
        // Pillow 9.4 misplaces the planes of 24-bit PCX lines whose padded length is a multiple
        // of the width (widths 1 and 3); ImageMagick and netpbm read those files of ours right.
        const uint32_t width = picture.image.Width();
        if (writer.type == ImageType::Pcx && (width == 1 || width == 3))
            continue;
        imaging::MemoryWriter out;
        ASSERT_OK(imaging::Encode(picture.image, writer.type, {}, out));
        // The number is the count of paths so far, which keeps names apart: bmp_to_pillow_0, then
        // bmp_to_pillow_1.
        paths.push_back(testsupport::WriteTempFile(std::string(writer.name) + "_to_pillow_" +
                                                       std::to_string(paths.size()) +
                                                       writer.extension,
                                                   out.Bytes()));
        // Moves the picture out of the list, so it must come after the last use of `picture`; this
        // is why the loop variable is not const.
        pictures.push_back(std::move(picture));
    }
    const std::vector<testsupport::PillowPicture> theirs = testsupport::ReadWithPillow(paths);
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(pictures[i].name);
        const bool alpha = writer.keepsAlpha && pictures[i].image.HasAlpha();
        // Fatal, because there are no pixels to compare without a picture. The mode goes into the
        // message.
        ASSERT_TRUE(theirs[i].image.IsValid()) << theirs[i].mode;
        // Pins the pixel layout too: a grey picture must still come out as three channels.
        EXPECT_EQ(theirs[i].mode, alpha ? "RGBA" : "RGB");
        EXPECT_EQ(testsupport::MaxDifference(pictures[i].image, theirs[i].image, alpha), 0);
        std::remove(paths[i].c_str());
    }
}

// The suffix becomes part of the test's name, as in
// Writers/RoundTrip.OurReaderGivesBackEveryPixel/bmp. GoogleTest accepts only letters, digits and
// underscores there, and each name once.
INSTANTIATE_TEST_SUITE_P(Writers, RoundTrip, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<Writer>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
