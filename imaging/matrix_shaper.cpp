// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/matrix_shaper.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <lcms2.h>

namespace imaging {
namespace {

// The matrix in fixed point: a product of a linear value and a coefficient (at most about 4 in
// magnitude for the widest gamuts) stays far inside 32 bits.
constexpr int kMatrixBits = 14;
// Half of one output step, added before the shift so that it rounds to nearest: 24576 (1.5 steps)
// + 8192 = 32768, which shifts down to 2.
constexpr int32_t kRound = 1 << (kMatrixBits - 1);
constexpr int kOutSteps = MatrixShaper::kOutSteps;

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
    // Colorants that lie nearly in one plane have no usable inverse, and the division below would
    // blow up.
    if (std::fabs(det) < 1e-9)
        return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The cofactor of (c, r), transposed.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            // The cyclic indices carry the cofactor's sign: r = 0, c = 1 gives m[2][1] * m[0][2] -
            // m[2][2] * m[0][1], already negated.
            inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return true;
}

}  // namespace

std::unique_ptr<MatrixShaper> MatrixShaper::Make(cmsHPROFILE source, cmsHPROFILE srgb)
{
    if (!source || !srgb || cmsGetColorSpace(source) != cmsSigRgbData ||
        !cmsIsMatrixShaper(source) || !cmsIsMatrixShaper(srgb))
        return nullptr;
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    float linear[3][256];
    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, curves[c]));
        if (!curve || cmsEvalToneCurveFloat(curve, 0) > 1e-6f)
            return nullptr;  // a lifted black: compensation would move it
        for (int v = 0; v < 256; ++v) {
            linear[c][v] = cmsEvalToneCurveFloat(curve, float(v) / 255);
            // A curve that leaves 0 ... 1 (a forged profile's) is the engine's to clip; its
            // terms would not fit the fixed point.
            if (!(linear[c][v] >= 0 && linear[c][v] <= 1.0001f))
                return nullptr;
        }
    }
    double from[3][3], to[3][3], toInverse[3][3];
    if (!ReadColorants(source, from) || !ReadColorants(srgb, to) || !Invert(to, toInverse))
        return nullptr;
    auto shaper = std::make_unique<MatrixShaper>();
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
    const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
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

void MatrixShaper::Convert(uint8_t* rgb, size_t count) const
{
    for (size_t i = 0; i < count; ++i, rgb += 3) {
        const uint8_t r = rgb[0], g = rgb[1], b = rgb[2];
        for (int c = 0; c < 3; ++c) {
            // A profile's matrix may be anything: three terms of it can pass 32 bits.
            const int64_t v =
                (int64_t{m_terms[c][0][r]} + m_terms[c][1][g] + m_terms[c][2][b] + kRound) >>
                kMatrixBits;
            rgb[c] = m_out[size_t(std::clamp<int64_t>(v, 0, kOutSteps - 1))];
        }
    }
}

}  // namespace imaging
