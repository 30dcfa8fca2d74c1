// SPDX-License-Identifier: GPL-3.0-or-later
// Camera raw files: told by their content, developed to the picture the sensor saw, their
// previews as thumbnails, their EXIF carried, damaged files refused with the reason.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "imaging/codecs.h"
#include "imaging/exif_block.h"
#include "imaging/exif_orientation.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "imaging/raw_exif.h"
#include "imaging/thumbnail_picture.h"
#include "support/dng_file.h"
#include "support/jpeg_bytes.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace {

using imaging::ErrorCode;
using imaging::Image;
using imaging::ImageType;
using testsupport::DngSpec;

constexpr uint32_t kWidth = 120, kHeight = 80;

imaging::Status Load(const std::vector<uint8_t>& bytes, Image& out, uint32_t minWidth = 0,
                     uint32_t minHeight = 0, ImageType type = ImageType::None)
{
    imaging::DecodeOptions options;
    options.minWidth = minWidth;
    options.minHeight = minHeight;
    return imaging::LoadMemory(bytes.data(), bytes.size(), type, options, out);
}

Image Upright(const Image& stored, int orientation)
{
    Image copy;
    EXPECT_TRUE(stored.Clone(copy));
    EXPECT_TRUE(imaging::TurnUpright(orientation, copy));
    return copy;
}

