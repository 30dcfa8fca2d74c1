// SPDX-License-Identifier: GPL-3.0-or-later
// The camera's small preview that an EXIF block may carry: a JPEG picture of its own, pointed
// at by the block's second image directory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// Where the preview's bytes are within `tiff`, an EXIF block as it follows "Exif\0\0" in a JPEG
// (a TIFF structure): the second directory's JPEGInterchangeFormat offset and its length. False
// when the block has no second directory, names a compression other than JPEG, or points
// outside the block or at something that does not start as a JPEG file. Every offset is
// checked against the block.
bool FindExifPreview(const uint8_t* tiff, size_t size, size_t& offset, size_t& length);

}  // namespace imaging
