// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the tga decoder, whose picture must survive our writer and reader,
// and to the decoder by rows, which must give the same pixels or fail where it fails.
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = fuzzcheck::kMaxPixels;
    fuzzcheck::CheckDecode(data, size, imaging::DecodeTga, "tga", opt, imaging::EncodeTga);
    fuzzcheck::CheckBands(data, size, imaging::DecodeTga, imaging::OpenTgaBands, "tga");
    return 0;
}
