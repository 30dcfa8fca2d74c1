// SPDX-License-Identifier: GPL-3.0-or-later
// Reading files with Pillow, a decoder independent of ours, to show that what our writers
// produce opens elsewhere.
#pragma once

#include <string>
#include <vector>

#include "imaging/image.h"

namespace testsupport {

// A python interpreter that can import PIL; empty when there is none.
std::string PillowPython();

struct PillowPicture {
    std::string mode;      // Pillow's mode ("RGB", "RGBA", ...), or why it failed
    imaging::Image image;  // with an alpha plane when the mode has one; invalid on failure
    std::vector<uint8_t> iccProfile;  // the embedded colour profile Pillow found
};

// Reads every file with Pillow in one child process, in the order given.
std::vector<PillowPicture> ReadWithPillow(const std::vector<std::string>& paths);

}  // namespace testsupport
