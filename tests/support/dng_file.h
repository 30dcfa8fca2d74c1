// SPDX-License-Identifier: GPL-3.0-or-later
// DNG files made at test time from a known picture: the Bayer mosaic a camera whose sensor
// sees linear sRGB would record, written with libtiff, with the tags that say how to develop it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"

namespace testsupport {

struct DngSpec {
    // The picture in stored order (sRGB); the file's Orientation says how to turn it.
    const imaging::Image* picture = nullptr;
    // The colour of the filter over each pixel of a 2 x 2 tile, row by row: "RGGB", "BGGR",
    // "GRBG" or "GBRG".
    std::string cfa = "RGGB";
    int orientation = 1;
    // AsShotNeutral: the sensor's response to white, each channel relative to green. The
    // mosaic is scaled by it, so that developing with the as-shot balance gives the picture.
    double neutral[3] = {0.5, 1.0, 0.75};
    uint32_t whiteLevel = 16383;
    // The linear light is multiplied by it before it meets the white level: above 1, the
    // brighter parts clip in every channel, as an overexposed sky does.
    double exposure = 1;
    // False: no sensor data at all, only the preview (which must then be given).
    bool sensorData = true;
    // An RGB preview to store as the first directory, the sensor data then in a sub-directory;
    // none: the sensor data is the first directory.
    const imaging::Image* preview = nullptr;
    std::string make = "Testmaker";
    std::string model = "Bench One";
    std::string dateTime = "2026:05:04 03:02:01";
};

// The DNG file's bytes; fails the test (and returns nothing) when libtiff refuses.
std::vector<uint8_t> MakeDng(const DngSpec& spec);

// Six flat patches under a white band (so that the decoder's automatic brightness leaves the
// picture as it is): easy to demosaic, with colours away from the edges to compare.
imaging::Image PatchPicture(uint32_t width, uint32_t height);

}  // namespace testsupport
