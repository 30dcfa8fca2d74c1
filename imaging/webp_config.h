// SPDX-License-Identifier: GPL-3.0-or-later
// What the still and the animated WebP writers share: libwebp's settings for our options and
// the import of a picture.
#pragma once

#include <webp/encode.h>

#include "imaging/codec_options.h"
#include "imaging/image.h"

namespace imaging {

// libwebp's settings for `opt`: lossy at its quality (90 by default) and method, or lossless.
Status MakeWebpConfig(const EncodeOptions& opt, WebPConfig& config);
// The picture's pixels (with its alpha, if any) into `picture`, already initialised.
Status ImportWebpPicture(const Image& image, WebPPicture& picture);
// The file's ICCP, EXIF and XMP chunks, as far as they are sound; none for a damaged file.
Metadata ReadWebpMetadata(const uint8_t* data, size_t size);

}  // namespace imaging
