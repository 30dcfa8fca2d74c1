// SPDX-License-Identifier: GPL-3.0-or-later
// Taking what identifies a person, a place or a camera body out of a picture's EXIF and XMP,
// keeping what describes the photograph (date, camera, exposure, copyright).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image.h"
#include "imaging/status.h"

namespace imaging {

// Takes out of the XMP packet `xmp` the properties that identify a person, a place or a camera
// body, written as attributes or as elements (with all they hold): exif:GPS* (every property
// whose name starts with GPS), exif:UserComment, exif:ImageUniqueID; exifEX:BodySerialNumber,
// exifEX:LensSerialNumber, exifEX:CameraOwnerName, exifEX:Photographer, exifEX:ImageEditor;
// aux:SerialNumber, aux:LensSerialNumber, aux:OwnerName; tiff:Artist; dc:creator;
// xmpRights:Owner; photoshop:AuthorsPosition, photoshop:CaptionWriter;
// Iptc4xmpCore:CreatorContactInfo; and comments. A property counts by its namespace or by the
// prefix writers give it. Everything else stays, dc:rights among it. False when the packet is
// not well-formed XML as far as this needs (or is UTF-16, declares a DTD, nests deeper than 100
// elements or declares more than 64 namespaces at once): it is then emptied rather than kept
// with what it may hold. An empty packet stays empty (true).
bool RemovePersonalXmp(std::vector<uint8_t>& xmp);

// Both of the above on the picture's EXIF block and XMP packet; a block or packet that cannot be
// read safely is dropped (and that is no failure). The colour profile is untouched. Fails only
// with OutOfMemory, and then both the EXIF block and the XMP packet are empty: in no case is
// any of the data listed left behind.
Status RemovePersonalData(Metadata& meta);

}  // namespace imaging
