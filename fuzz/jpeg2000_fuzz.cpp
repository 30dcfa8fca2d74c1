// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the jpeg2000 decoder, at full size and, for half the inputs, at a
// reduced resolution.
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = fuzzcheck::kMaxPixels;
    fuzzcheck::CheckDecode(data, size, imaging::DecodeJpeg2000, "jpeg2000", opt);
    if (size > 0 && (data[size - 1] & 1) != 0) {
        opt.minWidth = 16;
        opt.minHeight = 16;
        fuzzcheck::CheckDecode(data, size, imaging::DecodeJpeg2000, "jpeg2000", opt);
    }
    return 0;
}
