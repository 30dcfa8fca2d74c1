// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/colour.h"

#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <string>

#include <lcms2.h>

#include "imaging/matrix_shaper.h"

namespace imaging {
namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

// Transforms are held by shared_ptr because the cache and its users own them together: an entry
// can be evicted while a conversion is still running with its transform.
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::shared_ptr<void>;

ProfileHandle OpenProfile(const uint8_t* data, size_t size)
{
    // 128 bytes of header and a tag count at the least.
    if (!data || size < 132 || size > kMaxProfileBytes)
        return nullptr;
    return ProfileHandle(cmsOpenProfileFromMem(data, cmsUInt32Number(size)));
}

// Accepts null, so the result of OpenProfile can be passed on unchecked. The profile must work as
// a source of colours, since it is only ever converted from.
ProfileKind KindOf(cmsHPROFILE profile)
{
    if (!profile)
        return ProfileKind::Unusable;
    switch (cmsGetDeviceClass(profile)) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass:
        break;
    default:
        return ProfileKind::Unusable;  // links, abstract and named-colour profiles
    }
    if (!cmsIsIntentSupported(profile, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT))
        return ProfileKind::Unusable;
    switch (cmsGetColorSpace(profile)) {
    case cmsSigRgbData:
        return ProfileKind::Rgb;
    case cmsSigGrayData:
        return ProfileKind::Grey;
    case cmsSigCmykData:
        return ProfileKind::Cmyk;
    default:
        return ProfileKind::Unusable;
    }
}

// One way into sRGB: the quick matrix-shaper tables where the profile allows them (RGB
// pixels only), the colour engine's transform otherwise.
struct WayToSrgb {
    std::shared_ptr<const MatrixShaper> shaper;
    Transform transform;
};

// Ways into sRGB, the most recent first: a batch of photographs from one camera builds its way
// once. Transforms are made without lcms's one-pixel cache, so several threads may use one at a
// time.
struct CachedWay {
    // The key is the full profile bytes together with the lcms pixel format, so plain and reversed
    // CMYK under one profile get separate entries.
    std::vector<uint8_t> profile;
    cmsUInt32Number input;
    WayToSrgb way;
};
constexpr size_t kCachedWays = 8;
std::mutex g_cacheLock;
std::list<CachedWay> g_cache;

