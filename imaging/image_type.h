// SPDX-License-Identifier: GPL-3.0-or-later
// The image format ids used across the program (0: none, or "recognise by content").
#pragma once

namespace imaging {

enum class ImageType : int {
    None = 0,
    Bmp = 1,
    Jpeg = 3,
    Png = 4,
    Tiff = 6,
    Tga = 7,
    Pcx = 8,
    Jp2 = 11,  // JPEG 2000 file format (boxes)
    J2k = 12,  // JPEG 2000 bare code stream
    Pnm = 14,
    Webp = 15,
    Avif = 16,
    Jxl = 17,
    Heif = 18,  // HEIF with HEVC pictures (HEIC)
    Gif = 19,
    Raw = 20,  // camera raw files, DNG among them
};

// The word that starts messages about a type: its output word as the user picks it ("jpg",
// "j2k" for a JP2 file), the codec's name for a format we only read; "image" for None.
const char* FormatWord(ImageType type);

}  // namespace imaging
