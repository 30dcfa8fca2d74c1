// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders that hand rows and the encoders that take them, and the choice among them by a
// file's content and an output's type. Every other file, and every other output, goes through
// the whole-picture codecs of codecs.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "imaging/band.h"
#include "imaging/byte_writer.h"
#include "imaging/codec_options.h"
#include "imaging/image_type.h"

namespace imaging {

// A JPEG file (colour or grey, without a grey profile) read from `fd`, which the
// source then owns (the file is mapped); null, the file closed, for any other file (the whole
// decoder reads it and names what is wrong with it). A baseline file is decoded as its rows are
// asked for; one of several scans whole at the first row (libjpeg keeps its coefficients until
// the last scan). `held` counts what the decoder holds (libjpeg's own buffers by their layout).
// A picture of more than `maxPixels` is left to the whole decoder (which refuses it past its
// own cap).
std::unique_ptr<BandSource> OpenJpegBands(int fd, uint64_t fileSize, const DecodeOptions& opt,
                                          HeldBytes* held = nullptr,
                                          uint64_t maxPixels = kMaxStreamPixels);
// A PNG file without interlacing or transparency (and without a grey profile), as above.
std::unique_ptr<BandSource> OpenPngBands(std::FILE* file, uint64_t fileSize,
                                         const DecodeOptions& opt, HeldBytes* held = nullptr,
                                         uint64_t maxPixels = kMaxStreamPixels);

// The first page of an opaque TIFF file of strips or tiles that our own reader takes (not
// CMYK), read from `fd`, which the source then owns; as above. A file of up to 64 MiB is read
// into memory; a larger one a strip or tile at a time from the descriptor, never mapped.
std::unique_ptr<BandSource> OpenTiffBands(int fd, uint64_t fileSize, const DecodeOptions& opt,
                                          HeldBytes* held = nullptr,
                                          uint64_t maxPixels = kMaxStreamPixels);
// Sets the size up to which OpenTiffBands reads a file into memory (for tests); returns the
// size it was.
uint64_t SetTiffReadWholeBytes(uint64_t bytes);

// A binary PNM file without alpha (P4, P5, P6, or a PAM file of grey or RGB), read by rows from
// `fd`, which the source then owns; as above.
std::unique_ptr<BandSource> OpenPnmBands(int fd, uint64_t fileSize, const DecodeOptions& opt,
                                         HeldBytes* held = nullptr,
                                         uint64_t maxPixels = kMaxStreamPixels);

// A BMP file of uncompressed rows without alpha (palettes of 1 to 8 bits, 16, 24 and 32 bits),
// read from `fd`, which the source then owns: each band is read from its place in the file (a
// bottom-up file is handed top-down, no more than a band held); RLE data is left to the whole
// decoder; as above.
std::unique_ptr<BandSource> OpenBmpBands(int fd, uint64_t fileSize, const DecodeOptions& opt,
                                         HeldBytes* held = nullptr,
                                         uint64_t maxPixels = kMaxStreamPixels);
// A TGA file without alpha, read from `fd` as a BMP file is: uncompressed from any corner, RLE
// data from the top (in order, in chunks); RLE data from the bottom is left to the whole decoder.
std::unique_ptr<BandSource> OpenTgaBands(int fd, uint64_t fileSize, const DecodeOptions& opt,
                                         HeldBytes* held = nullptr,
                                         uint64_t maxPixels = kMaxStreamPixels);

std::unique_ptr<BandSink> MakeJpegSink(const EncodeOptions& opt, ByteWriter& out);
std::unique_ptr<BandSink> MakePngSink(const EncodeOptions& opt, ByteWriter& out);
// TIFF in strips of the whole encoder's height (compression and quality as it takes them),
// holding one strip. `held` counts the strip and libtiff's buffers for it.
std::unique_ptr<BandSink> MakeTiffSink(const EncodeOptions& opt, ByteWriter& out,
                                       HeldBytes* held = nullptr);
// BMP and TGA store their rows bottom-up: each band is written at its place in the file, whose
// size is known at Start, so `out` must be able to seek (a sink that cannot fails the picture at
// its first band). They hold one band, counted in `held`.
std::unique_ptr<BandSink> MakeBmpSink(const EncodeOptions& opt, ByteWriter& out,
                                      HeldBytes* held = nullptr);
std::unique_ptr<BandSink> MakeTgaSink(const EncodeOptions& opt, ByteWriter& out,
                                      HeldBytes* held = nullptr);
// Binary P6, each row written as it comes; holds nothing.
std::unique_ptr<BandSink> MakePnmSink(const EncodeOptions& opt, ByteWriter& out);

// Every row of `image` (with its alpha and metadata) through `sink`, from Start to Finish: the
// whole-picture encoders of the formats above, so that both write the same bytes.
Status WriteThroughSink(const Image& image, BandSink& sink);

// The file at `path` as a band source when its content is a kind that streams; null when it
// is to be read whole (that read says what is wrong with a file that cannot be opened).
std::unique_ptr<BandSource> OpenBandFile(const std::string& path, const DecodeOptions& opt,
                                         HeldBytes* held = nullptr);

// An encoder of `type` that takes rows, writing to `out`; null for a format written whole.
// WebP, AVIF and JPEG XL are written whole: the libraries this program is built on take the
// whole picture. `held` counts what the sink holds, for the sinks that count it.
std::unique_ptr<BandSink> MakeBandSink(ImageType type, const EncodeOptions& opt, ByteWriter& out,
                                       HeldBytes* held = nullptr);

// Whether MakeBandSink has an encoder for `type`.
bool TakesBands(ImageType type);

}  // namespace imaging
