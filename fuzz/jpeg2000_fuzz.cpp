// Feeds arbitrary bytes to the JPEG 2000 decoder (JP2 files and code streams), with a lowered
// pixel cap so that hostile sizes are refused before they exhaust the fuzzer's memory.
#include <cstddef>
#include <cstdint>

#include "imaging/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::ByteReader in(data, size);
    imaging::DecodeOptions opt;
    opt.maxPixels = uint64_t{1} << 22;
    imaging::Image image;
    (void)imaging::DecodeJpeg2000(in, opt, image);
    // The reduced decode path for thumbnails is reached through the same entry point.
    if (size > 0 && (data[size - 1] & 1)) {
        imaging::ByteReader again(data, size);
        opt.minWidth = 16;
        opt.minHeight = 16;
        (void)imaging::DecodeJpeg2000(again, opt, image);
    }
    return 0;
}
