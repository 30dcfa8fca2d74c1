// Feeds arbitrary bytes to the jpeg decoder, at full size and, for half the inputs, reduced
// for a thumbnail.
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = fuzzcheck::kMaxPixels;
    fuzzcheck::CheckDecode(data, size, imaging::DecodeJpeg, "jpeg", opt);
    // The thumbnail path: reduced decoding and orientation together.
    if (size > 0 && (data[size - 1] & 1) != 0) {
        opt.minWidth = 100;
        opt.minHeight = 80;
        fuzzcheck::CheckDecode(data, size, imaging::DecodeJpeg, "jpeg", opt);
    }
    return 0;
}
