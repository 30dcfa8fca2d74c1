// SPDX-License-Identifier: GPL-3.0-or-later
// A quick way into sRGB for the usual wide-gamut profiles (Display P3, Adobe RGB, ProPhoto):
// an RGB profile made of three tone curves and a matrix goes to sRGB through per-channel tables
// and one 3 x 3 matrix, which is what the colour engine computes for such a profile with the
// relative colorimetric intent, at several times its speed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <lcms2.h>

namespace imaging {

class MatrixShaper {
public:
    // The linear light between the two matrices is looked up in this many steps on its way
    // out: one step is under a tenth of an 8-bit level even where sRGB's curve is steepest.
    static constexpr int kOutSteps = 1 << 14;

    // From `source` to the colour engine's `srgb`; null unless `source` is a matrix-shaper RGB
    // profile whose black is zero (so that black point compensation changes nothing).
    static std::unique_ptr<MatrixShaper> Make(cmsHPROFILE source, cmsHPROFILE srgb);

    // Turns `count` packed RGB pixels into sRGB in place. Any thread.
    void Convert(uint8_t* rgb, size_t count) const;

private:
    // m_terms[c][k][v]: what value v of the profile's channel k adds to sRGB's linear
    // channel c (0 to kOutSteps - 1, scaled by 2^kMatrixBits in the .cpp): the channel's tone
    // curve and the matrix from the profile's linear RGB to sRGB's, through the PCS, in one
    // table.
    int32_t m_terms[3][3][256] = {};
    std::array<uint8_t, kOutSteps> m_out{};  // sRGB's linear light to its 8-bit value
};

}  // namespace imaging
