// Feeds arbitrary bytes to the TIFF decoder, with a lowered pixel cap so that hostile sizes
// are refused before they exhaust the fuzzer's memory.
#include <cstddef>
#include <cstdint>

#include "imaging/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::ByteReader in(data, size);
    imaging::DecodeOptions opt;
    opt.maxPixels = uint64_t{1} << 22;
    imaging::Image image;
    (void)imaging::DecodeTiff(in, opt, image);
    return 0;
}
