// A quick way into sRGB for the usual wide-gamut profiles (Display P3, Adobe RGB, ProPhoto):
// an RGB profile made of three tone curves and a matrix goes to sRGB through per-channel tables
// and one 3 x 3 matrix, which is what the colour engine computes for such a profile with the
// relative colorimetric intent, at several times its speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

// Turns `count` packed RGB pixels described by `profile` into sRGB in place; false (pixels
// untouched) when the profile is not a matrix-shaper RGB profile whose black is zero (so that
// black point compensation changes nothing); the colour engine's own transform serves those.
// Any thread.
bool MatrixShaperToSrgb(const std::vector<uint8_t>& profile, uint8_t* rgb, size_t count);

}  // namespace imaging
