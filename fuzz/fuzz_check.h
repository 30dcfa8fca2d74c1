// SPDX-License-Identifier: GPL-3.0-or-later
// What every decoder's fuzz target checks: a refusal leaves no picture and names the format
// first; a picture a lossless format decodes survives our own writer and reader unchanged.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/animation.h"
#include "imaging/band.h"
#include "imaging/band_codecs.h"
#include "imaging/codecs.h"
#include "imaging/exif_orientation.h"

namespace fuzzcheck {

using DecodeFn = imaging::Status (*)(imaging::ByteReader&, const imaging::DecodeOptions&,
                                     imaging::Image&);
using EncodeFn = imaging::Status (*)(const imaging::Image&, const imaging::EncodeOptions&,
                                     imaging::ByteWriter&);

// Pictures this small keep each run fast, yet reach every branch of a decoder.
constexpr uint64_t kMaxPixels = uint64_t{1} << 22;

// Our own mistakes end the run; anything the file says must come back as a Status.
inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

inline bool SamePixels(const imaging::Image& a, const imaging::Image& b, bool compareAlpha)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    if (std::memcmp(a.Pixels(), b.Pixels(), a.RowBytes() * a.Height()) != 0)
        return false;
    if (!compareAlpha)
        return true;
    if (a.HasAlpha() != b.HasAlpha())
        return false;
    return !a.HasAlpha() ||
           std::memcmp(a.AlphaRow(0), b.AlphaRow(0), size_t{a.Width()} * a.Height()) == 0;
}

// Decodes `data` with `opt`; returns the decoded picture's validity. With `encode`, pictures of
// up to 2^16 pixels are written and read back and must come out the same (alpha too when the
// format keeps it).
inline bool CheckDecode(const uint8_t* data, size_t size, DecodeFn decode, const char* word,
                        const imaging::DecodeOptions& opt, EncodeFn encode = nullptr,
                        bool keepsAlpha = true)
{
    imaging::ByteReader in(data, size);
    imaging::Image image;
    const imaging::Status status = decode(in, opt, image);
    Require(static_cast<bool>(status) == image.IsValid());
    if (!status) {
        Require(status.Message().rfind(std::string(word) + ": ", 0) == 0);
        return false;
    }
    if (encode && uint64_t{image.Width()} * image.Height() <= (1u << 16)) {
        imaging::MemoryWriter writer;
        Require(static_cast<bool>(encode(image, {}, writer)));
        imaging::ByteReader again(writer.Bytes().data(), writer.Bytes().size());
        imaging::Image copy;
        Require(static_cast<bool>(decode(again, {}, copy)));
        Require(SamePixels(image, copy, keepsAlpha));
    }
    return true;
}

using FramesFn = imaging::Status (*)(const uint8_t*, size_t, const imaging::DecodeOptions&,
                                     imaging::Animation&);

// Decodes `data` as an animation: a refusal leaves no frame and names the format first; the
// frames that come all have the canvas's size and hold no more pixels together than the cap.
// A few small frames survive our own writer with their number and delays.
inline void CheckFrames(const uint8_t* data, size_t size, FramesFn decode, const char* word,
                        const imaging::DecodeOptions& opt)
{
    imaging::Animation animation;
    const imaging::Status status = decode(data, size, opt, animation);
    Require(static_cast<bool>(status) == !animation.frames.empty());
    if (!status) {
        Require(status.Message().rfind(std::string(word) + ": ", 0) == 0);
        return;
    }
    for (const imaging::AnimationFrame& frame : animation.frames)
        Require(frame.image.Width() == animation.width && frame.image.Height() == animation.height);
    Require(uint64_t{animation.width} * animation.height * animation.frames.size() <=
            opt.maxPixels);
    if (std::string(word) != "gif" || animation.frames.size() > 8 ||
        uint64_t{animation.width} * animation.height > 4096)
        return;
    imaging::MemoryWriter writer;
    Require(static_cast<bool>(imaging::EncodeGifFrames(animation, {}, writer)));
    imaging::Animation again;
    Require(static_cast<bool>(decode(writer.Bytes().data(), writer.Bytes().size(), {}, again)));
    Require(again.frames.size() == animation.frames.size());
    for (size_t f = 0; f < again.frames.size(); ++f)
        Require(again.frames[f].delayMs / 10 ==
                std::min<uint32_t>(animation.frames[f].delayMs / 10, 65535));
}

