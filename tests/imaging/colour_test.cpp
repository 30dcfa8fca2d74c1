// SPDX-License-Identifier: GPL-3.0-or-later
// Colour profiles: kept byte for byte where the output format carries one, turned into sRGB
// pixels where it cannot, and damaged profiles ignored.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "imaging/codecs.h"
#include "imaging/colour.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"
#include "support/pillow.h"
#include "support/round_trip_pictures.h"
#include "support/test_data.h"

namespace {

using imaging::Image;
using imaging::ImageType;

// Display P3's primaries and white point with a plain 2.2 gamma: a wide-gamut profile made by
// the colour engine itself.
std::vector<uint8_t> WideGamutProfile()
{
    // The numbers are x, y pairs for white, red, green and blue. The last argument is the encoding
    // exponent, the inverse of the gamma, so 2.2 goes in as about 0.4545.
    return imaging::MakeRgbProfile({0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060},
                                   1 / 2.2);
}

// A grey profile with a straight (gamma 1.0) curve: stored values are linear light.
std::vector<uint8_t> LinearGreyProfile()
{
    // Writing the curve into the profile copies it, so it can be freed before the profile is
    // saved.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    cmsFreeToneCurve(linear);
    cmsUInt32Number size = 0;
    // Without a buffer this call only reports the size needed; the second call fills a vector of
    // that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Gives the pattern picture the wide-gamut profile and a known orange at (0, 0), the pixel whose
// move FormatsThatCannotGetSrgbPixels measures. The profile is only attached: the stored numbers
// stay as they were.
Image Profiled(bool withAlpha = false)
{
    Image image = testsupport::PatternImage(37, 23, withAlpha);
    image.SetPixel(0, 0, {200, 100, 50});
    image.Meta().iccProfile = WideGamutProfile();
    return image;
}

std::vector<uint8_t> EncodeAs(const Image& image, ImageType type)
{
    imaging::MemoryWriter out;
    imaging::EncodeOptions opt;
    if (type == ImageType::Jpeg)
        opt.quality = 100;
    const imaging::Status s = imaging::Encode(image, type, opt, out);
    EXPECT_TRUE(s) << s.Message();
    return out.Bytes();
}

// Passes no expected type, so the bytes alone must identify the format.
Image Decode(const std::vector<uint8_t>& bytes)
{
    Image image;
    const imaging::Status s =
        imaging::LoadMemory(bytes.data(), bytes.size(), ImageType::None, {}, image);
    EXPECT_TRUE(s) << s.Message();
    return image;
}

TEST(ColourProfile, MadeProfilesAreRgbAndSrgbNeedsNone)
{
    const std::vector<uint8_t> wide = WideGamutProfile();
    ASSERT_FALSE(wide.empty());
    EXPECT_EQ(imaging::InspectProfile(wide.data(), wide.size()), imaging::ProfileKind::Rgb);
    // An empty result has two meanings here: sRGB's own primaries with its approximate gamma need
    // no profile, and a white point with x = 0 cannot make one.
    EXPECT_TRUE(
        imaging::MakeRgbProfile({0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, 0.45455)
            .empty());
    EXPECT_TRUE(
        imaging::MakeRgbProfile({0, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, 0.45).empty());
}

TEST(ColourProfile, FormatsThatCarryOneKeepItByteForByte)
{
    const Image source = Profiled(true);
    // One colour all over, which lossy formats keep closely: turned into sRGB it would move.
    Image flat = Profiled(true);
    for (uint32_t y = 0; y < flat.Height(); ++y)
        for (uint32_t x = 0; x < flat.Width(); ++x)
            flat.SetPixel(x, y, {200, 100, 50});
    // The lossless column picks both the picture and the bound: the varied pattern must come back
    // exactly, while the flat one may differ by up to 3 levels per channel.
    const struct {
        ImageType type;
        bool lossless;
    } cases[] = {{ImageType::Jpeg, false}, {ImageType::Png, true},   {ImageType::Tiff, true},
                 {ImageType::Jp2, true},   {ImageType::Webp, false}, {ImageType::Avif, false},
                 {ImageType::Jxl, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(imaging::FormatWord(c.type));
        const Image& picture = c.lossless ? source : flat;
        const Image back = Decode(EncodeAs(picture, c.type));
        // Compared with source even when flat was encoded; both got their profile from the same
        // function.
        EXPECT_EQ(back.Meta().iccProfile, source.Meta().iccProfile);
        if (c.lossless) {  // the pixels are untouched
            EXPECT_EQ(testsupport::MaxDifference(back, source, false), 0);
        } else {  // the pixels stay in the profile's colours, not turned into sRGB's
            EXPECT_LE(testsupport::MaxDifference(back, flat, false), 3);
        }
    }
}

TEST(ColourProfile, AnotherReaderFindsTheProfileInOurFiles)
{
    const Image source = Profiled();
    std::vector<std::string> paths;
    // Only the first element spells out std::pair, and the list takes its element type from it.
    for (auto [type, name] : {std::pair{ImageType::Jpeg, "profiled.jpg"},
                              {ImageType::Png, "profiled.png"},
                              {ImageType::Tiff, "profiled.tif"}})
        paths.push_back(testsupport::WriteTempFile(name, EncodeAs(source, type)));
    // One call reads all the files, and read[i] is taken to belong to paths[i], so the order must
    // be kept.
    const std::vector<testsupport::PillowPicture> read = testsupport::ReadWithPillow(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_TRUE(read[i].image.IsValid()) << read[i].mode;
        EXPECT_EQ(read[i].iccProfile, source.Meta().iccProfile);
        std::remove(paths[i].c_str());
    }
}

// exiftool takes the profile out of each file we write in a format that carries one; for JPEG
// XL, whose profile lies in the compressed code stream where exiftool does not look, djxl does.
TEST(ColourProfile, AnotherProgramTakesTheProfileOutOfOurFiles)
{
    // A missing tool fails the test instead of skipping it, so the check cannot silently drop out.
    if (std::system("command -v exiftool >/dev/null 2>&1") != 0)
        GTEST_FAIL() << "exiftool (libimage-exiftool-perl) is needed";
    const Image source = Profiled();
    std::vector<std::string> paths;
    // The output pattern is folder, name, extension, then .icc, so profile-out.png gives
    // profile-out.png.icc. Keeping the extension matters because all the files share one stem, and
    // the loop at the end looks for exactly path + ".icc".
    std::string command = "exiftool -q -b -ICC_Profile -w! %d%f.%e.icc";
    for (const imaging::FormatRow& row : imaging::FormatRegistry()) {
        if (!row.encode || !row.carries.iccProfile)
            continue;
        const std::string path = testsupport::WriteTempFile(
            "profile-out." + std::string(row.outputWord), EncodeAs(source, row.type));
        paths.push_back(path);
        // The djxl step goes in front, joined by &&, so that exiftool stays last and paths from
        // later rows can still be appended to its arguments. If djxl fails, exiftool does not run
        // and the other profiles are missing too.
        if (row.type == ImageType::Jxl)
            command = "djxl '" + path + "' '" + path + ".png' --orig_icc_out='" + path +
                      ".icc' && rm -f '" + path + ".png' && " + command;
        else
            command += " '" + path + "'";
    }
    // A file without the profile fails below, by its name.
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    SCOPED_TRACE(command + " returned " + std::to_string(status));
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(testsupport::ReadBytes(path + ".icc"), source.Meta().iccProfile);
        std::remove(path.c_str());
        std::remove((path + ".icc").c_str());
    }
}

TEST(ColourProfile, FormatsThatCannotGetSrgbPixels)
{
    const Image source = Profiled();
    Image expected;
    ASSERT_TRUE(source.Clone(expected));
    // Converts in place and drops the profile, which no longer describes the pixels.
    imaging::ConvertToSrgb(expected);
    EXPECT_TRUE(expected.Meta().iccProfile.empty());
    // The wide-gamut orange moves noticeably when expressed in sRGB.
    const imaging::Rgb before = source.GetPixel(0, 0), after = expected.GetPixel(0, 0);
    // Guards the loop below: if the conversion did nothing, expected would equal source, and a
    // writer that merely dropped the profile would pass.
    EXPECT_GT(std::abs(int(after.r) - int(before.r)) + std::abs(int(after.g) - int(before.g)) +
                  std::abs(int(after.b) - int(before.b)),
              15);
    // A bare JPEG 2000 code stream has no place for a profile, though the JP2 container does. The
    // pixels must match exactly, because these formats are written without loss and the conversion
    // should be the same one.
    for (ImageType type :
         {ImageType::Bmp, ImageType::Pcx, ImageType::Tga, ImageType::Pnm, ImageType::J2k}) {
        SCOPED_TRACE(int(type));
        const Image back = Decode(EncodeAs(source, type));
        EXPECT_TRUE(back.Meta().iccProfile.empty());
        EXPECT_EQ(testsupport::MaxDifference(back, expected, false), 0);
    }
}

TEST(ColourProfile, TheConversionAgreesWithTheColourEnginesOwnTool)
{
    if (std::system("command -v tificc >/dev/null 2>&1") != 0)
        GTEST_FAIL() << "tificc (liblcms2-utils) is needed";
    const Image source = Profiled();
    // TIFF keeps both pixels and profile unchanged, so tificc starts from the same data as our own
    // conversion.
    const std::string in =
        testsupport::WriteTempFile("colour_in.tif", EncodeAs(source, ImageType::Tiff));
    const std::string out = in + ".srgb.tif";
    // Relative colorimetric, black point compensation, into the built-in sRGB.
    const std::string command = "tificc -t1 -b -o'*sRGB' '" + in + "' '" + out + "' 2>&1";
    // The single quotes in the command keep the shell from expanding the star in *sRGB.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Image theirs = Decode(testsupport::ReadBytes(out));
    theirs.Meta().iccProfile.clear();
    // PCX cannot carry a profile, so encoding to it makes the library convert the pixels itself.
    // The bound of 2 below leaves room for rounding differences between the two routes.
    const Image ours = Decode(EncodeAs(source, ImageType::Pcx));
    EXPECT_LE(testsupport::MaxDifference(ours, theirs, false), 2);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(ColourProfile, ADamagedProfileIsLeftOutAndThePixelsKept)
{
    const std::vector<uint8_t> good = WideGamutProfile();
    // Three kinds of damage: no valid header at all, a header whose size field states more bytes
    // than follow, and a full-length profile whose tag count, right after the 128-byte header,
    // claims 0xffffffff entries.
    std::vector<uint8_t> garbage(good.size(), 0x5a);
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> lyingCount = good;
    lyingCount[128] = lyingCount[129] = lyingCount[130] = lyingCount[131] = 0xff;  // tag count
    for (const auto& bad : {garbage, cut, lyingCount}) {
        // Two pictures with the same pixels; only source gets the damaged profile.
        Image plain = testsupport::PatternImage(16, 9, false), source;
        ASSERT_TRUE(plain.Clone(source));
        source.Meta().iccProfile = bad;
        // Written by the codecs themselves, which put any profile into the file.
        for (auto* encode : {&imaging::EncodeJpeg, &imaging::EncodePng, &imaging::EncodeTiff,
                             &imaging::EncodeWebp, &imaging::EncodeAvif, &imaging::EncodeJxl}) {
            imaging::MemoryWriter withBad, without;
            ASSERT_TRUE(encode(source, {}, withBad));
            ASSERT_TRUE(encode(plain, {}, without));
            const Image back = Decode(withBad.Bytes());
            ASSERT_TRUE(back.IsValid());
            EXPECT_TRUE(back.Meta().iccProfile.empty());
            // Compares two decoded files rather than a file with the original, so the lossy codecs
            // can be held to 0 as well: both went through the same loss.
            EXPECT_EQ(testsupport::MaxDifference(back, Decode(without.Bytes()), false), 0);
        }
    }
}

TEST(ColourProfile, AGreyProfileIsAppliedWhenWriting)
{
    // Linear light stored: sRGB's curve lifts the dark values.
    Image source(testsupport::PatternImage(8, 8, false));
    // Worked example: 64 / 255 is about 0.25 of full light, which sRGB's curve stores as roughly
    // 137. The bound of 120 below is well above the 64 that an unconverted picture would give.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            source.SetPixel(x, y, {64, 64, 64});
    source.Meta().iccProfile = LinearGreyProfile();
    // With an empty profile there would be nothing to apply, so stop here.
    ASSERT_FALSE(source.Meta().iccProfile.empty());
    const Image back = Decode(EncodeAs(source, ImageType::Png));
    // PNG can carry a profile, yet this one is applied and dropped: a grey profile does not
    // describe RGB pixels.
    EXPECT_TRUE(back.Meta().iccProfile.empty());
    EXPECT_GT(back.GetPixel(3, 3).r, 120);
    // A neutral grey must stay neutral after the conversion.
    EXPECT_EQ(back.GetPixel(3, 3).r, back.GetPixel(3, 3).b);
}

TEST(ColourProfile, AGreyProfileInAColourPictureIsIgnored)
{
    // Some writers put a grey profile into RGB JPEG files: the colours stay as they are.
    Image source(testsupport::PatternImage(16, 16, false));
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            source.SetPixel(x, y, {200, 40, 90});
    source.Meta().iccProfile = LinearGreyProfile();
    imaging::MemoryWriter jpeg;
    imaging::EncodeOptions best;
    best.quality = 100;
    ASSERT_OK(imaging::EncodeJpeg(source, best, jpeg));  // the codec writes the profile as it is
    const Image loaded = Decode(jpeg.Bytes());
    EXPECT_TRUE(loaded.Meta().iccProfile.empty());
    for (ImageType type : {ImageType::Png, ImageType::Jpeg, ImageType::Webp}) {
        SCOPED_TRACE(imaging::FindFormat(type)->outputWord);
        const Image back = Decode(EncodeAs(loaded, type));
        const imaging::Rgb pixel = back.GetPixel(8, 8);
        EXPECT_NEAR(pixel.r, 200, 6);
        EXPECT_NEAR(pixel.g, 40, 6);
        EXPECT_NEAR(pixel.b, 90, 6);
    }
    // Handed to the encoders with the profile still on it, the same.
    const Image direct = Decode(EncodeAs(source, ImageType::Png));
    EXPECT_EQ(direct.GetPixel(8, 8).g, 40);
}

}  // namespace
