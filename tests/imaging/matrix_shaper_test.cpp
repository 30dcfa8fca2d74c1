// SPDX-License-Identifier: GPL-3.0-or-later
// The quick way into sRGB against the colour engine's own transform.
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "imaging/colour.h"
#include "imaging/matrix_shaper.h"

namespace {

// The colour engine's relative colorimetric transform with black point compensation, as the
// program would use it without the quick way.
std::vector<uint8_t> EngineToSrgb(const std::vector<uint8_t>& profile, std::vector<uint8_t> rgb)
{
    // `rgb` is taken by value, so the caller's pixels stay as they were while the copy is
    // converted in place. The profile must be one the engine can open, as its handle is used
    // unchecked.
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
    // The engine counts pixels, not bytes, hence the division by three. Input and output may be
    // the same buffer because both have the same layout.
    cmsDoTransform(transform, rgb.data(), rgb.data(), cmsUInt32Number(rgb.size() / 3));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    return rgb;
}

// The quick way for the profile's bytes, if it has one.
std::unique_ptr<imaging::MatrixShaper> MakeShaper(const std::vector<uint8_t>& profile)
{
    // No profile and bytes that are not a profile both reach Make as a null source, as the engine
    // returns null for what it cannot open.
    cmsHPROFILE source =
        profile.empty() ? nullptr
                        : cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    std::unique_ptr<imaging::MatrixShaper> shaper = imaging::MatrixShaper::Make(source, srgb);
    // Both profiles are closed before the shaper is returned, so the shaper must hold all it needs
    // by then.
    cmsCloseProfile(srgb);
    if (source)
        cmsCloseProfile(source);
    return shaper;
}

TEST(MatrixShaper, AgreesWithTheColourEngineWithinOneLevel)
{
    const struct {
        const char* name;
        imaging::Chromaticities primaries;
        double gamma;
    } cases[] = {
        {"Display P3 primaries",
         {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060},
         1 / 2.2},
        {"Adobe RGB primaries", {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 1 / 2.2},
        {"ProPhoto primaries, D50",
         {0.3457, 0.3585, 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001},
         1 / 1.8},
    };
    // A grid through the cube, every grey, and the corners.
    std::vector<uint8_t> pixels;
    // Steps of 5 reach 255 exactly, giving 52 values a channel and 140608 colours, the cube's
    // corners among them. The greys that follow add the levels in between.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5)
                pixels.insert(pixels.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
    for (int v = 0; v < 256; ++v)
        pixels.insert(pixels.end(), {uint8_t(v), uint8_t(v), uint8_t(v)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> profile = imaging::MakeRgbProfile(c.primaries, c.gamma);
        ASSERT_FALSE(profile.empty());
        std::vector<uint8_t> quick = pixels;
        const auto shaper = MakeShaper(profile);
        // Without this a refused profile would mean calling Convert on a null pointer.
        ASSERT_TRUE(shaper);
        shaper->Convert(quick.data(), quick.size() / 3);
        const std::vector<uint8_t> engine = EngineToSrgb(profile, pixels);
        int largest = 0;
        // Compares channel by channel and keeps the worst difference, so one bad value cannot hide
        // in an average.
        for (size_t i = 0; i < quick.size(); ++i)
            largest = std::max(largest, std::abs(quick[i] - engine[i]));
        EXPECT_LE(largest, 1);
    }
}

TEST(MatrixShaper, LeavesOtherProfilesToTheColourEngine)
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsUInt32Number size = 0;
    // The first call, without a buffer, reports the size needed; the second fills a buffer of that
    // size. The forged profile below is saved the same way.
    cmsSaveProfileToMem(lab, nullptr, &size);
    std::vector<uint8_t> labProfile(size);
    cmsSaveProfileToMem(lab, labProfile.data(), &size);
    cmsCloseProfile(lab);
    const std::vector<std::vector<uint8_t>> others = {
        {},                               // none
        std::vector<uint8_t>(200, 0x41),  // not a profile
        labProfile,                       // not RGB
    };
    // A forged profile whose tone curves reach 50 times full scale.
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    // Type 2 is y = (a x + b)^g, with the parameters in the order g, a, b. The curve passes full
    // scale at x = 0.02 and reaches 50 at x = 1.
    const cmsFloat64Number steep[] = {1.0, 50.0, 0.0};  // y = (50 x)^1
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 2, steep);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE forged = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile holds its own copy of the curve, so the curve can be freed here, once, although
    // the array names it three times.
    cmsFreeToneCurve(curve);
    cmsSaveProfileToMem(forged, nullptr, &size);
    std::vector<uint8_t> forgedProfile(size);
    cmsSaveProfileToMem(forged, forgedProfile.data(), &size);
    cmsCloseProfile(forged);
    // Checked apart from the others because the loop below also demands unchanged pixels, which is
    // not asked of this RGB profile.
    EXPECT_FALSE(MakeShaper(forgedProfile));

    for (const auto& profile : others) {
        EXPECT_FALSE(MakeShaper(profile));
        std::vector<uint8_t> pixel = {10, 20, 30};  // and no other way changes them either
        imaging::ConvertPixelsToSrgb(profile, pixel.data(), 1);
        EXPECT_EQ(pixel, (std::vector<uint8_t>{10, 20, 30}));
    }
}

}  // namespace
