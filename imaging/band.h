// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures that pass in bands of rows: a source that hands its rows top-down (a decoder, or a
// resampler pulling from another source), a sink that takes them (an encoder), and a count of
// the bytes the stages hold, so that a conversion of a picture far larger than memory allows
// holds only a few rows of it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "imaging/codec_options.h"
#include "imaging/image.h"
#include "imaging/status.h"

namespace imaging {

// Rows a stage hands on at a time.
constexpr uint32_t kBandRows = 16;

// The largest picture a streamed conversion takes: 2^36 pixels (64 gigapixels), since it
// holds rows, not the picture. Whatever is held whole keeps kMaxPixels.
constexpr uint64_t kMaxStreamPixels = uint64_t{1} << 36;

// The bytes held by the stages of one conversion, now and at the most; any thread.
class HeldBytes {
public:
    void Take(uint64_t bytes)
    {
        const uint64_t now = m_now.fetch_add(bytes) + bytes;
        uint64_t peak = m_peak.load();
        while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
        }
    }
    void Give(uint64_t bytes) { m_now.fetch_sub(bytes); }
    uint64_t Now() const { return m_now.load(); }
    uint64_t Peak() const { return m_peak.load(); }

private:
    std::atomic<uint64_t> m_now{0};
    std::atomic<uint64_t> m_peak{0};
};

// A share of HeldBytes taken for as long as it lives; nothing without a meter.
class HeldShare {
public:
    HeldShare() = default;
    HeldShare(HeldBytes* meter, uint64_t bytes) { Reset(meter, bytes); }
    ~HeldShare() { Reset(nullptr, 0); }
    HeldShare(const HeldShare&) = delete;
    HeldShare& operator=(const HeldShare&) = delete;
    void Reset(HeldBytes* meter, uint64_t bytes)
    {
        if (m_meter)
            m_meter->Give(m_bytes);
        m_meter = meter;
        m_bytes = meter ? bytes : 0;
        if (m_meter)
            m_meter->Take(m_bytes);
    }

private:
    HeldBytes* m_meter = nullptr;
    uint64_t m_bytes = 0;
};

// What is known of a streamed picture before its first row.
struct BandInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    bool alpha = false;  // rows come with an alpha row each
    // The size the file describes (larger than width x height for a reduced decode).
    uint32_t sourceWidth = 0;
    uint32_t sourceHeight = 0;
    // The turn the rows still need to be upright (the EXIF and TIFF values: 1 none, 2 mirrored,
    // ... 8); the rows come in stored order. See ResampleTurnedBands.
    int orientation = 1;
    Metadata meta;  // describing these pixels, upright, at this size
};

// A picture handed top-down in rows. Not thread-safe.
class BandSource {
public:
    virtual ~BandSource() = default;
    virtual const BandInfo& Info() const = 0;
    // Fills the next `count` rows (count at most what is left): rgb[i] holds width * 3 bytes,
    // alpha[i] width bytes when Info().alpha (alpha may be null otherwise). A failure (the
    // file ends or is damaged, the work given up) names its reason; no row follows it.
    virtual Status ReadRows(uint32_t count, uint8_t* const* rgb, uint8_t* const* alpha) = 0;
    // Rows handed so far.
    uint32_t RowsRead() const { return m_rowsRead; }

protected:
    uint32_t m_rowsRead = 0;
};

// What takes a picture's rows in order: Start once with what comes, then every row, then
// Finish. A failure ends the picture (what was written is to be discarded).
class BandSink {
public:
    virtual ~BandSink() = default;
    virtual Status Start(const BandInfo& info) = 0;
    virtual Status WriteRows(uint32_t count, const uint8_t* const* rgb,
                             const uint8_t* const* alpha) = 0;
    virtual Status Finish() = 0;
};

// `source` resized to width x height with the kernels of Image::Resample, row for row the same
// bytes, holding a ring of source rows as tall as the filter's reach (see BandReach). The
// source must be opaque (no alpha): a picture with alpha is resampled premultiplied only when
// some pixel is transparent, which is known only once every row has been read. A size equal to
// the source's hands its rows on unchanged. The metadata is fitted to the new size. Null with
// the reason when the filters or the ring cannot be had.
std::unique_ptr<BandSource> ResampleBands(std::unique_ptr<BandSource> source, uint32_t width,
                                          uint32_t height, HeldBytes* held, Status& status);

// `source`, whose rows need Info().orientation to be upright, resized to width x height (the
// upright picture's size) and turned, into `out`: the bytes of Image::Resample on the source
// turned upright, without holding the source. The resize runs in the stored order, each pass
// along the stored axis that carries the upright one the whole picture's pass runs along (its
// sums are the same integers, rounded at the same step), into the resized picture as stored,
// which is then turned; so what is held is the ring of source rows and the resized picture
// twice. An opaque source only, as ResampleBands; `maxPixels` as Image::Allocate.
Status ResampleTurnedBands(BandSource& source, uint32_t width, uint32_t height, Image& out,
                           const std::atomic<bool>* cancel, HeldBytes* held,
                           uint64_t maxPixels = kMaxPixels);

// The source rows the resampler holds at once to make `height` rows of `sourceHeight`.
uint32_t BandReach(uint32_t sourceHeight, uint32_t height);

// Rows of an Image as a source (its metadata copied): for tests and for a picture held whole.
std::unique_ptr<BandSource> ImageBands(const Image& image);

// Every row of `source` into a new picture (the resized picture of a conversion that cannot
// stream to its end); `maxPixels` as Image::Allocate.
Status AssembleBands(BandSource& source, Image& out, const std::atomic<bool>* cancel,
                     uint64_t maxPixels = kMaxPixels);

// For the band decoders: a source of type Bands made of `handle` (a file descriptor or FILE*,
// which the source then owns; `release` frees it when the source cannot be made) and opened
// for pictures of at most `maxPixels`; null when either fails.
template <class Bands, class Handle, class Release>
std::unique_ptr<BandSource> MakeOpenedBands(Handle handle, Release release, uint64_t fileSize,
                                            const DecodeOptions& opt, HeldBytes* held,
                                            uint64_t maxPixels)
{
    std::unique_ptr<Bands> bands;
    try {
        bands = std::make_unique<Bands>(handle, fileSize, opt, held);
    } catch (const std::bad_alloc&) {
        release(handle);
        return nullptr;
    }
    try {
        if (!bands->Open(maxPixels))
            return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return bands;
}

}  // namespace imaging
