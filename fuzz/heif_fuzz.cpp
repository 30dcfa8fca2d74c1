// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the libheif decoder (HEIF and AVIF alike), at full size and, for half
// the inputs, as a thumbnail that may come from the file's thumbnail item.
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = fuzzcheck::kMaxPixels;
    fuzzcheck::CheckDecode(data, size, imaging::DecodeHeif, "heif", opt);
    if (size > 0 && (data[size - 1] & 1) != 0) {
        opt.minWidth = 16;
        opt.minHeight = 16;
        fuzzcheck::CheckDecode(data, size, imaging::DecodeAvif, "avif", opt);
    }
    return 0;
}
