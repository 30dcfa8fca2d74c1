// Fuzz target: the JPEG decoder on arbitrary bytes, also at reduced size.
#include <cstddef>
#include <cstdint>

#include "imaging/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = uint64_t{1} << 22;  // keeps each run small and fast
    imaging::Image image;
    imaging::ByteReader in(data, size);
    (void)imaging::DecodeJpeg(in, opt, image);
    // The thumbnail path: scaled decoding and orientation together.
    if (size > 0 && (data[size - 1] & 1) != 0) {
        opt.minWidth = 100;
        opt.minHeight = 80;
        imaging::ByteReader again(data, size);
        (void)imaging::DecodeJpeg(again, opt, image);
    }
    return 0;
}
