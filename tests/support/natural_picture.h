// SPDX-License-Identifier: GPL-3.0-or-later
// A small picture that looks like a photograph to an encoder, and how far a lossy copy strays
// from it, for the tests and benchmarks of the encoders' quality settings.
#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace testsupport {

// Smooth gradients, soft-edged discs, a few hard edges and fine grain, the same for the same
// arguments on every machine (its own random numbers). Alpha, when asked for, is a gradient with
// a transparent corner. Fails the test when the picture cannot be allocated.
imaging::Image NaturalPicture(uint32_t width, uint32_t height, bool withAlpha = false,
                              uint32_t seed = 1);

// Peak signal-to-noise ratio of the colour channels of `copy` against `source`, in dB: higher is
// closer; 99 for identical pictures, -1 when the sizes differ.
double Psnr(const imaging::Image& source, const imaging::Image& copy);

}  // namespace testsupport
