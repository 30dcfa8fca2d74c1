// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes arbitrary bytes with the program's loader, whatever format they are, and writes what
// comes out in every output format: an encoder must take any picture a decoder gives or refuse
// it with a reason that names its format.
#include <string>

#include "fuzz/fuzz_check.h"
#include "imaging/format_registry.h"
#include "imaging/image_io.h"

// Small pictures keep each run to a few milliseconds even through the slow encoders.
constexpr uint64_t kMaxEncodedPixels = uint64_t{1} << 14;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = kMaxEncodedPixels;
    imaging::Image image;
    if (!imaging::LoadMemory(data, size, imaging::ImageType::None, opt, image))
        return 0;
    fuzzcheck::Require(image.IsValid());
    for (const imaging::FormatRow& row : imaging::FormatRegistry()) {
        if (!row.encode)
            continue;
        imaging::MemoryWriter out;
        const imaging::Status s = imaging::Encode(image, row.type, {}, out);
        fuzzcheck::Require(s || s.Message().rfind(std::string(row.codecName) + ": ", 0) == 0 ||
                           s.Message().rfind(std::string(row.outputWord) + ": ", 0) == 0);
    }
    return 0;
}
