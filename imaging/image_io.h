// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving pictures: format recognition, dispatch to the codecs, safe file writes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/byte_writer.h"
#include "imaging/codec_options.h"
#include "imaging/image.h"
#include "imaging/image_type.h"
#include "imaging/safe_file.h"

namespace imaging {

// The format of the bytes by their signature (TGA, which has none, by a plausible header);
// None when nothing matches.
ImageType DetectType(const uint8_t* data, size_t size);

// Decodes a picture held in memory. With type None the format is recognised by content; with
// a type, content that is plainly another format is still read as what it is, and content
// without a signature is read as the given type. Fails with the codec's reason; `out` is
// then empty. Never throws.
Status LoadMemory(const uint8_t* data, size_t size, ImageType type, const DecodeOptions& opt,
                  Image& out);

// Reads the whole file and decodes it as LoadMemory does. Io when the file cannot be read or
// is not a regular file (a folder, a named pipe, a device); that is decided without waiting.
Status LoadFile(const std::string& path, ImageType type, const DecodeOptions& opt, Image& out);
// When `path` is a camera raw file (by its content): decoded by the raw decoder as LoadFile
// (or, with `thumbnail`, LoadThumbnailPicture) would, from the file itself, which the decoder
// reads (true, `status` saying how it went); false for any other file, and for one that cannot
// be opened or is not a regular file (the whole read then says why).
bool LoadRawFile(const std::string& path, const DecodeOptions& opt, bool thumbnail, Image& out,
                 Status& status);
// The whole of a regular file as LoadFile reads it, with its messages: opened without waiting,
// so that a named pipe cannot hold the caller; what is there when the file shrinks meanwhile.
Status ReadPictureFile(const std::string& path, std::vector<uint8_t>& bytes);
// At most `maxBytes` from the start of a regular file, opened as ReadPictureFile opens it (for
// a look at a header); false when the file cannot be read, is empty or is not a regular file.
bool ReadFileHead(const std::string& path, size_t maxBytes, std::vector<uint8_t>& head);

// Makes the picture's colours something a `type` file can say: when the format cannot carry
// the picture's profile, the pixels are turned into sRGB and the profile dropped. Encode does
// the same on a copy; a caller that owns the picture spares the copy by calling this first.
void FitColoursToFormat(Image& image, ImageType type);

// Encodes the picture as `type` into `out`. Unsupported for None.
Status Encode(const Image& image, ImageType type, const EncodeOptions& opt, ByteWriter& out);

// Encodes into a temporary file beside `path` and renames it over `path` only when every
// byte reached the disk (see ReplaceFile), so an existing file is replaced by a whole new one
// or left as it was. Setting `cancel` stops the encoding: the slow encoders (AVIF, WebP,
// JPEG XL) within a fraction of a second with Cancelled, the others at their next write with
// Io. A picture the format's encoder cannot take (see FormatRow::fitsEncoder) fails with
// TooLarge before any file is made.
Status SaveFile(const Image& image, const std::string& path, ImageType type,
                const EncodeOptions& opt, const std::atomic<bool>* cancel = nullptr);

// SaveFile without its rename: the encoded picture waits in `staged` (see StagedFile) for its
// holder to commit or discard it. Fails as SaveFile does, leaving no temporary file.
Status StageSave(const Image& image, const std::string& path, ImageType type,
                 const EncodeOptions& opt, const std::atomic<bool>* cancel, StagedFile& staged);

}  // namespace imaging