// How far the colour at the middle of each patch strays from the picture's, at most.
int PatchCentreDifference(const Image& expected, const Image& decoded)
{
    int worst = 0;
    const uint32_t w = expected.Width(), h = expected.Height();
    for (uint32_t y = 0; y < h; y += 4)
        for (uint32_t x = 0; x < w; x += 4) {
            // Only pixels whose 5 x 5 neighbourhood is one colour: the demosaic softens edges.
            bool flat = true;
            for (int dy = -2; dy <= 2 && flat; ++dy)
                for (int dx = -2; dx <= 2 && flat; ++dx)
                    flat = expected.GetPixel(int64_t(x) + dx, int64_t(y) + dy) ==
                               expected.GetPixel(x, y) &&
                           x >= 2 && y >= 2 && x + 2 < w && y + 2 < h;
            if (!flat)
                continue;
            const imaging::Rgb a = expected.GetPixel(x, y), b = decoded.GetPixel(x, y);
            worst =
                std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    return worst;
}

TEST(RawCodec, MosaicsOfEveryLayoutAndOrientationDevelopToTheirPicture)
{
    const Image stored = testsupport::PatchPicture(kWidth, kHeight);
    for (const char* cfa : {"RGGB", "BGGR", "GRBG", "GBRG"}) {
        for (int orientation : {1, 3, 6, 8}) {
            SCOPED_TRACE(std::string(cfa) + " orientation " + std::to_string(orientation));
            DngSpec spec;
            spec.picture = &stored;
            spec.cfa = cfa;
            spec.orientation = orientation;
            Image decoded;
            ASSERT_TRUE(Load(testsupport::MakeDng(spec), decoded));
            const Image expected = Upright(stored, orientation);
            ASSERT_EQ(decoded.Width(), expected.Width());
            ASSERT_EQ(decoded.Height(), expected.Height());
            EXPECT_LE(PatchCentreDifference(expected, decoded), 6);
            EXPECT_LE(testsupport::MeanDifference(expected, decoded), 3.0);
        }
    }
}

TEST(RawCodec, ClippedHighlightsStayNeutral)
{
    // Four stops over: the white band and the light patches clip in every channel, and the
    // as-shot balance scales red and blue past green's clipping point.
    const Image stored = testsupport::PatchPicture(kWidth, kHeight);
    DngSpec spec;
    spec.picture = &stored;
    spec.exposure = 16;
    const std::vector<uint8_t> dng = testsupport::MakeDng(spec);
    for (uint32_t reduced : {0u, 1u}) {  // LibRaw's development, and our own at half size
        Image decoded;
        ASSERT_TRUE(Load(dng, decoded, reduced, reduced));
        const uint32_t scale = kWidth / decoded.Width();
        for (uint32_t x = 4; x + 4 < kWidth; x += 8) {
            const imaging::Rgb sky = decoded.GetPixel(x / scale, kHeight / 16 / scale);
            EXPECT_GE(std::min({sky.r, sky.g, sky.b}), 240) << x;
            EXPECT_LE(std::max({sky.r, sky.g, sky.b}) - std::min({sky.r, sky.g, sky.b}), 6) << x;
        }
    }
}

TEST(RawCodec, ReducedPictureAtHalfTheSensorSize)
{
    const Image stored = testsupport::PatchPicture(kWidth, kHeight);
    DngSpec spec;
    spec.picture = &stored;
    spec.orientation = 6;
    Image half, full;
    const std::vector<uint8_t> dng = testsupport::MakeDng(spec);
    ASSERT_TRUE(Load(dng, half, kHeight / 2, kWidth / 2));
    ASSERT_TRUE(Load(dng, full));
    EXPECT_EQ(half.Width(), kHeight / 2);
    EXPECT_EQ(half.Height(), kWidth / 2);
    EXPECT_EQ(half.SourceWidth(), kHeight);
    EXPECT_EQ(half.SourceHeight(), kWidth);
    ASSERT_TRUE(full.Resample(half.Width(), half.Height()));
    EXPECT_LE(testsupport::MeanDifference(full, half), 4.0);
}

// imaging::FileLooksLikeRaw of a file holding `bytes`.
bool FileLooksLikeRaw(const std::vector<uint8_t>& bytes)
{
    const testsupport::TempFolder folder("raw-signature");
    const std::filesystem::path path = folder.Path() / "file";
    if (!testsupport::WriteBytes(path, bytes))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool raw = imaging::FileLooksLikeRaw(fd, bytes.size());
    ::close(fd);
    return raw;
}

TEST(RawCodec, RecognisedByContentNotByName)
{
    const Image stored = testsupport::PatchPicture(kWidth, kHeight);
    DngSpec spec;
    spec.picture = &stored;
    const std::vector<uint8_t> dng = testsupport::MakeDng(spec);
    imaging::MemoryWriter tiffOut, jpegOut;
    ASSERT_TRUE(imaging::EncodeTiff(stored, {}, tiffOut));
    ASSERT_TRUE(imaging::EncodeJpeg(stored, {}, jpegOut));
    const std::vector<uint8_t>& tiff = tiffOut.Bytes();
    const std::vector<uint8_t>& jpeg = jpegOut.Bytes();
    struct Case {
        const std::vector<uint8_t>* bytes;
        const char* extension;
        ImageType is;
    } cases[] = {
        {&dng, "tif", ImageType::Raw},   {&dng, "dng", ImageType::Raw},
        {&jpeg, "nef", ImageType::Jpeg}, {&tiff, "dng", ImageType::Tiff},
        {&tiff, "tif", ImageType::Tiff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const ImageType named = imaging::FindFormatByExtension(c.extension)->type;
        EXPECT_EQ(imaging::SniffFormat(c.bytes->data(), c.bytes->size(), named), c.is);
        Image decoded;
        EXPECT_TRUE(Load(*c.bytes, decoded, 0, 0, named));
        EXPECT_EQ(decoded.Width(), kWidth);
        // The same of the open file, whose directories alone are read (the DNG's lie at its
        // end, as libtiff writes them).
        EXPECT_EQ(FileLooksLikeRaw(*c.bytes), c.is == ImageType::Raw);
    }
    const std::vector<uint8_t> cut(dng.begin(), dng.begin() + long(dng.size() / 2));
    EXPECT_FALSE(FileLooksLikeRaw(cut));
    // The signatures of the raw formats that are not TIFF-based.
    for (const std::string& head :
         {std::string("IIRO\x08\0\0\0", 8), std::string("IIU\0\x08\0\0\0", 8),
          std::string("FUJIFILMCCD-RAW 0201"),
          std::string("\0\0\0\x18"
                      "ftypcrx ",
                      12)}) {
        std::vector<uint8_t> bytes(head.begin(), head.end());
        bytes.resize(64, 0);
        EXPECT_EQ(imaging::SniffFormat(bytes.data(), bytes.size()), ImageType::Raw) << head;
    }
}

TEST(RawCodec, ThumbnailComesFromThePreview)
{
    const Image stored = testsupport::PatchPicture(kWidth, kHeight);
    // A preview of another colour, of the picture's shape, stored as the file's first image.
    Image preview;
    ASSERT_TRUE(preview.Allocate(30, 20, false));
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 30; ++x)
            preview.SetPixel(x, y, {10, 200, 220});
    DngSpec spec;
    spec.picture = &stored;
    spec.preview = &preview;
    spec.orientation = 6;
    const std::vector<uint8_t> dng = testsupport::MakeDng(spec);
    Image thumb;
    ASSERT_TRUE(imaging::LoadThumbnailMemory(dng.data(), dng.size(), ImageType::None, 15, 20,
                                             nullptr, thumb));
    EXPECT_EQ(thumb.Width(), 20u);  // the preview, turned
    EXPECT_EQ(thumb.Height(), 30u);
    EXPECT_EQ(thumb.SourceWidth(), kHeight);
    EXPECT_EQ(thumb.SourceHeight(), kWidth);
    EXPECT_EQ(thumb.GetPixel(10, 15), (imaging::Rgb{10, 200, 220}));
    // A box the preview does not fill: the sensor data, at half size.
    ASSERT_TRUE(imaging::LoadThumbnailMemory(dng.data(), dng.size(), ImageType::None, 30, 45,
                                             nullptr, thumb));
    EXPECT_EQ(thumb.Width(), kHeight / 2);
    EXPECT_FALSE(thumb.GetPixel(10, 15) == (imaging::Rgb{10, 200, 220}));
    // The conversion develops the sensor data, not the preview.
    Image decoded;
    ASSERT_TRUE(Load(dng, decoded));
    EXPECT_EQ(decoded.Width(), kHeight);
}

TEST(RawCodec, FileWithOnlyAPreviewGivesItWithANote)
{
    Image preview = testsupport::PatchPicture(64, 48);
    DngSpec spec;
    spec.preview = &preview;
    spec.sensorData = false;
    Image decoded;
    ASSERT_TRUE(Load(testsupport::MakeDng(spec), decoded));
    EXPECT_EQ(testsupport::MaxDifference(decoded, preview, false), 0);
    EXPECT_EQ(decoded.Meta().note.rfind("raw: ", 0), 0u) << decoded.Meta().note;
}

bool Holds(const std::vector<uint8_t>& block, const std::string& text)
{
    return std::search(block.begin(), block.end(), text.begin(), text.end()) != block.end();
}

int OrientationOf(const std::vector<uint8_t>& exif)
{
    std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), exif.begin(), exif.end());
    return imaging::ReadExifOrientation(app1.data(), app1.size());
}

