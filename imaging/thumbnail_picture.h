// SPDX-License-Identifier: GPL-3.0-or-later
// The picture a list thumbnail is drawn from, as cheaply as each file allows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/image.h"
#include "imaging/image_type.h"

namespace imaging {

// The file's picture for a thumbnail that shows it within minWidth x minHeight pixels: possibly
// reduced (at least that wide or that high, the aspect kept), with its source size that of the
// whole picture, upright, and with its colour profile, as LoadFile gives it with
// DecodeOptions::minWidth/minHeight. A JPEG file is read through DecodeJpegThumbnail (the
// camera's preview, or a progressive file's first scans), a raw file through DecodeRawThumbnail
// (its preview, or its sensor data at half size); other formats as LoadFile reads them.
// Raising `stop` gives the decode up (Cancelled). Fails as LoadFile does.
Status LoadThumbnailPicture(const std::string& path, ImageType type, uint32_t minWidth,
                            uint32_t minHeight, const std::atomic<bool>* stop, Image& out);

// The same for a file held in memory.
Status LoadThumbnailMemory(const uint8_t* data, size_t size, ImageType type, uint32_t minWidth,
                           uint32_t minHeight, const std::atomic<bool>* stop, Image& out);

}  // namespace imaging