using OpenBandsFn = std::unique_ptr<imaging::BandSource> (*)(std::FILE*, uint64_t,
                                                             const imaging::DecodeOptions&,
                                                             imaging::HeldBytes*, uint64_t);
using OpenBandsFdFn = std::unique_ptr<imaging::BandSource> (*)(int, uint64_t,
                                                               const imaging::DecodeOptions&,
                                                               imaging::HeldBytes*, uint64_t);

// The bytes as a file in memory, for the band readers that read a file.
inline std::FILE* MemoryFile(const uint8_t* data, size_t size)
{
    return size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : nullptr;
}

inline int MemoryFd(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("fuzz", 0);
    if (fd < 0)
        return -1;
    if (write(fd, data, size) != ssize_t(size)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The file read by rows, whole and through the resampler at half size: a band source that opens
// must give the whole decoder's pixels, or fail with a reason where the whole decoder fails.
template <typename Open>
void CheckBandsOf(const uint8_t* data, size_t size, DecodeFn decode, Open&& open, const char* word)
{
    imaging::DecodeOptions opt;
    opt.maxPixels = kMaxPixels;
    imaging::Image whole;
    imaging::ByteReader in(data, size);
    const bool decoded = static_cast<bool>(decode(in, opt, whole));
    for (const bool halved : {false, true}) {
        std::unique_ptr<imaging::BandSource> bands = open(opt);
        if (!bands)
            return;
        const imaging::BandInfo info = bands->Info();
        const bool swap = imaging::OrientationSwapsSides(info.orientation);
        // The upright picture's size, and half of it.
        const uint32_t width = swap ? info.height : info.width;
        const uint32_t height = swap ? info.width : info.height;
        const uint32_t halfWidth = (width + 1) / 2, halfHeight = (height + 1) / 2;
        imaging::Image expected;
        if (halved && decoded)
            Require(static_cast<bool>(whole.ResampleTo(halfWidth, halfHeight, expected)));
        imaging::Image streamed;
        imaging::Status s;
        if (info.orientation != 1) {
            s = imaging::ResampleTurnedBands(*bands, halved ? halfWidth : 0,
                                             halved ? halfHeight : 0, streamed, nullptr, nullptr);
        } else {
            if (halved) {
                bands = imaging::ResampleBands(std::move(bands), halfWidth, halfHeight, nullptr, s);
                Require(bands != nullptr);
            }
            s = imaging::AssembleBands(*bands, streamed, nullptr);
        }
        Require(static_cast<bool>(s) == decoded);
        if (!s) {
            Require(s.Message().rfind(std::string(word) + ": ", 0) == 0);
            continue;
        }
        Require(SamePixels(halved ? expected : whole, streamed, false));
    }
}

inline void CheckBands(const uint8_t* data, size_t size, DecodeFn decode, OpenBandsFn open,
                       const char* word)
{
    CheckBandsOf(
        data, size, decode,
        [&](const imaging::DecodeOptions& opt) {
            std::FILE* file = MemoryFile(data, size);
            return file ? open(file, size, opt, nullptr, kMaxPixels) : nullptr;
        },
        word);
}

inline void CheckBands(const uint8_t* data, size_t size, DecodeFn decode, OpenBandsFdFn open,
                       const char* word)
{
    CheckBandsOf(
        data, size, decode,
        [&](const imaging::DecodeOptions& opt) {
            const int fd = size > 0 ? MemoryFd(data, size) : -1;
            return fd >= 0 ? open(fd, size, opt, nullptr, kMaxPixels) : nullptr;
        },
        word);
}

}  // namespace fuzzcheck