TEST(RawCodec, ExifOfTheFileIsCarriedUpright)
{
    const Image stored = testsupport::PatchPicture(kWidth, kHeight);
    DngSpec spec;
    spec.picture = &stored;
    spec.orientation = 8;
    Image decoded;
    ASSERT_TRUE(Load(testsupport::MakeDng(spec), decoded));
    const std::vector<uint8_t>& exif = decoded.Meta().exif;
    EXPECT_TRUE(Holds(exif, "Testmaker"));
    EXPECT_TRUE(Holds(exif, "Bench One"));
    EXPECT_TRUE(Holds(exif, "2026:05:04 03:02:01"));
    EXPECT_EQ(OrientationOf(exif), 1);
}

TEST(RawCodec, ExifMadeFromTheShotsFactsHoldsThemAndLosesThePositionForPrivacy)
{
    imaging::ShotFacts facts;
    facts.make = "Testmaker";
    facts.model = "Bench Two";
    facts.lens = "Fifty 1.8";
    facts.dateTime = "2026:01:02 10:11:12";
    facts.exposureSeconds = 1.0 / 250;
    facts.fNumber = 2.8;
    facts.iso = 400;
    facts.focalLength = 50;
    facts.hasGps = true;
    facts.latitude[0] = 48;
    facts.longitude[0] = 11;
    std::vector<uint8_t> exif = imaging::MakeExifBlock(facts);
    for (const char* text : {"Testmaker", "Bench Two", "Fifty 1.8", "2026:01:02 10:11:12"})
        EXPECT_TRUE(Holds(exif, text)) << text;
    EXPECT_EQ(OrientationOf(exif), 1);
    // A valid structure: the program's own fitting keeps it, the privacy choice edits it.
    std::vector<uint8_t> fitted = exif;
    ASSERT_TRUE(imaging::FitExifToPicture(fitted, 100, 50));
    EXPECT_TRUE(Holds(fitted, "Fifty 1.8"));
    std::vector<uint8_t> kept = exif, withoutGps = exif;
    ASSERT_TRUE(imaging::RemovePersonalExif(withoutGps));
    EXPECT_TRUE(Holds(withoutGps, "Bench Two"));
    EXPECT_LT(withoutGps.size(), kept.size());
    EXPECT_TRUE(imaging::MakeExifBlock({}).empty());
}

