// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the raw decoder (LibRaw) and, for half the inputs, to the thumbnail
// path (the camera's preview, or the sensor data at half size); the recognition by content
// sees every input too.
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)imaging::LooksLikeRaw(data, size);
    imaging::DecodeOptions opt;
    opt.maxPixels = fuzzcheck::kMaxPixels;
    fuzzcheck::CheckDecode(data, size, imaging::DecodeRaw, "raw", opt);
    if (size > 0 && (data[size - 1] & 1) != 0) {
        opt.minWidth = 16;
        opt.minHeight = 16;
        fuzzcheck::CheckDecode(data, size, imaging::DecodeRawThumbnail, "raw", opt);
    }
    return 0;
}
