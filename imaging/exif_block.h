// Keeping an EXIF block true to the picture it travels with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace imaging {

// An EXIF block larger than this is not kept (a JPEG segment holds at most 64 KiB).
constexpr size_t kMaxExifBytes = 65000;

// `tiff` is an EXIF block as it follows "Exif\0\0" in a JPEG: a TIFF structure (byte order,
// 42, the first directory). Makes it describe an upright picture of width x height, as our
// pictures are after decoding: Orientation becomes 1, the EXIF directory's pixel dimensions
// are set where they are present, and the second directory (the camera's small preview,
// which would now be wrong) is unlinked. Every offset is checked against the block and every
// directory's entries against its room. False when the block is not such a structure or is
// damaged; it should then be left out.
bool FitExifToPicture(std::vector<uint8_t>& tiff, uint32_t width, uint32_t height);

// The same for an XMP packet: a tiff:Orientation property (attribute or element) becomes 1.
void FitXmpToPicture(std::vector<uint8_t>& xmp);

// Both for the picture's own metadata, at its present size; a damaged EXIF block is dropped.
void FitMetadataToPicture(Image& image);

}  // namespace imaging
