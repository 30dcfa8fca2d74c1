// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the png decoder; what it decodes must survive our writer and reader.
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = fuzzcheck::kMaxPixels;
    fuzzcheck::CheckDecode(data, size, imaging::DecodePng, "png", opt, imaging::EncodePng);
    return 0;
}
