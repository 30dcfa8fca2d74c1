// Pictures for the round trips through our writers and other readers.
#pragma once

#include <string>
#include <vector>

#include "imaging/image.h"

namespace testsupport {

struct NamedPicture {
    std::string name;
    imaging::Image image;
};

// The reference pictures of the PCX and PNM conformance files (odd widths, grey, bilevel and
// photographic content) and a few small patterns, one with alpha. Fails the test when a
// reference cannot be read.
std::vector<NamedPicture> RoundTripPictures();

// Writes `bytes` to a file named `name` in the test's temporary folder and returns its path.
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace testsupport
