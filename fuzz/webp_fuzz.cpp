// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the webp decoder, at full size and, for half the inputs, scaled down
// while decoding as for a thumbnail; and as the frames of an animation.
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = fuzzcheck::kMaxPixels;
    fuzzcheck::CheckDecode(data, size, imaging::DecodeWebp, "webp", opt);
    fuzzcheck::CheckFrames(data, size, imaging::DecodeWebpFrames, "webp", opt);
    if (size > 0 && (data[size - 1] & 1) != 0) {
        opt.minWidth = 16;
        opt.minHeight = 16;
        fuzzcheck::CheckDecode(data, size, imaging::DecodeWebp, "webp", opt);
    }
    return 0;
}
