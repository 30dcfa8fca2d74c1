// Feeds arbitrary bytes to the bmp decoder; whatever decodes must survive our own writer and
// reader unchanged.
#include <cstdlib>
#include <cstring>

#include "imaging/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = uint64_t{1} << 20; // 1 M pixels: enough for every branch, cheap to fill
    imaging::ByteReader in(data, size);
    imaging::Image image;
    if (!imaging::DecodeBmp(in, opt, image)) {
        if (image.IsValid())
            std::abort(); // a failed decode must leave no picture
        return 0;
    }
    imaging::MemoryWriter writer;
    if (!imaging::EncodeBmp(image, {}, writer))
        std::abort();
    imaging::ByteReader again(writer.Bytes().data(), writer.Bytes().size());
    imaging::Image copy;
    if (!imaging::DecodeBmp(again, opt, copy) || copy.Width() != image.Width() ||
        copy.Height() != image.Height() || copy.HasAlpha() != image.HasAlpha() ||
        std::memcmp(copy.Pixels(), image.Pixels(), image.RowBytes() * image.Height()) != 0 ||
        (image.HasAlpha() && std::memcmp(copy.AlphaRow(0), image.AlphaRow(0),
                                         size_t{image.Width()} * image.Height()) != 0))
        std::abort();
    return 0;
}
