// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping an EXIF block true to the picture it travels with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image.h"

namespace imaging {

// An EXIF block larger than this is not kept (a JPEG segment holds at most 64 KiB).
constexpr size_t kMaxExifBytes = 65000;

// An XMP packet larger than this is not kept: as much as a PNG or TIFF of ours may hold, far
// more than a caption, a history and a small preview take, yet a forged length in a file fails
// at once instead of asking for gigabytes.
constexpr size_t kMaxXmpBytes = 16u << 20;

// The TIFF structure of an EXIF block as WebP files hold it: the structure itself, or the same
// after "Exif\0\0" as some writers leave it. Empty when it is larger than kMaxExifBytes.
std::vector<uint8_t> TakeExifBlock(const uint8_t* data, size_t size);

// The TIFF structure of an EXIF item or box of HEIF, AVIF and JPEG XL files: a 4-byte
// big-endian count of bytes to skip before the TIFF header, then the block. Empty when the
// count points past the end or the block is larger than kMaxExifBytes.
std::vector<uint8_t> TakeOffsetExifBlock(const uint8_t* data, size_t size);

// `tiff` is an EXIF block as it follows "Exif\0\0" in a JPEG: a TIFF structure (byte order,
// 42, the first directory). Makes it describe an upright picture of width x height, as our
// pictures are after decoding: Orientation becomes 1, the EXIF directory's pixel dimensions
// are set where they are present, and the second directory (the camera's small preview,
// which would now be wrong) is unlinked. Every offset is checked against the block and every
// directory's entries against its room. A block not laid out as cameras write it (a link back
// to a directory, directories leading on to others, sub-directories) is first laid out anew:
// the first directory, its EXIF, GPS and interoperability directories each once, leading
// nowhere. False when the block is not such a structure or is damaged; it is then unchanged
// and should be left out.
bool FitExifToPicture(std::vector<uint8_t>& tiff, uint32_t width, uint32_t height);

// Takes out of the EXIF block `tiff` (as for FitExifToPicture) what identifies a person, a
// place or a camera body: the GPS directory; Artist, XPAuthor, CameraOwnerName, Photographer,
// ImageEditor; BodySerialNumber, LensSerialNumber, DNG's CameraSerialNumber, ImageUniqueID;
// MakerNote (and its OffsetSchema); UserComment, XPComment; the preview (the second directory);
// and the XMP, IPTC and Photoshop blocks an EXIF block may hold, which are not edited here;
// entries numbered as GPS ones (0 to 31) found outside a GPS directory, and an interoperability
// directory's entries other than its own five. Everything else stays, the date, camera, lens
// model, exposure and copyright among it. The block is laid out anew from what stays, as
// FitExifToPicture lays out a hostile one, so none of the bytes of what goes remain (unless an
// entry that stays points at them). False when the block is not a TIFF structure or is
// damaged: it is then emptied. A block with nothing left is emptied too (and true).
bool RemovePersonalExif(std::vector<uint8_t>& tiff);

// The same for an XMP packet: a tiff:Orientation property (attribute or element) becomes 1.
void FitXmpToPicture(std::vector<uint8_t>& xmp);

// A TIFF file keeps its EXIF in its own directories. The EXIF block of the TIFF structure
// `file`: the descriptive entries of its directory at `ifd` (caption, camera, date, author,
// copyright, software) and its EXIF and GPS directories with all they point at, copied into a
// block of their own in the file's byte order; without the maker's notes when they would make
// it pass kMaxExifBytes. Empty when the file has none of them, or when they are damaged or would
// take more than kMaxExifBytes all the same.
std::vector<uint8_t> ExifBlockOfTiff(const uint8_t* file, size_t size, uint32_t ifd);

// For a TIFF file of `size` bytes too large to hold: reads into `file`, as large and zero
// elsewhere, the parts of the file that ExifBlockOfTiff(file, size, ifd) looks at, a few
// megabytes at most. `read(offset, dst, n)` reads n bytes of the file (false when it cannot
// read them all). False when a read fails.
using TiffReadFn = std::function<bool(uint64_t offset, uint8_t* dst, size_t n)>;
bool ReadTiffExifParts(const TiffReadFn& read, uint8_t* file, uint64_t size, uint32_t ifd);

// The other way: what of the EXIF block `exif` a TIFF file of ours holds. Its EXIF and GPS
// directories are laid out in `directories` to be written at byte `at` of a file in the
// block's byte order (`bigEndian`), with their offsets in the file (0 for one the block does
// not have); the descriptive entries come as text to set as the file's own tags. False when
// the block is damaged or the directories would pass 4 GiB.
struct TiffExif {
    bool bigEndian = false;
    std::vector<uint8_t> directories;
    uint32_t exifIfd = 0;
    uint32_t gpsIfd = 0;
    std::vector<std::pair<uint16_t, std::string>> texts;
};
bool LayOutExifForTiff(const std::vector<uint8_t>& exif, uint32_t at, TiffExif& out);

// Both for the picture's own metadata, at its present size; a damaged EXIF block is dropped.
void FitMetadataToPicture(Image& image);
// The same for metadata of a picture of width x height that is not held whole.
void FitMetadataToSize(Metadata& meta, uint32_t width, uint32_t height);

}  // namespace imaging
