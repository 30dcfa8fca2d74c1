// Fuzz target: the PNG decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "imaging/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = uint64_t{1} << 22;  // keeps each run small and fast
    imaging::Image image;
    imaging::ByteReader in(data, size);
    (void)imaging::DecodePng(in, opt, image);
    return 0;
}
