// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a JPEG file for a thumbnail from what the file already holds.
#pragma once

#include "imaging/byte_reader.h"
#include "imaging/codec_options.h"
#include "imaging/image.h"

namespace imaging {

// A JPEG file decoded for a thumbnail of at least opt.minWidth x opt.minHeight, the cheapest
// way that gives the same picture:
// - the camera's preview in the EXIF block, when it has the picture's shape (within a pixel)
//   and at least the pixels the picture covers in that box; it is turned by the picture's
//   orientation and carries the picture's colour profile and the picture's size as its source
//   size, so it lays out as the picture would;
// - else, for a progressive file decoded at 1/8 of its size, only the scans that picture needs:
//   the averages (DC) of every block, and the detail (AC) of only the components that libjpeg
//   decodes larger than a pixel a block (subsampled colour is scaled up by its decoder); the
//   pixels are those of DecodeJpeg with the same options;
// - else as DecodeJpeg.
// A file whose markers do not lead along well-formed segments to its end marker, one of more
// scans than its size allows, or one whose shortened stream fails, is decoded by DecodeJpeg,
// and so fails as it does. Without both minWidth and minHeight it is DecodeJpeg.
// `source`, when given, says which of the three made the picture.
enum class JpegThumbnailSource { Preview, FewerScans, WholeFile };
Status DecodeJpegThumbnail(ByteReader& in, const DecodeOptions& opt, Image& out,
                           JpegThumbnailSource* source = nullptr);

}  // namespace imaging
