// SPDX-License-Identifier: GPL-3.0-or-later
// Options that steer decoding and encoding.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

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
    // Asked by a decoder that can hand back a reduced picture, once it knows the picture's
    // upright size: the size the caller will make of it, to be met on both sides (0 x 0: the
    // whole picture). Overrides minWidth and minHeight. Camera raw files are developed at half
    // their size when that still meets it.
    std::function<void(uint32_t width, uint32_t height, uint32_t& needWidth, uint32_t& needHeight)>
        wantedSize;
    // Turn pictures upright as their orientation tag says (JPEG EXIF, TIFF).
    bool applyOrientation = true;
    // Raised by another thread to give up a decode that nobody waits for any more (a window
    // closing while its thumbnails load). Codecs look at it between rows and fail with
    // Cancelled; null means never.
    const std::atomic<bool>* cancel = nullptr;

    bool IsCancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// How the encoders write. A default-constructed one writes what each encoder has always written;
// every field left at its default keeps the format's own choice. Which fields a format honours
// is in its registry row (FormatRow::choices); an encoder ignores the others.
struct EncodeOptions {
    // One scale for every lossy format, 1 (smallest) to 100 (best): a higher number never
    // gives a worse or a smaller file of the same picture. Each format maps it to its own
    // setting (see its encoder); -1 keeps the format's default: JPEG 90, WebP 90, AVIF 80,
    // JPEG XL distance 1.0 (which is quality 90), JPEG in TIFF 90, JPEG 2000 lossless.
    int quality = -1;
    // Exact pixels from a format that is lossy otherwise (WebP, AVIF, JPEG XL, JPEG 2000); it
    // wins over `quality`.
    bool lossless = false;
    // 1 (fastest) to 9 (smallest and slowest); -1 keeps the format's default. PNG: the zlib
    // level and the row filters; WebP: the method; AVIF: the AV1 encoder's speed; JPEG XL: the
    // encoder's effort.
    int effort = -1;

    enum class Progressive { Default, Yes, No };
    // JPEG: several scans, each adding detail, or one (baseline, the default).
    Progressive progressive = Progressive::Default;

    enum class Subsampling { Default, S420, S422, S444 };
    // JPEG: how much colour resolution the chroma planes keep; 4:2:0 by default.
    Subsampling subsampling = Subsampling::Default;

    enum class TiffCompression { None, Lzw, Deflate, Jpeg };
    // TIFF: how the strips are compressed. LZW and Deflate are lossless (with the horizontal
    // predictor); JPEG takes `quality`.
    TiffCompression tiffCompression = TiffCompression::None;

    // The formats' own settings, for whoever wants one exactly; each wins over `quality` and
    // `effort` when set, and is ignored by `lossless` files.
    // JPEG XL's distance (0.1 to 25, visually lossless about 1); 0 takes it from `quality`.
    float jxlDistance = 0;
    // JPEG 2000's compression ratio against the raw samples; 0 takes it from `quality`.
    float jpeg2000Ratio = 0;
    // PNG's zlib level (0 stores); -1 takes it from `effort`.
    int pngLevel = -1;

    // Raised by another thread to give up the encode (a run stopped). The encoders of the slow
    // formats (AVIF, WebP, JPEG XL) look at it while they work and fail with Cancelled; the
    // others stop at their next write. Null means never.
    const std::atomic<bool>* cancel = nullptr;

    bool IsCancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

}  // namespace imaging
