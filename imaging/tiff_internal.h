// SPDX-License-Identifier: GPL-3.0-or-later
// What the parts of the TIFF codec share: the libtiff handle and its options, the layout of the
// first directory, and the row conversions of the direct reader. Private to imaging/tiff_*.cpp.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>

#include "imaging/byte_writer.h"
#include "imaging/codec_support.h"
#include "imaging/status.h"

namespace imaging {

namespace tiff {

// Colour, alpha and a few extra channels; files with more are multispectral data rather
// than pictures, and libtiff's general path would reserve buffers for every sample.
constexpr uint16_t kMaxSamples = 16;

// The file bytes libtiff reads through its client procedures.
struct TiffSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
};

// Owns an open TIFF handle and its options.
struct TiffHandle {
    TIFF* tif = nullptr;
    TIFFOpenOptions* options = nullptr;
    ~TiffHandle()
    {
        if (tif)
            TIFFClose(tif);
        if (options)
            TIFFOpenOptionsFree(options);
    }
};

// The largest single allocation libtiff may make for one file: room for a strip of the largest
// picture we accept, yet a forged directory cannot make it reserve gigabytes.
tmsize_t LibraryAllocationCap(uint64_t maxPixels);

// Options that send libtiff's first error to `messages` (which must outlive the handle) and
// silence its warnings; `allocationCap` 0 leaves libtiff's own limit. Null without memory; the
// caller frees them (TiffHandle does).
TIFFOpenOptions* MakeOptions(LibraryMessages& messages, tmsize_t allocationCap);

// Opens `source` (which must outlive the handle) for reading; null when libtiff cannot read
// the first directory (it has said why through the options' error handler).
TIFF* OpenSource(TiffSource& source, TIFFOpenOptions* options);

// A file libtiff reads from its descriptor (pread at a position of its own), never mapped: one
// that another program cuts meanwhile reads short, which `cut` then records, or fails to read,
// `error` then holding errno.
struct TiffFileSource {
    int fd;
    uint64_t size;  // as the file was opened
    uint64_t pos;
    bool cut;
    int error;
};

// Opens `source` (which must outlive the handle) for reading, as OpenSource.
TIFF* OpenFileSource(TiffFileSource& source, TIFFOpenOptions* options);

// Opens `out` (which must outlive the handle) for writing in `mode` ("w", "wb" or "wl"); null
// when libtiff cannot start.
TIFF* OpenSink(ByteWriter& out, const char* mode, TIFFOpenOptions* options);

// What the first directory says about the pixels, as far as the direct reader needs it.
struct TiffLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t colourSamples = 1;  // 1 grey or palette index, 3 RGB, 4 CMYK
    int alphaSample = -1;        // index of the sample holding alpha, -1 for none
    bool premultiplied = false;  // associated alpha
    const uint16_t* colourMap[3] = {};
    bool eightBitMap = false;  // an old writer's colour map of 0..255 values
};

// Reads the size and sample description of the first directory; Corrupt when a required tag
// is missing or zero, Unsupported beyond kMaxSamples.
Status ReadLayout(TIFF* tif, const LibraryMessages& messages, TiffLayout& l);

// Decides whether our own reader handles the layout, and where colour and alpha are; false
// sends the file to libtiff's general reader. The colour map stays owned by `tif`.
bool PrepareDirectRead(TIFF* tif, TiffLayout& l);

// Unpacks `count` samples of `bits` bits each (MSB first, 16-bit ones in native order) into
// dst[0], dst[stride], dst[2 * stride], ...
void UnpackSamples(const uint8_t* src, uint32_t count, unsigned bits, uint16_t* dst,
                   uint32_t stride);

// Converts one row of raw samples (width * samplesPerPixel of them) to RGB and alpha (null
// when the picture has none).
void ConvertRow(const TiffLayout& l, const uint16_t* samples, uint8_t* rgb, uint8_t* alpha);

// Converts the common layouts straight from the file's bytes: 8-bit RGB, RGBA with
// unassociated alpha, 8-bit grey, and bilevel scans. False for every other layout.
bool ConvertRowFast(const TiffLayout& l, const uint8_t* src, uint8_t* rgb, uint8_t* alpha);

// Undoes associated alpha the way our reference decoder does: a colour divided by its alpha.
inline void Unpremultiply(uint8_t* rgb, uint8_t alpha)
{
    if (alpha == 255)
        return;
    for (int c = 0; c < 3; ++c)
        rgb[c] = alpha == 0 ? 0 : uint8_t(std::min(255, rgb[c] * 255 / alpha));
}

}  // namespace tiff
}  // namespace imaging
