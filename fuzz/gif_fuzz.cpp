// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the gif decoder, as one picture and as the frames of an animation.
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = fuzzcheck::kMaxPixels;
    fuzzcheck::CheckDecode(data, size, imaging::DecodeGif, "gif", opt);
    fuzzcheck::CheckFrames(data, size, imaging::DecodeGifFrames, "gif", opt);
    return 0;
}
