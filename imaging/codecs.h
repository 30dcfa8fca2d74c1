// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders and encoders of every format, called through the format registry (and so
// image_io.h) by the program and directly by the fuzz targets and codec tests.
//
// A decoder reads from `in`, fills `out` and returns Ok, or returns a Status whose message
// starts with the format word and leaves `out` empty. An encoder writes the whole file to
// `out`; on failure what it wrote is to be discarded by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/byte_reader.h"
#include "imaging/byte_writer.h"
#include "imaging/codec_options.h"
#include "imaging/image.h"

namespace imaging {

Status DecodeBmp(ByteReader& in, const DecodeOptions& opt, Image& out);
Status EncodeBmp(const Image& image, const EncodeOptions& opt, ByteWriter& out);

Status DecodeJpeg(ByteReader& in, const DecodeOptions& opt, Image& out);
Status EncodeJpeg(const Image& image, const EncodeOptions& opt, ByteWriter& out);

Status DecodePng(ByteReader& in, const DecodeOptions& opt, Image& out);
Status EncodePng(const Image& image, const EncodeOptions& opt, ByteWriter& out);

Status DecodeTiff(ByteReader& in, const DecodeOptions& opt, Image& out);
Status EncodeTiff(const Image& image, const EncodeOptions& opt, ByteWriter& out);

Status DecodeTga(ByteReader& in, const DecodeOptions& opt, Image& out);
Status EncodeTga(const Image& image, const EncodeOptions& opt, ByteWriter& out);

Status DecodePcx(ByteReader& in, const DecodeOptions& opt, Image& out);
Status EncodePcx(const Image& image, const EncodeOptions& opt, ByteWriter& out);

// Reads both the JP2 file format and a bare code stream.
Status DecodeJpeg2000(ByteReader& in, const DecodeOptions& opt, Image& out);
// Writes a JP2 file (asFile) or a bare code stream.
Status EncodeJpeg2000(const Image& image, const EncodeOptions& opt, bool asFile, ByteWriter& out);

Status DecodePnm(ByteReader& in, const DecodeOptions& opt, Image& out);
Status EncodePnm(const Image& image, const EncodeOptions& opt, ByteWriter& out);

// HEIF (HEVC) and AVIF, both read through libheif; only AVIF is written.
Status DecodeHeif(ByteReader& in, const DecodeOptions& opt, Image& out);
Status DecodeAvif(ByteReader& in, const DecodeOptions& opt, Image& out);
Status EncodeAvif(const Image& image, const EncodeOptions& opt, ByteWriter& out);

Status DecodeWebp(ByteReader& in, const DecodeOptions& opt, Image& out);
Status EncodeWebp(const Image& image, const EncodeOptions& opt, ByteWriter& out);

Status DecodeJxl(ByteReader& in, const DecodeOptions& opt, Image& out);
Status EncodeJxl(const Image& image, const EncodeOptions& opt, ByteWriter& out);

// Whether the encoder of a format can write a picture of width x height: TooLarge naming the
// format's own limit otherwise ("webp: 20000 x 100 pixels is more than the format's 16383 a
// side"). Each encoder checks it first; the registry lets a caller check it before making a
// file. Formats without one take any picture our caps allow.
Status CheckJpegSize(uint32_t width, uint32_t height);
Status CheckPngSize(uint32_t width, uint32_t height);
Status CheckWebpSize(uint32_t width, uint32_t height);
// GIF: 65535 pixels a side.
Status EncodeGif(const Image& image, const EncodeOptions& opt, ByteWriter& out);
Status CheckGifSize(uint32_t width, uint32_t height);
Status CheckAvifSize(uint32_t width, uint32_t height);
Status CheckJxlSize(uint32_t width, uint32_t height);

// Read only: see the README on writing GIF.
Status DecodeGif(ByteReader& in, const DecodeOptions& opt, Image& out);

// Camera raw files through LibRaw, read only: developed from the sensor data, or the camera's
// preview for a file that holds nothing else (with a note in the metadata). The thumbnail
// decoder gives the preview when it fills minWidth x minHeight and has the picture's shape,
// the sensor data developed at half size otherwise.
Status DecodeRaw(ByteReader& in, const DecodeOptions& opt, Image& out);
Status DecodeRawThumbnail(ByteReader& in, const DecodeOptions& opt, Image& out);
// A raw file by its own signature, or a TIFF structure whose directories hold sensor data
// (a colour filter array, DNG's version tag, a camera's own compression).
bool LooksLikeRaw(const uint8_t* data, size_t size);
// The same of the open file `fd` of `size` bytes, reading only what the test needs.
bool FileLooksLikeRaw(int fd, uint64_t size);

// Content sniffers for the formats without a fixed signature.
bool LooksLikePcx(const uint8_t* data, size_t size);
bool LooksLikeTga(const uint8_t* data, size_t size);

}  // namespace imaging
