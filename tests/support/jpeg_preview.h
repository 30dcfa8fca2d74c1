// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG photographs carrying a camera preview in their EXIF block, made with libjpeg.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace testsupport {

// The preview's colours: its top left quarter one, the rest the other, so that turns show.
constexpr imaging::Rgb kPreviewCorner{220, 30, 30};
constexpr imaging::Rgb kPreviewRest{250, 250, 250};
// The photograph's own colour, all over.
constexpr imaging::Rgb kPhotoColour{20, 40, 200};

// A baseline JPEG file of a width x height preview in those colours.
std::vector<uint8_t> PreviewJpeg(uint32_t width, uint32_t height);

// An APP1 payload: "Exif\0\0" and a little-endian block whose first directory holds the
// orientation and whose second points at `preview`, which follows it (at byte 68 of the block).
std::vector<uint8_t> ExifWithPreview(int orientation, const std::vector<uint8_t>& preview);

// A width x height photograph of kPhotoColour carrying `exif` as its APP1 segment (when not
// empty) and `profile` as its ICC profile (when not empty).
std::vector<uint8_t> PhotoWithExif(uint32_t width, uint32_t height,
                                   const std::vector<uint8_t>& exif,
                                   const std::vector<uint8_t>& profile = {});

}  // namespace testsupport