WayToSrgb FindWayToSrgb(const std::vector<uint8_t>& profile, cmsUInt32Number input)
{
    {
        // The lock covers the search alone; building a way is slow and happens outside it. Two
        // threads that miss together may both build and insert the same way, which costs a cache
        // place but gives the same conversion.
        std::lock_guard<std::mutex> lock(g_cacheLock);
        for (auto it = g_cache.begin(); it != g_cache.end(); ++it)
            if (it->input == input && it->profile == profile) {
                // Moves the hit to the front without copying it, so that pop_back drops the way
                // unused for longest.
                g_cache.splice(g_cache.begin(), g_cache, it);
                return it->way;
            }
    }
    const ProfileHandle source = OpenProfile(profile.data(), profile.size());
    if (!source)
        return {};
    const ProfileHandle srgb(cmsCreate_sRGBProfile());
    WayToSrgb way;
    if (input == TYPE_RGB_8)
        way.shaper = MatrixShaper::Make(source.get(), srgb.get());
    // Reached for grey and CMYK input, and for RGB profiles that MatrixShaper::Make turned down. A
    // failure here returns before the insertion, so it is not cached and a later call tries again.
    if (!way.shaper) {
        cmsHTRANSFORM made = cmsCreateTransform(source.get(), input, srgb.get(), TYPE_RGB_8,
                                                INTENT_RELATIVE_COLORIMETRIC,
                                                cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
        if (!made)
            return {};
        way.transform = Transform(made, TransformDeleter());
    }
    std::lock_guard<std::mutex> lock(g_cacheLock);
    g_cache.push_front(CachedWay{profile, input, way});
    if (g_cache.size() > kCachedWays)
        g_cache.pop_back();
    return way;
}

class ProfileCmykConverter : public CmykConverter {
public:
    explicit ProfileCmykConverter(Transform transform) : m_transform(std::move(transform)) {}
    // Reads four bytes and writes three for each of the width pixels.
    void Convert(const uint8_t* cmyk, uint8_t* rgb, uint32_t width) const override
    {
        cmsDoTransform(m_transform.get(), cmyk, rgb, width);
    }

private:
    Transform m_transform;
};

bool Near(double a, double b)
{
    // The tolerance admits rounded values: 0.3140 passes for 0.3127, being 0.0013 away, but 0.3143
    // does not.
    return std::fabs(a - b) < 0.0015;
}

bool Plausible(const Chromaticities& c)
{
    for (double v : {c.whiteX, c.whiteY, c.redX, c.redY, c.greenX, c.greenY, c.blueX, c.blueY})
        if (!(v > 0 && v <= 1))
            return false;
    return true;
}

bool IsSrgbPrimaries(const Chromaticities& c)
{
    return Near(c.whiteX, 0.3127) && Near(c.whiteY, 0.3290) && Near(c.redX, 0.64) &&
           Near(c.redY, 0.33) && Near(c.greenX, 0.30) && Near(c.greenY, 0.60) &&
           Near(c.blueX, 0.15) && Near(c.blueY, 0.06);
}

// An RGB profile of the white point and primaries with `curve` on each channel; empty when the
// colour engine cannot make one.
std::vector<uint8_t> SaveRgbProfile(const Chromaticities& c, cmsToneCurve* curve)
{
    if (!curve)
        return {};
    const cmsCIExyY white{c.whiteX, c.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries{
        {c.redX, c.redY, 1.0}, {c.greenX, c.greenY, 1.0}, {c.blueX, c.blueY, 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const ProfileHandle profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsUInt32Number size = 0;
    // The first save, without a buffer, only reports the size needed; the second fills the bytes.
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return {};
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

// Whether every pixel is grey (its three samples equal): only such pixels can be what a grey
// profile describes. A colour picture carrying one was mislabelled by its writer.
bool AllGrey(const uint8_t* rgb, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (rgb[i * 3] != rgb[i * 3 + 1] || rgb[i * 3] != rgb[i * 3 + 2])
            return false;
    return true;
}

}  // namespace

ProfileKind InspectProfile(const uint8_t* data, size_t size)
{
    const ProfileHandle profile = OpenProfile(data, size);
    return KindOf(profile.get());
}

void SettleProfile(Image& image)
{
    std::vector<uint8_t>& profile = image.Meta().iccProfile;
    if (profile.empty())
        return;
    switch (InspectProfile(profile.data(), profile.size())) {
    case ProfileKind::Rgb:
        return;
    case ProfileKind::Grey:
        ConvertToSrgb(image);  // a grey profile on colour pixels is dropped there
        return;
    case ProfileKind::Cmyk:  // CMYK pixels are turned into sRGB by their decoder
    case ProfileKind::Unusable:
        profile.clear();
        return;
    }
}

void ConvertToSrgb(Image& image)
{
    std::vector<uint8_t>& profile = image.Meta().iccProfile;
    if (image.IsValid())  // rows follow each other without padding
        ConvertPixelsToSrgb(profile, image.Pixels(), size_t{image.Width()} * image.Height());
    // Must follow the conversion, which reads these same bytes. A profile left in place would be
    // applied to the converted pixels a second time.
    profile.clear();
}

void ConvertPixelsToSrgb(const std::vector<uint8_t>& profile, uint8_t* rgb, size_t count)
{
    if (profile.empty() || count == 0)
        return;
    const ProfileKind kind = InspectProfile(profile.data(), profile.size());
    if (kind == ProfileKind::Rgb) {
        const WayToSrgb way = FindWayToSrgb(profile, TYPE_RGB_8);
        if (way.shaper)
            way.shaper->Convert(rgb, count);
        else if (way.transform)
            cmsDoTransform(way.transform.get(), rgb, rgb, cmsUInt32Number(count));
    } else if (kind == ProfileKind::Grey && AllGrey(rgb, count)) {
        if (const Transform transform = FindWayToSrgb(profile, TYPE_GRAY_8).transform) {
            std::vector<uint8_t> grey(count);
            for (size_t i = 0; i < count; ++i)
                grey[i] = rgb[i * 3];
            cmsDoTransform(transform.get(), grey.data(), rgb, cmsUInt32Number(count));
        }
    }
}

std::unique_ptr<CmykConverter> CmykConverter::Create(const std::vector<uint8_t>& profile,
                                                     bool inverted)
{
    // An empty profile ends here too, since OpenProfile refuses its size and the kind comes out as
    // Unusable.
    if (InspectProfile(profile.data(), profile.size()) != ProfileKind::Cmyk)
        return nullptr;
    Transform transform =
        FindWayToSrgb(profile, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8).transform;
    if (!transform)
        return nullptr;
    return std::make_unique<ProfileCmykConverter>(std::move(transform));
}

std::vector<uint8_t> MakeRgbProfile(const Chromaticities& c, double gamma)
{
    if (!(gamma > 0.01 && gamma <= 10) || !Plausible(c))
        return {};
    if (IsSrgbPrimaries(c) && std::fabs(gamma - 1 / 2.2) < 0.001)
        return {};  // what sRGB says, near enough
    // The gamma given is the encoding exponent, while the profile needs the decoding one: 0.5
    // gives a curve of exponent 2. The lower bound checked above keeps this division away from
    // zero.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0 / gamma);
    std::vector<uint8_t> bytes = SaveRgbProfile(c, curve);
    if (curve)
        cmsFreeToneCurve(curve);
    return bytes;
}

std::vector<uint8_t> MakeRgbProfileWithSrgbCurve(const Chromaticities& c)
{
    if (!Plausible(c) || IsSrgbPrimaries(c))
        return {};
    // IEC 61966-2-1: (a x + b)^2.4 above 0.04045, x / 12.92 below.
    const double parameters[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    std::vector<uint8_t> bytes = SaveRgbProfile(c, curve);
    if (curve)
        cmsFreeToneCurve(curve);
    return bytes;
}

}  // namespace imaging
