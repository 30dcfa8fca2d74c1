#include "imaging/matrix_shaper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <memory>
#include <mutex>

#include <lcms2.h>

#include "imaging/colour.h"

namespace imaging {
namespace {

// The linear light between the two matrices is looked up in this many steps on its way out:
// one step is under a tenth of an 8-bit level even where sRGB's curve is steepest.
constexpr int kOutSteps = 1 << 14;
// The matrix in fixed point: a product of a linear value and a coefficient (at most about 4 in
// magnitude for the widest gamuts) stays far inside 32 bits.
constexpr int kMatrixBits = 14;
constexpr int32_t kRound = 1 << (kMatrixBits - 1);

class Shaper {
public:
    // Null unless `profile` is a matrix-shaper RGB profile with a zero black.
    static std::unique_ptr<Shaper> Make(const std::vector<uint8_t>& profile);

    void Convert(uint8_t* rgb, size_t count) const
    {
        for (size_t i = 0; i < count; ++i, rgb += 3) {
            const uint8_t r = rgb[0], g = rgb[1], b = rgb[2];
            for (int c = 0; c < 3; ++c) {
                const int32_t v =
                    (m_terms[c][0][r] + m_terms[c][1][g] + m_terms[c][2][b] + kRound) >>
                    kMatrixBits;
                rgb[c] = m_out[size_t(std::clamp(v, 0, kOutSteps - 1))];
            }
        }
    }

private:
    // m_terms[c][k][v]: what value v of the profile's channel k adds to sRGB's linear
    // channel c (0 to kOutSteps - 1, scaled by 2^kMatrixBits): the channel's tone curve and
    // the matrix from the profile's linear RGB to sRGB's, through the PCS, in one table.
    int32_t m_terms[3][3][256] = {};
    std::array<uint8_t, kOutSteps> m_out{};  // sRGB's linear light to its 8-bit value
};

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

// The colorant matrix of a matrix-shaper profile: columns red, green, blue in the PCS (D50).
bool ReadColorants(cmsHPROFILE profile, double m[3][3])
{
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                     cmsSigBlueColorantTag};
    for (int column = 0; column < 3; ++column) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[column]));
        if (!xyz)
            return false;
        m[0][column] = xyz->X;
        m[1][column] = xyz->Y;
        m[2][column] = xyz->Z;
    }
    return true;
}

bool Invert(const double m[3][3], double inverse[3][3])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::fabs(det) < 1e-9)
        return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The cofactor of (c, r), transposed.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return true;
}

std::unique_ptr<Shaper> Shaper::Make(const std::vector<uint8_t>& profile)
{
    if (profile.size() < 132 || profile.size() > kMaxProfileBytes)
        return nullptr;
    const ProfileHandle source(
        cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size())));
    const ProfileHandle srgb(cmsCreate_sRGBProfile());
    if (!source || !srgb || cmsGetColorSpace(source.get()) != cmsSigRgbData ||
        !cmsIsMatrixShaper(source.get()) || !cmsIsMatrixShaper(srgb.get()))
        return nullptr;
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    float linear[3][256];
    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source.get(), curves[c]));
        if (!curve || cmsEvalToneCurveFloat(curve, 0) > 1e-6f)
            return nullptr;  // a lifted black: compensation would move it
        for (int v = 0; v < 256; ++v)
            linear[c][v] = cmsEvalToneCurveFloat(curve, float(v) / 255);
    }
    double from[3][3], to[3][3], toInverse[3][3];
    if (!ReadColorants(source.get(), from) || !ReadColorants(srgb.get(), to) ||
        !Invert(to, toInverse))
        return nullptr;
    auto shaper = std::make_unique<Shaper>();
    for (int r = 0; r < 3; ++r) {
        double magnitude = 0;
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += toInverse[r][k] * from[k][c];
            magnitude += std::fabs(sum);
            for (int v = 0; v < 256; ++v)
                shaper->m_terms[r][c][v] =
                    int32_t(std::lround(sum * linear[c][v] * (kOutSteps - 1) * (1 << kMatrixBits)));
        }
        if (!(magnitude < 7))  // no real gamut comes near; the fixed point would overflow
            return nullptr;
    }
    const auto* srgbCurve =
        static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), cmsSigRedTRCTag));
    std::unique_ptr<cmsToneCurve, void (*)(cmsToneCurve*)> encode(
        srgbCurve ? cmsReverseToneCurve(srgbCurve) : nullptr, cmsFreeToneCurve);
    if (!encode)
        return nullptr;
    for (int step = 0; step < kOutSteps; ++step) {
        const float v = cmsEvalToneCurveFloat(encode.get(), float(step) / (kOutSteps - 1));
        shaper->m_out[size_t(step)] = uint8_t(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
    }
    return shaper;
}

// The shapers of the last few profiles seen (a batch from one camera makes one); a profile
// found not to be a matrix-shaper is remembered too, as a null shaper.
struct CachedShaper {
    std::vector<uint8_t> profile;
    std::shared_ptr<const Shaper> shaper;
};
constexpr size_t kCachedShapers = 8;
std::mutex g_shaperLock;
std::list<CachedShaper> g_shapers;

std::shared_ptr<const Shaper> FindShaper(const std::vector<uint8_t>& profile)
{
    {
        std::lock_guard<std::mutex> lock(g_shaperLock);
        for (auto it = g_shapers.begin(); it != g_shapers.end(); ++it)
            if (it->profile == profile) {
                g_shapers.splice(g_shapers.begin(), g_shapers, it);
                return it->shaper;
            }
    }
    std::shared_ptr<const Shaper> made = Shaper::Make(profile);
    std::lock_guard<std::mutex> lock(g_shaperLock);
    g_shapers.push_front(CachedShaper{profile, made});
    if (g_shapers.size() > kCachedShapers)
        g_shapers.pop_back();
    return made;
}

}  // namespace

bool MatrixShaperToSrgb(const std::vector<uint8_t>& profile, uint8_t* rgb, size_t count)
{
    const std::shared_ptr<const Shaper> shaper = FindShaper(profile);
    if (!shaper)
        return false;
    shaper->Convert(rgb, count);
    return true;
}

}  // namespace imaging
