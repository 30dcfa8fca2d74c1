// Feeds arbitrary bytes to the EXIF and XMP editors as a block of each: they may refuse the
// block but never read or write outside it, and never change its size.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/exif_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block(data, data + size);
    imaging::FitExifToPicture(block, 4000, 3000);
    if (block.size() != size)
        std::abort();
    imaging::FitXmpToPicture(block);
    if (block.size() != size)
        std::abort();
    return 0;
}
