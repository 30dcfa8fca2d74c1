// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures for the round trips through our writers and other readers.
#pragma once

#include <string>
#include <vector>

#include "imaging/image.h"
#include "support/temp_folder.h"  // WriteTempFile, which the round trips use

namespace testsupport {

struct NamedPicture {
    std::string name;
    imaging::Image image;
};

// Reference pictures of conformance files (odd widths, palettes, grey, bilevel, photographic
// content, alpha) and small patterns of every row padding, with and without alpha. Fails the
// test when a reference cannot be read.
std::vector<NamedPicture> RoundTripPictures();

}  // namespace testsupport