// Sets the value of a LONG or SHORT entry of a little-endian TIFF's first directory.
bool SetFirstDirectoryValue(std::vector<uint8_t>& tiff, uint16_t tag, uint32_t value)
{
    const uint32_t ifd = imaging::LoadU32LE(&tiff[4]);
    const uint16_t count = imaging::LoadU16LE(&tiff[ifd]);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t* entry = &tiff[ifd + 2 + i * 12];
        if (imaging::LoadU16LE(entry) != tag)
            continue;
        if (imaging::LoadU16LE(entry + 2) == 3) {
            entry[8] = uint8_t(value);
            entry[9] = uint8_t(value >> 8);
        } else {
            for (int b = 0; b < 4; ++b)
                entry[8 + b] = uint8_t(value >> (8 * b));
        }
        return true;
    }
    return false;
}

TEST(RawCodec, DamagedFilesFailWithTheReason)
{
    const Image stored = testsupport::PatchPicture(kWidth, kHeight);
    DngSpec spec;
    spec.picture = &stored;
    const std::vector<uint8_t> dng = testsupport::MakeDng(spec);
    // The sensor data's strip starts near the end of the file: it is cut short.
    std::vector<uint8_t> cut = dng;
    ASSERT_TRUE(SetFirstDirectoryValue(cut, 273, uint32_t(cut.size() - 600)));
    std::vector<uint8_t> orf = {'I', 'I', 'R', 'O', 8, 0, 0, 0};
    orf.resize(200, 0xee);
    std::vector<uint8_t> cr3 = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'c', 'r', 'x', ' '};
    cr3.resize(300, 0x11);
    // A maker the system's raw library has a fault on is not handed to it.
    DngSpec hasselblad = spec;
    hasselblad.make = "HASSELBLAD";
    std::vector<uint8_t> refused = testsupport::MakeDng(hasselblad);
    for (const std::vector<uint8_t>* bytes : {&cut, &orf, &cr3, &refused}) {
        Image decoded;
        const imaging::Status s = Load(*bytes, decoded);
        EXPECT_FALSE(s);
        EXPECT_EQ(s.Message().rfind("raw: ", 0), 0u) << s.Message();
        EXPECT_FALSE(decoded.IsValid());
    }
    // A picture past the pixel cap is refused before it is developed.
    imaging::DecodeOptions small;
    small.maxPixels = 1000;
    Image decoded;
    EXPECT_STATUS(imaging::LoadMemory(dng.data(), dng.size(), ImageType::None, small, decoded),
                  ErrorCode::TooLarge, "raw: ");
}

}  // namespace

// A camera's own file (a sample shipped with a Debian package, see tests/data/raw/README).
TEST(RawCodec, CameraFileDevelopsLikeItsPreviewWithItsExif)
{
    const std::vector<uint8_t> cr2 =
        testsupport::ReadBytes(testsupport::DataPath("raw/IMG_5952.CR2"));
    ASSERT_FALSE(cr2.empty());
    Image thumb;
    ASSERT_TRUE(imaging::LoadThumbnailMemory(cr2.data(), cr2.size(), ImageType::None, 100, 80,
                                             nullptr, thumb));
    EXPECT_EQ(thumb.SourceWidth(), 3522u);
    Image developed;
    ASSERT_TRUE(Load(cr2, developed, 1700, 1100));
    EXPECT_EQ(developed.SourceWidth(), 3522u);
    EXPECT_EQ(developed.SourceHeight(), 2348u);
    ASSERT_TRUE(developed.Resample(thumb.Width(), thumb.Height()));
    // Its tone as the camera rendered it, within what a different demosaic and curve change.
    EXPECT_LE(testsupport::MeanDifference(thumb, developed), 20.0);
    const std::vector<uint8_t>& exif = developed.Meta().exif;
    EXPECT_TRUE(Holds(exif, "Canon EOS 30D"));
    EXPECT_TRUE(Holds(exif, "2009:07:21 13:03:20"));
    EXPECT_TRUE(Holds(exif, "0221"));  // its EXIF directory (the version), without the notes
    EXPECT_EQ(OrientationOf(exif), 1);
}
