// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the bmp decoder, whose picture must survive our writer and reader,
// and to the decoder by rows, which must give the same pixels or fail where it fails.
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = fuzzcheck::kMaxPixels;
    fuzzcheck::CheckDecode(data, size, imaging::DecodeBmp, "bmp", opt, imaging::EncodeBmp);
    fuzzcheck::CheckBands(data, size, imaging::DecodeBmp, imaging::OpenBmpBands, "bmp");
    return 0;
}
