// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the raw development (LibRaw) in this process, as the decoder program
// runs it, and, for half the inputs, to the thumbnail path (the camera's preview, or the sensor
// data at half size); the recognition by content sees every input too.
#include "fuzz/fuzz_check.h"
#include "imaging/raw_process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)imaging::LooksLikeRaw(data, size);
    imaging::DecodeOptions opt;
    opt.maxPixels = fuzzcheck::kMaxPixels;
    fuzzcheck::CheckDecode(data, size, imaging::DecodeRawHere, "raw", opt);
    if (size > 0 && (data[size - 1] & 1) != 0) {
        opt.minWidth = 16;
        opt.minHeight = 16;
        fuzzcheck::CheckDecode(data, size, imaging::DecodeRawThumbnailHere, "raw", opt);
    }
    return 0;
}
