// SPDX-License-Identifier: GPL-3.0-or-later
// When a picture was taken, as its EXIF block says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// The date the picture was taken (DateTimeOriginal, else the file's DateTime of IFD0) of a
// TIFF-structured EXIF block, as YYYY-MM-DD; empty when the block holds none or is damaged.
// Reads nothing outside the block.
std::string ExifDateTaken(const std::vector<uint8_t>& exif);

}  // namespace imaging
