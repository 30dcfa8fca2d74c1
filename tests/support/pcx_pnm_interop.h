// Pictures for the PCX and PNM round trips, and a second, independent decoder to check our
// files with: Pillow, run through python3.
#pragma once

#include <string>
#include <vector>

#include "imaging/image.h"

namespace testsupport {

// The python3 command that can import Pillow ("/usr/bin/python3" or "python3" on the path);
// empty when none can, so that the caller skips its test.
const std::string& PythonWithPillow();

// Decodes the files at `paths` with Pillow, converted to RGB, into `out` (no alpha), in one
// run of python3. A file Pillow refuses gives an empty picture. False when python3 cannot run
// or its output is cut short; `why` then says what happened.
bool ReadWithPillow(const std::vector<std::string>& paths, std::vector<imaging::Image>& out,
                    std::string& why);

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

} // namespace testsupport
