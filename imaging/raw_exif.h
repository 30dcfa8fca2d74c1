// SPDX-License-Identifier: GPL-3.0-or-later
// An EXIF block made from what a raw decoder tells of a photograph, for the raw files whose
// own EXIF is not a TIFF structure we can take as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// What is known of the photograph; empty texts and zero numbers are left out.
struct ShotFacts {
    std::string make, model, lens, artist;
    std::string dateTime;  // "YYYY:MM:DD HH:MM:SS"
    double exposureSeconds = 0, fNumber = 0, focalLength = 0;
    uint32_t iso = 0;
    // The position, when the file has one: degrees, minutes and seconds, the references 'N' or
    // 'S' and 'E' or 'W', and the altitude in metres (below sea level when altitudeBelow).
    bool hasGps = false;
    double latitude[3] = {0, 0, 0}, longitude[3] = {0, 0, 0};
    char latitudeRef = 'N', longitudeRef = 'E';
    double altitude = 0;
    bool altitudeBelow = false;
};

// A little-endian EXIF block (a TIFF structure as it follows "Exif\0\0" in a JPEG) holding the
// facts: the first directory (camera, date, artist, Orientation 1), its EXIF directory
// (exposure, aperture, ISO, date taken, focal length, lens) and, with a position, its GPS
// directory. Empty when there is nothing to say.
std::vector<uint8_t> MakeExifBlock(const ShotFacts& facts);

}  // namespace imaging
