// Feeds arbitrary bytes to the PNM decoder; what it decodes must survive our writer and reader.
#include <cstdlib>
#include <cstring>

#include "imaging/codecs.h"

namespace {

// Our own mistakes end the run; anything the file says must come back as a Status.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckRoundTrip(const imaging::Image& image)
{
    imaging::MemoryWriter writer;
    Require(static_cast<bool>(imaging::EncodePnm(image, {}, writer)));
    imaging::ByteReader again(writer.Bytes().data(), writer.Bytes().size());
    imaging::Image copy;
    Require(static_cast<bool>(imaging::DecodePnm(again, {}, copy)));
    Require(copy.Width() == image.Width() && copy.Height() == image.Height());
    Require(std::memcmp(copy.Pixels(), image.Pixels(), image.RowBytes() * image.Height()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = uint64_t{1} << 22; // 16 MB of pixels keeps each run fast and small
    imaging::ByteReader in(data, size);
    imaging::Image image;
    const imaging::Status status = imaging::DecodePnm(in, opt, image);
    Require(static_cast<bool>(status) == image.IsValid());
    if (!status) {
        Require(status.Message().rfind("pnm: ", 0) == 0);
        return 0;
    }
    // Encoding every large picture would slow the search down for little gain.
    if (uint64_t{image.Width()} * image.Height() <= (1u << 16))
        CheckRoundTrip(image);
    return 0;
}
