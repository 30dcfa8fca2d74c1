// Options that steer decoding and encoding.
#pragma once

#include <atomic>
#include <cstdint>

#include "imaging/limits.h"

namespace imaging {

struct DecodeOptions {
    // Pictures larger than this are refused with TooLarge before anything is allocated
    // for them. Fuzzers lower it.
    uint64_t maxPixels = kMaxPixels;
    // When both are non-zero the decoder may hand back a reduced picture, as long as it
    // keeps the aspect and stays at least this wide or this high (thumbnails ask for
    // 100 x 80). Only codecs that can shrink cheaply while decoding do so.
    uint32_t minWidth = 0;
    uint32_t minHeight = 0;
    // Turn pictures upright as their orientation tag says (JPEG EXIF, TIFF).
    bool applyOrientation = true;
    // Raised by another thread to give up a decode that nobody waits for any more (a window
    // closing while its thumbnails load). Codecs look at it between rows and fail with
    // Cancelled; null means never.
    const std::atomic<bool>* cancel = nullptr;

    bool IsCancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

struct EncodeOptions {
    int jpegQuality = 90;
    // TIFF Compression tag value: 1 none, 5 LZW, 8 Deflate.
    uint16_t tiffCompression = 1;
    // zlib level for PNG; -1 lets the codec choose.
    int pngLevel = -1;
    // Compression ratio for JPEG 2000; 0 means lossless.
    float jpeg2000Ratio = 0;
    // Raised by another thread to give up the encode (a run stopped). The encoders of the slow
    // formats (AVIF, WebP, JPEG XL) look at it while they work and fail with Cancelled; the
    // others stop at their next write. Null means never.
    const std::atomic<bool>* cancel = nullptr;

    bool IsCancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

}  // namespace imaging
